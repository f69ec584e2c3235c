// MIDI learn on the panel. The controls MIDI can move register here with
// what they move and their name. While learn mode is on, each of them is
// outlined, and a click on one (or Enter or Space on it) does not work it:
// it asks the program to learn that control from the next one moved on a
// MIDI device, and marks it as waiting until the program's mappings change.
// Mapped controls show where their MIDI comes from while the mode is on.
//
// The mappings are the MIDI device's setup, not the music: nothing here
// goes into the pattern's undo history.

import { finite, isRecord, setAttr, toggleClass } from "../lib/dom";
import type { LearnInputKind, LearnMapping, NativeArgs, NativeFunction, NativeResult } from "../nativeCalls";

export const LEARN_INPUTS: readonly LearnInputKind[] = ["cc", "cc14", "rel2", "rel64", "note"];

// Controllers with a fine partner 32 higher.
export const MAX_FINE_CONTROLLER = 31;

export const WAIT_HINT = "Move a MIDI control";
export const PICK_HINT = "Pick a control to learn";

// What a control is learned as, its name and the element that takes the
// focus and the accessible name.
interface Entry {
  target: string;
  name: string; // "Bass drum tune": "Learn Bass drum tune" in learn mode
  label: string; // the accessible name outside learn mode
  focus: HTMLElement;
}

const entries = new Map<HTMLElement, Entry>();
let learning = false;
let armed = "";
let sources = new Map<string, string>(); // target -> what its MIDI is, for its label

// Dresses one control for the mode, its mapping and the waiting mark,
// touching only what differs.
function dress(box: HTMLElement, entry: Entry): void {
  setAttr(entry.focus, "aria-label", learning ? `Learn ${entry.name}` : entry.label);
  const source = sources.get(entry.target);
  if (source === undefined) {
    if (box.dataset.learnSrc !== undefined) delete box.dataset.learnSrc;
  } else if (box.dataset.learnSrc !== source) box.dataset.learnSrc = source;
  toggleClass(box, "learn-wait", learning && armed !== "" && armed === entry.target);
}

// A control MIDI can move: `box` is what learn mode outlines and a click
// in, `target` what the program learns it as, `name` what it is called.
// Called again when a control comes to stand for another target (the
// radar's lane controls follow the selected lane) or its accessible name
// outside the mode changes (a pattern's button tells its state in it).
export function learnable(box: HTMLElement, target: string, name: string, options: { label?: string; focus?: HTMLElement } = {}): void {
  const entry: Entry = { target, name, label: options.label ?? name, focus: options.focus ?? box };
  entries.set(box, entry);
  if (box.dataset.learn !== target) box.dataset.learn = target;
  dress(box, entry);
}

// Whether learn mode is on: a control's own keys rest while it is.
export function learningNow(): boolean {
  return learning;
}

// The name of the first control registered for a target.
export function learnableName(target: string): string | null {
  for (const entry of entries.values()) if (entry.target === target) return entry.name;
  return null;
}

// A mapping's source in a control's small label: "CC 74", "N 36",
// "CC 1 ch 2".
// The parts do not break inside: a narrow pad puts the channel under the rest.
export function sourceLabel(m: LearnMapping): string {
  return `${m.input === "note" ? "N" : "CC"}\u00a0${m.number}${m.channel === 1 ? "" : ` ch\u00a0${m.channel}`}`;
}

// The same in words, for the mappings list: "Ch 1 · CC 74".
export function sourceText(m: LearnMapping): string {
  return `Ch ${m.channel} · ${m.input === "note" ? "Note" : "CC"} ${m.number}`;
}

// Whether a mapping can read its MIDI with `input`: a note only as a note, a
// controller in any other way, 14 bits only from the controllers that have a
// fine partner.
export function inputFits(m: LearnMapping, input: LearnInputKind): boolean {
  if (m.input === "note") return input === "note";
  if (input === "note") return false;
  return input !== "cc14" || m.number <= MAX_FINE_CONTROLLER;
}

function readMapping(value: unknown): LearnMapping | null {
  if (!isRecord(value) || typeof value.target !== "string" || value.target === "") return null;
  const { channel, number, input } = value;
  if (!finite(channel) || !Number.isInteger(channel) || channel < 1 || channel > 16) return null;
  if (!finite(number) || !Number.isInteger(number) || number < 0 || number > 127) return null;
  if (typeof input !== "string" || !LEARN_INPUTS.includes(input as LearnInputKind)) return null;
  return { target: value.target, channel, number, input: input as LearnInputKind };
}

// The learn object of a state or a tick; null when it does not read. A
// problem says why the mappings saved for new sessions were not used.
export function readLearn(value: unknown): { armed: string; mappings: LearnMapping[]; problem: string } | null {
  if (!isRecord(value) || typeof value.armed !== "string" || !Array.isArray(value.mappings)) return null;
  const mappings = value.mappings.map(readMapping).filter((m): m is LearnMapping => m !== null);
  return { armed: value.armed, mappings, problem: typeof value.problem === "string" ? value.problem : "" };
}

// What learn mode needs from the panel.
export interface LearnHost {
  call<K extends NativeFunction>(name: K, ...args: NativeArgs<K>): Promise<NativeResult<K> | undefined>;
  say(text: string): void;
  // A lasting hint in the display; "" for none.
  hint(text: string): void;
  // A readable name for a target no control on the panel registered.
  paramName(id: string): string | null;
}

const ACTION_NAMES: Record<string, string> = {
  play: "Play",
  stop: "Stop",
  fill: "Fill",
  tap: "Tap tempo",
  kit_prev: "Previous kit",
  kit_next: "Next kit",
  tempo: "Tempo",
  swing: "Swing",
  accent: "Accent amount",
};

// The events a learnable control does not get in learn mode.
const HELD_BACK = ["pointerdown", "pointerup", "mousedown", "mouseup", "click", "dblclick", "contextmenu", "wheel"] as const;

export class LearnMode {
  private on = false;
  private mappingList: LearnMapping[] = [];
  private heard = ""; // the learn object last applied, as text
  private problemText = "";
  private picking = 0; // learnStart calls not yet answered
  private pressed: HTMLElement | null = null; // picked by the press of the click to come
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly root: HTMLElement,
    private readonly host: LearnHost,
  ) {
    for (const type of HELD_BACK) root.addEventListener(type, (e) => this.holdBack(e), { capture: true, passive: false });
    root.addEventListener("keydown", (e) => this.key(e), true);
    // Escape leaves the mode wherever the focus is, unless something on the
    // way took it (an open sheet closes first).
    document.addEventListener("keydown", (e) => {
      if (this.on && e.key === "Escape" && !e.defaultPrevented && !document.querySelector(".modal-backdrop")) {
        e.preventDefault();
        this.setOn(false);
      }
    });
  }

  get isOn(): boolean {
    return this.on;
  }

  get mappings(): readonly LearnMapping[] {
    return this.mappingList;
  }

  // Why the mappings saved for new sessions were not used; "" when they were.
  get problem(): string {
    return this.problemText;
  }

  say(text: string): void {
    this.host.say(text);
  }

  // Hears every change of the mode, the waiting target or the mappings.
  onChange(listener: () => void): void {
    this.listeners.add(listener);
  }

  name(target: string): string {
    const registered = learnableName(target);
    if (registered) return registered;
    if (target in ACTION_NAMES) return ACTION_NAMES[target];
    const solo = /^solo_(\w+)$/.exec(target);
    if (solo) return `Solo ${solo[1].toUpperCase()}`;
    const pad = /^pad_(\w+)$/.exec(target);
    if (pad) return `${pad[1].toUpperCase()} pad`;
    return this.host.paramName(target) ?? target;
  }

  setOn(on: boolean): void {
    if (on === this.on) return;
    this.on = on;
    learning = on;
    if (!on && armed !== "") {
      armed = "";
      void this.host.call("learnStart", "");
    }
    toggleClass(this.root, "learning", on);
    this.dressAll();
    this.showHint();
    this.changed();
  }

  // The program's learn object, from its state or a tick.
  apply(value: unknown, fromState = false): void {
    const learn = readLearn(value);
    if (!learn) return;
    const text = JSON.stringify(learn);
    if (text === this.heard) return;
    this.heard = text;
    const before = this.mappingList;
    const learned = !sameList(before, learn.mappings);
    if (learn.problem !== this.problemText) {
      this.problemText = learn.problem;
      if (learn.problem) this.host.say(learn.problem);
    }
    // The program waits for a control of a page that went away: the mode
    // shows it, and leaving it stops the program waiting. (A tick may still
    // tell of a wait that leaving the mode has just ended.)
    if (fromState && learn.armed !== "" && !this.on) {
      armed = learn.armed;
      this.setOn(true);
    }
    if (this.on) for (const m of learn.mappings) if (!before.some((b) => sameMapping(b, m))) this.host.say(`${this.name(m.target)}: ${sourceText(m)}`);
    // A tick sent before the program heard the control picked last still
    // names the one before: the pick stands until it is answered, or until
    // the mappings change, which ends any wait.
    if (this.picking === 0 || learned) armed = learn.armed;
    this.showList(learn.mappings);
  }

  // Puts a control's mapping on another input; false when the program
  // refused it or could not be asked.
  async setInput(index: number, input: LearnInputKind): Promise<boolean> {
    const m = this.mappingList[index];
    if (!m || !inputFits(m, input)) return false;
    const ok = await this.host.call("learnInput", index, input);
    if (ok !== true) return false;
    // The tick that follows brings the same list.
    this.mappingList = this.mappingList.map((old) => (old === m ? { ...m, input } : old));
    this.changed();
    return true;
  }

  async remove(index: number): Promise<boolean> {
    const m = this.mappingList[index];
    if (!m) return false;
    const ok = await this.host.call("learnRemove", index);
    if (ok !== true) return false;
    const at = this.mappingList.indexOf(m);
    if (at >= 0) this.showList(this.mappingList.filter((_, i) => i !== at));
    return true;
  }

  clear(): void {
    void this.host.call("learnClear");
    this.showList([]);
  }

  async saveDefault(): Promise<void> {
    const message = await this.host.call("learnSaveDefault");
    if (typeof message === "string" && message !== "") this.host.say(message);
  }

  // ------------------------------------------------------------ the controls

  private showList(list: LearnMapping[]): void {
    this.mappingList = list;
    const next = new Map<string, string>();
    for (const m of list) {
      const label = sourceLabel(m);
      const known = next.get(m.target);
      next.set(m.target, known ? `${known}, ${label}` : label);
    }
    sources = next;
    this.dressAll();
    this.showHint();
    this.changed();
  }

  private dressAll(): void {
    for (const [box, entry] of entries) dress(box, entry);
  }

  private showHint(): void {
    this.host.hint(!this.on ? "" : armed !== "" ? WAIT_HINT : PICK_HINT);
  }

  private changed(): void {
    for (const listener of this.listeners) listener();
  }

  private learnBox(target: EventTarget | null): HTMLElement | null {
    const box = target instanceof Element ? target.closest<HTMLElement>("[data-learn]") : null;
    return box && entries.has(box) && this.root.contains(box) ? box : null;
  }

  // In learn mode a learnable control hears nothing of the pointer: a
  // press picks it instead (a turn of a knob too), and so does a click that
  // came without a press, as from a screen reader.
  private holdBack(event: Event): void {
    if (!this.on) return;
    const box = this.learnBox(event.target);
    if (event.type === "pointerdown") this.pressed = null;
    if (!box) return;
    event.preventDefault();
    event.stopPropagation();
    if (event.type === "pointerdown" && (event as PointerEvent).button === 0) {
      this.pressed = box;
      void this.arm(box);
    } else if (event.type === "click") {
      if (this.pressed !== box) void this.arm(box);
      this.pressed = null;
    }
  }

  private key(event: KeyboardEvent): void {
    if (!this.on || event.key === "Tab" || event.key === "Escape" || event.ctrlKey || event.metaKey || event.altKey) return;
    const box = this.learnBox(event.target);
    if (!box) return;
    event.preventDefault();
    event.stopPropagation();
    if ((event.key === "Enter" || event.key === " ") && !event.repeat) void this.arm(box);
  }

  private async arm(box: HTMLElement): Promise<void> {
    const entry = entries.get(box);
    if (!entry) return;
    const target = entry.target;
    if (document.activeElement !== entry.focus) entry.focus.focus({ preventScroll: true });
    armed = target;
    this.dressAll();
    this.showHint();
    this.changed();
    ++this.picking;
    const ok = await this.host.call("learnStart", target);
    --this.picking;
    if (ok === true || armed !== target) return;
    armed = "";
    this.dressAll();
    this.showHint();
    this.changed();
    this.host.say(`${entry.name} can't be learned`);
  }
}

function sameMapping(a: LearnMapping, b: LearnMapping): boolean {
  return a.target === b.target && a.channel === b.channel && a.input === b.input && a.number === b.number;
}

function sameList(a: readonly LearnMapping[], b: readonly LearnMapping[]): boolean {
  return a.length === b.length && a.every((m, i) => sameMapping(m, b[i]));
}
