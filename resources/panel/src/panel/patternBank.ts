// The pattern bank and the song on the panel. Two ways to show them, each
// placed by the interfaces that have room for it: a row of the sixteen
// patterns with the bank's tools and the song behind two buttons, and a
// small button that shows the pattern playing and opens a sheet with the
// patterns, the tools and the song. Choosing a pattern shows it in the
// editor and, outside song mode, asks the program to play it.
//
// The tools work on the pattern the editor shows: copy and paste (a
// clipboard of the page's own, holding what the program gave), clear,
// rename, and for the whole bank whether a change of pattern waits for the
// end of the loop and which MIDI notes choose patterns. On a pattern's
// button the keys do the same for that pattern: Ctrl+C, Ctrl+V, Delete and
// F2.
//
// Every edit waits for the program's answer, one at a time, and is drawn
// only once it was taken; each one taken goes into the undo history.
// Undo and redo of these edits come back here to be carried out in the
// same queue.

import { Choice } from "../controls/choice";
import { askName, confirmAction } from "../controls/dialog";
import { Popover, menuItem } from "../controls/popover";
import { h, setAttr, setText, toggleClass } from "../lib/dom";
import {
  cleanName,
  defaultBank,
  defaultSong,
  MAX_NAME_LENGTH,
  NOTE_CHOICES,
  PATTERNS,
  patternIndex,
  patternNumber,
  patternWords,
  readBank,
  readSong,
  type BankChange,
} from "../model/bank";
import type { History } from "../model/pattern";
import type { NativeArgs, NativeFunction, NativeResult, PatternContent, SongEntry } from "../nativeCalls";
import { BankPads } from "./bankPads";
import { SongEditor } from "./songEditor";

// How long the editor may take to show a pattern the program took.
const SHOW_WAIT_MS = 3000;
// How long an operation holds the queue at most: a call the program never
// answers must not keep the bank from working.
const QUEUE_HOLD_MS = 6000;

export interface BankHost {
  call<K extends NativeFunction>(name: K, ...args: NativeArgs<K>): Promise<NativeResult<K> | undefined>;
  say(text: string): void;
  readonly history: History;
  // The history changed: its buttons are drawn again.
  historyChanged(): void;
  // The editor is about to change pattern: lane edits still to send go first.
  flushEdits(): void;
  // The program's bank changed here: the pattern the editor shows, the
  // bank and the song are fetched again.
  refetch(): void;
  // Resolves with whether the editor came to show `pattern` within `ms`.
  whenShown(pattern: number, ms: number): Promise<boolean>;
}

interface Clip {
  from: number;
  data: PatternContent;
}

function content(value: unknown): PatternContent | null {
  if (typeof value !== "object" || value === null) return null;
  const data = (value as { data?: unknown }).data;
  return typeof data === "object" && data !== null && !Array.isArray(data) ? (data as PatternContent) : null;
}

export class PatternBank {
  readonly row: HTMLElement;
  readonly compact: HTMLElement;
  private bank = defaultBank();
  private song = defaultSong();
  private entry = -1;
  private ticked = false; // the ticks tell what plays and what waits
  private asked = -1; // a pattern asked for that the editor does not show yet
  private clip: Clip | null = null;
  private serial: Promise<unknown> = Promise.resolve();
  private readonly rowPads: BankPads;
  private readonly gridPads: BankPads;
  private readonly tools: HTMLElement;
  private readonly toolsTitle: HTMLElement;
  private readonly copyItem: HTMLButtonElement;
  private readonly pasteItem: HTMLButtonElement;
  private readonly clearItem: HTMLButtonElement;
  private readonly renameItem: HTMLButtonElement;
  private readonly switchButtons: HTMLButtonElement[];
  private readonly notes: Choice;
  private readonly songEditor: SongEditor;
  private readonly menu: Popover;
  private readonly songPop: Popover;
  private readonly songCount: HTMLSpanElement;
  private readonly sheet: Popover;
  private readonly sheetViews: HTMLButtonElement[];
  private readonly sheetBody: HTMLElement;
  private readonly nowText: HTMLSpanElement;
  private readonly nextText: HTMLSpanElement;
  private sheetView: "patterns" | "song" = "patterns";

  constructor(private readonly host: BankHost) {
    const key = (pattern: number, event: KeyboardEvent) => this.key(pattern, event);
    this.rowPads = new BankPads("bank-row-pads", (p) => this.select(p), key);
    this.gridPads = new BankPads("bank-grid", (p) => this.select(p), key);

    // The tools, in the row's menu or the small button's sheet.
    this.toolsTitle = h("h3", { class: "bank-tools-title" });
    this.copyItem = menuItem("Copy", () => this.closeThen(() => void this.copy(this.target())));
    this.pasteItem = menuItem("Paste", () => this.closeThen(() => void this.paste(this.target())));
    this.clearItem = menuItem("Clear…", () => this.closeThen(() => void this.clear(this.target())));
    this.renameItem = menuItem("Rename…", () => this.closeThen(() => void this.rename(this.target())));
    this.switchButtons = [
      ["end", "Loop end", "Change patterns at the end of the loop"],
      ["now", "At once", "Change patterns at once"],
    ].map(([mode, text, label]) => {
      const button = h("button", { type: "button", class: "seg", "aria-pressed": "false", "aria-label": label, text });
      button.addEventListener("click", () => void this.setAtOnce(mode === "now"));
      return button;
    });
    this.notes = new Choice({
      label: "MIDI notes that choose patterns",
      caption: "MIDI select",
      options: [...NOTE_CHOICES],
      className: "bank-notes",
      onChange: (index) => void this.setNotes(index - 1),
    });
    this.tools = h(
      "div",
      { class: "bank-tools" },
      this.toolsTitle,
      h("div", { class: "bank-actions" }, this.copyItem, this.pasteItem, this.clearItem, this.renameItem),
      h("h3", { text: "Change pattern" }),
      h("div", { class: "seg-group bank-switch", role: "group", "aria-label": "When a chosen pattern plays" }, ...this.switchButtons),
      h("div", { class: "option-row" }, this.notes.el),
    );

    this.songEditor = new SongEditor({
      setEntries: (entries) => void this.setEntries(entries),
      setMode: (on) => void this.setSongMode(on),
      setLoop: (loop) => void this.setSongLoop(loop),
      selected: () => this.target(),
    });

    // The row: the patterns, the tools' menu and the song.
    this.menu = new Popover("Pattern tools", "Tools", "dialog", "bank-menu");
    this.menu.onOpen = () => {
      this.render();
      this.menu.sheet.replaceChildren(this.tools);
    };
    this.songPop = new Popover("Song", "Song", "dialog", "song-sheet");
    this.songCount = h("span", { class: "song-at", "aria-hidden": "true" });
    this.songPop.button.replaceChildren(h("span", { class: "lamp", "aria-hidden": "true" }), h("span", { text: "Song" }), this.songCount);
    this.songPop.button.classList.add("song-button-main");
    this.songPop.onOpen = () => {
      this.render();
      this.songPop.sheet.replaceChildren(h("h3", { text: "Song" }), this.songEditor.el);
    };
    this.row = h(
      "div",
      { class: "bank-row", role: "group", "aria-label": "Pattern bank" },
      h("span", { class: "section-title bank-title", text: "Patterns" }),
      this.rowPads.el,
      this.menu.el,
      this.songPop.el,
    );

    // The small button and its sheet.
    this.sheet = new Popover("Patterns and song", "Pattern", "dialog", "bank-sheet");
    this.nowText = h("span", { class: "bank-now" });
    this.nextText = h("span", { class: "bank-next" });
    this.sheet.button.replaceChildren(h("span", { class: "lamp", "aria-hidden": "true" }), h("span", { class: "bank-cap", text: "Pat" }), this.nowText, this.nextText);
    this.sheet.button.classList.add("bank-button");
    this.sheetViews = (["patterns", "song"] as const).map((view) => {
      const button = h("button", { type: "button", class: "seg", "aria-pressed": String(view === "patterns"), text: view === "patterns" ? "Patterns" : "Song" });
      button.addEventListener("click", () => this.showSheetView(view));
      return button;
    });
    this.sheetBody = h("div", { class: "bank-sheet-body" });
    this.sheet.onOpen = () => {
      this.render();
      this.sheet.sheet.replaceChildren(h("div", { class: "seg-group bank-views", role: "group", "aria-label": "Sheet shows" }, ...this.sheetViews), this.sheetBody);
      this.showSheetView(this.sheetView);
    };
    this.compact = h("div", { class: "bank-compact" }, this.sheet.el);
    this.render();
  }

  // ------------------------------------------------------------ the program's bank

  // The bank and the song as the program sent them, with its state or its
  // pattern. Once the ticks tell what plays and what waits, an answer
  // (which may have been asked for before the last tick) does not.
  applyState(bank: unknown, song: unknown): void {
    const next = readBank(bank, this.bank);
    if (this.ticked) [next.playing, next.queued] = [this.bank.playing, this.bank.queued];
    this.bank = next;
    this.song = readSong(song, this.song);
    this.render();
  }

  // What a tick tells: the pattern playing, the one waiting, the song's
  // entry playing. Only what changed is drawn.
  tick(playing: number | null, queued: number | null, entry: number | null): void {
    if (playing !== null && queued !== null) this.ticked = true;
    const b = this.bank;
    const p = patternIndex(playing) ?? b.playing;
    const q = queued === -1 ? -1 : (patternIndex(queued) ?? b.queued);
    if (p !== b.playing || q !== b.queued) {
      b.playing = p;
      b.queued = q;
      this.renderPlaying();
    }
    if (entry !== null && entry !== this.entry) {
      this.entry = entry;
      this.songEditor.setEntry(entry);
      this.renderSongButton();
    }
  }

  // The pattern the editor shows, or the one asked for until it does.
  target(): number {
    return this.asked >= 0 ? this.asked : this.bank.selected;
  }

  // The program's idea of the editor's pattern.
  get selected(): number {
    return this.bank.selected;
  }

  // ------------------------------------------------------------ choosing

  select(pattern: number): void {
    if (patternIndex(pattern) === null) return;
    void this.run(async () => {
      if (!(await this.show(pattern))) this.host.say(`Couldn't change to pattern ${patternNumber(pattern)}`);
    });
  }

  // Asks the program to show `pattern` in the editor; resolves with whether
  // the editor came to show it. Run it in the queue.
  async show(pattern: number): Promise<boolean> {
    this.asked = pattern;
    this.renderPads();
    this.host.flushEdits();
    const ok = await this.host.call("patternSelect", pattern);
    const shown = ok === true && (this.host.refetch(), await this.host.whenShown(pattern, SHOW_WAIT_MS));
    if (this.asked === pattern) this.asked = -1;
    this.render();
    return shown;
  }

  // Runs `op` after every bank operation asked for before it (or once
  // that one has held the queue for QUEUE_HOLD_MS).
  run<T>(op: () => Promise<T>): Promise<T> {
    const result = this.serial.then(op);
    this.serial = Promise.race([result.catch(() => {}), new Promise<void>((resolve) => setTimeout(resolve, QUEUE_HOLD_MS))]);
    return result;
  }

  // ------------------------------------------------------------ the tools

  async copy(pattern: number): Promise<void> {
    const data = content(await this.run(() => this.host.call("patternGet", pattern)));
    if (!data) {
      this.host.say(`Couldn't copy pattern ${patternNumber(pattern)}`);
      return;
    }
    this.clip = { from: pattern, data };
    this.render();
    this.host.say(`Copied pattern ${patternNumber(pattern)}`);
  }

  paste(pattern: number): Promise<void> {
    const clip = this.clip;
    if (!clip) {
      this.host.say("Copy a pattern first");
      return Promise.resolve();
    }
    return this.run(async () => {
      const words = `pattern ${patternNumber(clip.from)} into pattern ${patternNumber(pattern)}`;
      const before = content(await this.host.call("patternGet", pattern));
      const ok = before !== null && (await this.host.call("patternPut", pattern, clip.data)) === true;
      if (!ok) {
        this.host.say(`Couldn't paste ${words}`);
        return;
      }
      this.took({ what: "content", pattern, before, after: clip.data });
      this.host.say(`Pasted ${words}`);
    });
  }

  async clear(pattern: number): Promise<void> {
    const number = patternNumber(pattern);
    if (!(await confirmAction(`Clear pattern ${number}`, `Take every step out of pattern ${number}? Its name stays, and undo brings the steps back.`, "Clear"))) return;
    await this.run(async () => {
      const before = content(await this.host.call("patternGet", pattern));
      const ok = before !== null && (await this.host.call("patternClear", pattern)) === true;
      if (!ok) {
        this.host.say(`Couldn't clear pattern ${number}`);
        return;
      }
      this.took({ what: "content", pattern, before, after: null });
    });
  }

  async rename(pattern: number): Promise<void> {
    const number = patternNumber(pattern);
    const typed = await askName(`Rename pattern ${number}`, "Name", this.bank.names[pattern], {
      okText: "Rename",
      maxLength: MAX_NAME_LENGTH,
      allowEmpty: true,
      hint: `Up to ${MAX_NAME_LENGTH} characters; none shows the number alone.`,
    });
    if (typed === null) return;
    const name = cleanName(typed);
    await this.run(async () => {
      const before = this.bank.names[pattern];
      if (name === before) return;
      if (!(await this.setName(pattern, name))) {
        this.host.say(`Couldn't rename pattern ${number}`);
        return;
      }
      this.took({ what: "name", pattern, before, after: name });
    });
  }

  setAtOnce(atOnce: boolean): Promise<void> {
    return this.run(async () => {
      const before = this.bank.atOnce;
      if (atOnce === before) return;
      if (!(await this.callAtOnce(atOnce))) {
        this.host.say("Couldn't change when patterns change");
        this.render();
        return;
      }
      this.took({ what: "atOnce", before, after: atOnce });
    });
  }

  setNotes(octave: number): Promise<void> {
    return this.run(async () => {
      const before = this.bank.notes;
      if (octave === before) return;
      if (!(await this.callNotes(octave))) {
        this.host.say("Couldn't change the MIDI notes that choose patterns");
        this.notes.setIndex(this.bank.notes + 1);
        return;
      }
      this.took({ what: "notes", before, after: octave });
    });
  }

  setEntries(entries: SongEntry[]): Promise<void> {
    return this.run(async () => {
      const before = this.song.entries;
      if (!(await this.callEntries(entries))) {
        this.host.say("Couldn't change the song");
        this.songEditor.redraw();
        return;
      }
      this.took({ what: "song", before, after: entries });
    });
  }

  setSongMode(on: boolean): Promise<void> {
    return this.run(async () => {
      const before = this.song.on;
      if (!(await this.callSongMode(on))) {
        this.host.say(on ? "Couldn't start song mode" : "Couldn't leave song mode");
        this.render();
        return;
      }
      this.took({ what: "songMode", before, after: on });
    });
  }

  setSongLoop(loop: boolean): Promise<void> {
    return this.run(async () => {
      const before = this.song.loop;
      if (!(await this.callSongLoop(loop))) {
        this.host.say("Couldn't change the song's loop");
        this.render();
        return;
      }
      this.took({ what: "songLoop", before, after: loop });
    });
  }

  // Carries out a change again (`after`) or takes it back (`before`); run
  // it in the queue. False when the program refused.
  async applyChange(change: BankChange, which: "before" | "after"): Promise<boolean> {
    switch (change.what) {
      case "content": {
        const data = change[which];
        const ok = (data === null ? await this.host.call("patternClear", change.pattern) : await this.host.call("patternPut", change.pattern, data)) === true;
        if (ok) this.host.refetch();
        return ok;
      }
      case "name":
        return this.setName(change.pattern, change[which]);
      case "song":
        return this.callEntries(change[which]);
      case "songMode":
        return this.callSongMode(change[which]);
      case "songLoop":
        return this.callSongLoop(change[which]);
      case "atOnce":
        return this.callAtOnce(change[which]);
      case "notes":
        return this.callNotes(change[which]);
    }
  }

  // ------------------------------------------------------------ calls

  private took(change: BankChange): void {
    this.host.history.recordBank(change);
    this.host.historyChanged();
    if (change.what === "content") this.host.refetch();
    this.render();
  }

  private async setName(pattern: number, name: string): Promise<boolean> {
    if ((await this.host.call("patternRename", pattern, name)) !== true) return false;
    this.bank.names[pattern] = name;
    this.render();
    return true;
  }

  private async callAtOnce(atOnce: boolean): Promise<boolean> {
    if ((await this.host.call("patternSwitch", atOnce ? "now" : "end")) !== true) return false;
    this.bank.atOnce = atOnce;
    this.render();
    return true;
  }

  private async callNotes(octave: number): Promise<boolean> {
    if ((await this.host.call("patternNotes", octave)) !== true) return false;
    this.bank.notes = octave;
    this.render();
    return true;
  }

  private async callEntries(entries: SongEntry[]): Promise<boolean> {
    if ((await this.host.call("songSet", entries)) !== true) return false;
    this.song.entries = entries;
    this.render();
    return true;
  }

  private async callSongMode(on: boolean): Promise<boolean> {
    if ((await this.host.call("songMode", on)) !== true) return false;
    this.song.on = on;
    this.render();
    return true;
  }

  private async callSongLoop(loop: boolean): Promise<boolean> {
    if ((await this.host.call("songLoop", loop)) !== true) return false;
    this.song.loop = loop;
    this.render();
    return true;
  }

  // ------------------------------------------------------------ keys and sheets

  private key(pattern: number, event: KeyboardEvent): void {
    const command = event.ctrlKey || event.metaKey;
    let act: (() => void) | null = null;
    if (command && !event.altKey && !event.shiftKey && event.key.toLowerCase() === "c") act = () => void this.copy(pattern);
    else if (command && !event.altKey && !event.shiftKey && event.key.toLowerCase() === "v") act = () => void this.paste(pattern);
    else if (!command && (event.key === "Delete" || event.key === "Backspace")) act = () => void this.clear(pattern);
    else if (!command && event.key === "F2") act = () => void this.rename(pattern);
    else if (!command && (event.key === "ArrowLeft" || event.key === "ArrowRight")) {
      const pads = event.currentTarget instanceof HTMLElement ? event.currentTarget.parentElement : null;
      const next = (pattern + (event.key === "ArrowLeft" ? PATTERNS - 1 : 1)) % PATTERNS;
      act = () => pads?.querySelector<HTMLElement>(`[data-pattern="${next}"]`)?.focus();
    }
    if (!act) return;
    event.preventDefault();
    event.stopPropagation();
    act();
  }

  // Closes the sheet an item is in, then acts.
  private closeThen(act: () => void): void {
    if (this.menu.isOpen) this.menu.close();
    if (this.sheet.isOpen) this.sheet.close();
    act();
  }

  private showSheetView(view: "patterns" | "song"): void {
    this.sheetView = view;
    this.sheetViews.forEach((button, i) => setAttr(button, "aria-pressed", String((i === 0) === (view === "patterns"))));
    if (view === "patterns") this.sheetBody.replaceChildren(this.gridPads.el, this.tools);
    else this.sheetBody.replaceChildren(this.songEditor.el);
    toggleClass(this.sheet.sheet, "song-view", view === "song");
  }

  // ------------------------------------------------------------ drawing

  private render(): void {
    this.renderPlaying();
    const target = this.target();
    const number = patternNumber(target);
    setText(this.toolsTitle, patternWords(this.bank, target));
    setAttr(this.copyItem, "aria-label", `Copy pattern ${number}`);
    const clip = this.clip;
    this.pasteItem.disabled = clip === null;
    setText(this.pasteItem, clip ? `Paste ${patternNumber(clip.from)}` : "Paste");
    setAttr(this.pasteItem, "aria-label", clip ? `Paste pattern ${patternNumber(clip.from)} into pattern ${number}` : "Paste (copy a pattern first)");
    setAttr(this.clearItem, "aria-label", `Clear pattern ${number}`);
    setAttr(this.renameItem, "aria-label", `Rename pattern ${number}`);
    this.switchButtons.forEach((button, i) => setAttr(button, "aria-pressed", String((i === 1) === this.bank.atOnce)));
    this.notes.setIndex(this.bank.notes + 1);
    this.songEditor.render(this.song, this.bank);
    this.renderSongButton();
  }

  private renderPads(): void {
    const target = this.target();
    this.rowPads.render(this.bank, target);
    this.gridPads.render(this.bank, target);
  }

  // The pads and the small button: what plays and what waits.
  private renderPlaying(): void {
    this.renderPads();
    const b = this.bank;
    setText(this.nowText, patternNumber(b.playing));
    setText(this.nextText, b.queued >= 0 ? `›${patternNumber(b.queued)}` : "");
    toggleClass(this.sheet.button, "queued", b.queued >= 0);
    toggleClass(this.sheet.button, "song-on", this.song.on);
    const next = b.queued >= 0 ? `, pattern ${patternNumber(b.queued)} queued` : "";
    setAttr(this.sheet.button, "aria-label", `Patterns and song: pattern ${patternNumber(b.playing)} playing${next}${this.song.on ? ", song mode" : ""}`);
  }

  private renderSongButton(): void {
    const song = this.song;
    const at = song.on && this.entry >= 0 && this.entry < song.entries.length ? `${this.entry + 1}/${song.entries.length}` : "";
    setText(this.songCount, at);
    toggleClass(this.songPop.button, "on", song.on);
    toggleClass(this.sheet.button, "song-on", song.on);
    setAttr(this.songPop.button, "aria-label", `Song${song.on ? `, on${at ? `, entry ${this.entry + 1} of ${song.entries.length}` : ""}` : ""}`);
  }
}
