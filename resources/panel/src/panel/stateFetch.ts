// Fetching the program's whole state: only the answer to the latest fetch
// is applied, and the panel settings in an answer to a fetch asked for
// before they last changed here are older than the page's own.

import { callNative } from "../bridge";
import type { PanelState } from "../nativeCalls";

export class StateFetch {
  private fetching = 0;
  // The last fetch asked for before the panel settings last changed here.
  private uiChangedAfter = 0;

  // `apply` takes a state and whether its panel settings are older than the
  // page's.
  constructor(private readonly apply: (state: PanelState | undefined, olderUi: boolean) => void) {}

  fetch(): void {
    const ticket = ++this.fetching;
    callNative("getState").then(
      (state) => {
        if (ticket !== this.fetching) return;
        this.apply(state, ticket <= this.uiChangedAfter);
      },
      () => {},
    );
  }

  // The panel settings changed here.
  uiChanged(): void {
    this.uiChangedAfter = this.fetching;
  }
}
