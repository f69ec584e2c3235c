// The song's editor: song mode and loop switches, then the entries in the
// order they play, each with its pattern, how many times it plays, moving
// it up or down and removing it; below them, adding the pattern the editor
// shows and clearing the song. The entry that plays is marked from the
// ticks, one row at a time. Every change goes to the program as the whole
// new list, and is drawn once the program took it.

import { Toggle } from "../controls/choice";
import { confirmAction } from "../controls/dialog";
import { h, setAttr, setText, toggleClass } from "../lib/dom";
import { MAX_ENTRIES, MAX_ENTRY_REPEATS, PATTERNS, patternNumber, withEntry, withEntryAdded, withEntryMoved, withEntryRemoved, type Bank, type Song } from "../model/bank";
import type { SongEntry } from "../nativeCalls";

export interface SongActions {
  setEntries(entries: SongEntry[]): void;
  setMode(on: boolean): void;
  setLoop(loop: boolean): void;
  // The pattern the editor shows, which an added entry plays.
  selected(): number;
}

const REPEAT_CHOICES = Array.from({ length: MAX_ENTRY_REPEATS }, (_, i) => `×${i + 1}`);

export class SongEditor {
  readonly el: HTMLElement;
  private readonly mode: Toggle;
  private readonly loop: Toggle;
  private readonly list: HTMLElement;
  private readonly add: HTMLButtonElement;
  private readonly clear: HTMLButtonElement;
  private readonly count: HTMLSpanElement;
  private rows: HTMLElement[] = [];
  private song: Song | null = null;
  private bank: Bank | null = null;
  private drawnKey = "";
  private entry = -1;

  constructor(private readonly actions: SongActions) {
    this.mode = new Toggle("Song mode", "Song mode", (on) => actions.setMode(on), "option song-mode");
    this.mode.el.title = "The song chooses the pattern that plays";
    this.loop = new Toggle("Loop the song", "Loop", (on) => actions.setLoop(on), "option song-loop");
    this.loop.el.title = "Start again at the end, else stop there";
    this.list = h("div", { class: "song-list", role: "list", "aria-label": "Song entries" });
    this.add = h("button", { type: "button", class: "menu-item song-add", text: "Add" });
    this.add.dataset.part = "add";
    this.add.addEventListener("click", () => {
      const next = this.song && withEntryAdded(this.song.entries, actions.selected());
      if (next) actions.setEntries(next);
    });
    this.clear = h("button", { type: "button", class: "menu-item", text: "Clear song…", "aria-label": "Clear the song" });
    this.clear.dataset.part = "clear";
    this.clear.addEventListener("click", () => void this.clearAll());
    this.count = h("span", { class: "song-count", "aria-live": "polite" });
    this.el = h(
      "div",
      { class: "song-editor" },
      h("div", { class: "song-switches" }, this.mode.el, this.loop.el),
      h("div", { class: "song-head", "aria-hidden": "true" }, h("span", { text: "#" }), h("span", { text: "Pattern" }), h("span", { text: "Plays" })),
      this.list,
      h("div", { class: "sheet-actions song-actions" }, this.add, this.clear, h("span", { class: "spacer" }), this.count),
    );
  }

  // The song and the bank as the program has them; the list is drawn again
  // only when its entries or the names changed.
  render(song: Song, bank: Bank): void {
    this.song = song;
    this.bank = bank;
    this.mode.setOn(song.on);
    this.loop.setOn(song.loop);
    const selected = this.actions.selected();
    setText(this.add, `Add pattern ${patternNumber(selected)}`);
    this.add.disabled = song.entries.length >= MAX_ENTRIES;
    this.clear.disabled = song.entries.length === 0;
    setText(this.count, `${song.entries.length} of ${MAX_ENTRIES}`);
    const key = JSON.stringify([song.entries, bank.names]);
    if (key === this.drawnKey) return;
    this.drawnKey = key;
    this.drawList(song, bank);
  }

  // The list again as the program has it, after a change it refused.
  redraw(): void {
    this.drawnKey = "";
    if (this.song && this.bank) this.render(this.song, this.bank);
  }

  // The entry that plays, -1 for none.
  setEntry(entry: number): void {
    if (entry === this.entry) return;
    this.rows[this.entry]?.classList.remove("playing");
    this.rows[entry]?.classList.add("playing");
    if (this.rows[this.entry]) setAttr(this.rows[this.entry], "aria-current", "false");
    if (this.rows[entry]) setAttr(this.rows[entry], "aria-current", "true");
    this.entry = entry;
  }

  private drawList(song: Song, bank: Bank): void {
    const focused = document.activeElement instanceof HTMLElement && this.el.contains(document.activeElement) ? document.activeElement.dataset.part : undefined;
    const patternChoices = Array.from({ length: PATTERNS }, (_, p) => `${patternNumber(p)}${bank.names[p] ? ` ${bank.names[p]}` : ""}`);
    const entries = song.entries;
    this.rows = entries.map(([pattern, repeats], index) => {
      const n = index + 1;
      const patternBox = select(`Entry ${n} pattern`, patternChoices, pattern, `pattern-${index}`, (value) => this.change(withEntry(entries, index, { pattern: value })));
      const repeatBox = select(`Entry ${n} repeats`, REPEAT_CHOICES, repeats - 1, `repeats-${index}`, (value) => this.change(withEntry(entries, index, { repeats: value + 1 })));
      const up = button("↑", `Move entry ${n} up`, `up-${index}`, () => this.change(withEntryMoved(entries, index, -1)));
      const down = button("↓", `Move entry ${n} down`, `down-${index}`, () => this.change(withEntryMoved(entries, index, 1)));
      const remove = button("✕", `Remove entry ${n}`, `remove-${index}`, () => this.change(withEntryRemoved(entries, index)));
      up.disabled = index === 0;
      down.disabled = index === entries.length - 1;
      const row = h("div", { class: "song-row", role: "listitem", "aria-label": `Entry ${n}`, "aria-current": "false" }, h("span", { class: "song-index", text: String(n) }), patternBox, repeatBox, up, down, remove);
      toggleClass(row, "playing", index === this.entry);
      if (index === this.entry) setAttr(row, "aria-current", "true");
      return row;
    });
    this.list.replaceChildren(...(this.rows.length ? this.rows : [h("p", { class: "sheet-note", text: "No entries yet: add the pattern you edit, then choose what each entry plays." })]));
    if (focused) this.focusPart(focused, entries.length);
  }

  // The focus stays where it was as the list is drawn again; a row that
  // went gives it to the row that took its place.
  private focusPart(part: string, count: number): void {
    const found = this.el.querySelector<HTMLElement>(`[data-part="${part}"]:not(:disabled)`);
    if (found) {
      found.focus({ preventScroll: true });
      found.scrollIntoView({ block: "nearest" });
      return;
    }
    const match = /^(\w+)-(\d+)$/.exec(part);
    const at = match ? Math.min(Number(match[2]), count - 1) : -1;
    const fallback = at >= 0 ? this.el.querySelector<HTMLElement>(`[data-part="remove-${at}"]`) : this.add;
    (fallback ?? this.add).focus({ preventScroll: true });
  }

  private change(next: SongEntry[] | null): void {
    if (next) this.actions.setEntries(next);
    else if (this.song && this.bank) this.drawList(this.song, this.bank);
  }

  private async clearAll(): Promise<void> {
    if (await confirmAction("Clear the song", "Take every entry out of the song? Undo brings them back.", "Clear")) this.actions.setEntries([]);
  }
}

function select(label: string, options: string[], index: number, part: string, change: (index: number) => void): HTMLSelectElement {
  const box = h("select", { class: "choice-box", "aria-label": label }, ...options.map((text, i) => h("option", { value: i, text })));
  box.selectedIndex = index;
  box.dataset.part = part;
  box.addEventListener("change", () => change(box.selectedIndex));
  return box;
}

function button(text: string, label: string, part: string, press: () => void): HTMLButtonElement {
  const b = h("button", { type: "button", class: "song-button", "aria-label": label, title: label, text });
  b.dataset.part = part;
  b.addEventListener("click", press);
  return b;
}
