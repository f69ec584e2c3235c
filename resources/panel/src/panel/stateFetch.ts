// Fetching the program's whole state: only the answer to the latest fetch
// is applied, and the panel settings in an answer to a fetch asked for
// before they last changed here are older than the page's own. Each answer
// comes with the pattern mark taken when it was asked for.

import { callNative } from "../bridge";
import type { PanelState } from "../nativeCalls";

export class StateFetch {
  private fetching = 0;
  // The last fetch asked for before the panel settings last changed here.
  private uiChangedAfter = 0;

  // `apply` takes a state, whether its panel settings are older than the
  // page's, and the mark `patternMark` gave when it was asked for.
  constructor(
    private readonly apply: (state: PanelState | undefined, olderUi: boolean, patternMark: number) => void,
    private readonly patternMark: () => number,
  ) {}

  fetch(): void {
    const ticket = ++this.fetching;
    const mark = this.patternMark();
    callNative("getState").then(
      (state) => {
        if (ticket !== this.fetching) return;
        this.apply(state, ticket <= this.uiChangedAfter, mark);
      },
      () => {},
    );
  }

  // The panel settings changed here.
  uiChanged(): void {
    this.uiChangedAfter = this.fetching;
  }
}
