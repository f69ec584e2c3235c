// The view kept with the program's state, so that the panel opens where it
// was left: the selected voice, the page, the fill bar and the part shown.
// Changes are saved a moment after they stop, and only when the text is new
// and short enough to keep.

import { finite, isRecord } from "../lib/dom";
import { LANES, MAX_STEPS, PAGE_STEPS } from "../model/voices";
import type { View } from "./host";

const VIEW_SAVE_MS = 400;
const VIEW_TEXT_LIMIT = 512;

export class ViewMemory {
  private timer = 0;
  private lastText = "";

  constructor(
    private readonly view: View,
    private readonly save: (text: string) => void,
  ) {}

  changed(): void {
    clearTimeout(this.timer);
    this.timer = window.setTimeout(() => {
      const view = this.view;
      const text = JSON.stringify({ voice: view.voice, page: view.page, fill: view.fill, area: view.area });
      if (text === this.lastText || text.length > VIEW_TEXT_LIMIT) return;
      this.lastText = text;
      this.save(text);
    }, VIEW_SAVE_MS);
  }

  // Takes what can be read of a saved view into the view; returns the part
  // it showed, which the interface may not have, or null.
  restore(text: unknown): string | null {
    if (typeof text !== "string") return null;
    let saved: unknown;
    try {
      saved = JSON.parse(text);
    } catch {
      return null;
    }
    if (!isRecord(saved)) return null;
    this.lastText = text;
    const view = this.view;
    if (finite(saved.voice) && saved.voice >= 0 && saved.voice < LANES) view.voice = Math.floor(saved.voice);
    if (finite(saved.page) && saved.page >= 0 && saved.page < MAX_STEPS / PAGE_STEPS) view.page = Math.floor(saved.page);
    if (typeof saved.fill === "boolean") view.fill = saved.fill;
    return typeof saved.area === "string" ? saved.area : null;
  }
}
