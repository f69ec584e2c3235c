// The functions the program offers the panel, declared once: a table of the
// fewest arguments each one needs (a call with fewer is answered with
// nothing), and the arguments and answer of each call as types. The types
// are checked against the table when the panel is compiled, and the bridge
// takes only calls declared here.
//
// The program's tests read the table from this file line by line: one
// `name: count,` entry per line between its first and its last line.

export const nativeFunctionArity = {
  panelNote: 0,
  getState: 0,
  getPattern: 0,
  viewState: 1,
  pageShown: 1,
  setParam: 2,
  gesture: 2,
  seqLane: 5,
  seqSteps: 15,
  seqDetail: 8,
  seqFade: 2,
  seqSeed: 1,
  seqMutes: 1,
  seqSolos: 1,
  seqBpm: 1,
  seqSwing: 1,
  seqAccent: 1,
  seqEnabled: 1,
  fillPress: 0,
  fillEvery: 1,
  transport: 1,
  appAction: 1,
  exchange: 0,
  kits: 0,
  update: 0,
  dragMidi: 0,
  audition: 1,
  fileOpened: 1,
  learnStart: 1,
  learnRemove: 1,
  learnClear: 0,
  learnInput: 2,
  learnSaveDefault: 0,
  tapTempo: 0,
  patternSelect: 1,
  patternGet: 1,
  patternPut: 2,
  patternClear: 1,
  patternRename: 2,
  patternSwitch: 1,
  patternNotes: 1,
  songSet: 1,
  songMode: 1,
  songLoop: 1,
} as const;

// ------------------------------------------------------------ answers

export type KitSource = "factory" | "user" | "custom";

// The kit in use and the kits on offer; `msg` says what a kit command did
// (empty when it has nothing to say).
export interface KitListReply {
  name: string;
  src: KitSource;
  edited: boolean;
  factory: string[];
  mine: string[];
  msg: string;
}

// A MIDI file read as a pattern: per lane 64 step marks ("0" off, "1" on,
// "2" accented) and 64 velocities as hexadecimal bytes, one length for all.
// `bpm` only when the file has a tempo and the host does not lead.
export interface ImportedSequence {
  lanes: string[];
  vels: string[];
  length: number;
  bpm?: number;
}

// What a file action answers: a message for the musician (empty for none)
// and what else the action brought.
export interface FileReply {
  msg: string;
  reload?: boolean; // a preset replaced sound and pattern
  seq?: ImportedSequence; // "midiImport"
  voice?: number; // "soundLoad": the voice that took the sound
}

export interface ParamEntry {
  id: string;
  name: string;
  value: number; // normalised 0..1
  def: number; // normalised 0..1
  options?: string[]; // for a choice
}

// The pattern, lane by lane: sixteen of each per-lane member. Step and
// accent masks come as unsigned 32-bit halves, velocities as hexadecimal
// bytes, the fill bar's steps and accents as 16-bit masks. Each step's
// details come as hexadecimal bytes too, step 0 first: chance (0..100),
// condition code, timing plus 50 (0..100) and repeats (1..4), the fill
// bar's with an "f" before the name. `fade` is each lane's repeat fade in
// percent, `seed` the pattern's seed (0..4294967295). `rev` is the
// pattern's revision, which moves on with every change from anywhere; the
// ticks carry it when it moved.
export interface SequenceState {
  rev: number;
  lo: number[];
  hi: number[];
  alo: number[];
  ahi: number[];
  length: number[];
  rate: number[];
  vel: string[];
  fill: number[];
  facc: number[];
  fvel: string[];
  chance: string[];
  cond: string[];
  timing: string[];
  repeats: string[];
  fchance: string[];
  fcond: string[];
  ftiming: string[];
  frepeats: string[];
  fade: number[];
  seed: number;
  mutes: number;
  solos: number;
  bpm: number;
  swing: number;
  accent: number;
  enabled: boolean;
  playing: boolean;
  every: number;
}

// How a learned control reads its MIDI: a controller's value ("cc"), a
// controller 0..31 with its fine partner 32 higher ("cc14"), a relative
// encoder sending 1 up and 127 down ("rel2") or 65 up and 63 down
// ("rel64"), or a note ("note").
export type LearnInputKind = "cc" | "cc14" | "rel2" | "rel64" | "note";

// One learned control: what it moves (a parameter ID or a button's name:
// "play", "stop", "fill", "tap", "kit_prev", "kit_next", "solo_sd",
// "pad_bd"), its MIDI channel (1..16), input and controller or note number.
export interface LearnMapping {
  target: string;
  channel: number;
  input: LearnInputKind;
  number: number;
}

// MIDI learn in the program: the target waiting for a control to move (""
// when none) and every mapping in the order learned. The ticks carry it
// when it changed.
export interface LearnState {
  armed: string;
  mappings: LearnMapping[];
}

// The sixteen patterns of the state: the one the editor shows (the state's
// "seq" is its lanes), the one playing, the one waiting to take over (-1
// for none), their names ("" for none) and whether each has a step on;
// whether a change of pattern is taken at once rather than at the end of
// the playing pattern's loop; and the octave whose first sixteen MIDI notes
// select the patterns (-1 for none).
export interface BankState {
  selected: number;
  playing: number;
  queued: number;
  names: string[];
  used: boolean[];
  atOnce: boolean;
  notes: number;
}

// One entry of the song: a pattern (0..15) and how many times it plays
// (1..16).
export type SongEntry = [pattern: number, repeats: number];

// The song: whether it chooses the playing pattern, whether it starts again
// at its end (else it stops there) and its entries, at most 64.
export interface SongState {
  on: boolean;
  loop: boolean;
  entries: SongEntry[];
}

// A pattern's content as "patternGet" gives it: to hand back to
// "patternPut" as it is, never to be read.
export type PatternContent = Record<string, string>;

export interface PatternCopy {
  name: string;
  data: PatternContent;
}

// What "getPattern" gives: the pattern as the state's "seq" has it, with
// the state's "bank" and "song" beside it, all that a moved revision may
// have changed. An older program leaves the bank and the song out.
export interface PatternState extends SequenceState {
  bank: BankState;
  song: SongState;
}

export interface PanelState {
  params: ParamEntry[];
  seq: SequenceState;
  zoom: number;
  ui: Record<string, unknown>; // the panel settings
  kits: KitListReply;
  view: string | null; // the view text the panel saved, if any
  touch: boolean;
  standalone: boolean;
  outputs?: "main" | "sep"; // where the host can take separate outputs
  midiout?: boolean; // where the host can take MIDI out
  sync?: SyncState; // the standalone's transport choice
  gm: boolean;
  drag: boolean;
  update?: string; // the version on offer, "" for none
  learn?: LearnState;
  bank?: BankState;
  song?: SongState;
}

// ------------------------------------------------------------ arguments

// The transport the standalone keeps time with.
export interface SyncState {
  choice: string; // "internal", "jack", "clock" or "link"
  options: string[]; // the choices this device offers
  sendClock: boolean;
}

// What "appAction" asks of the program.
export type AppAction =
  | `size:${number}` // window width in pixels
  | `zoom:${number}`
  | `ui:${string}` // panel settings to merge, as a JSON object
  | "outputs:main"
  | "outputs:sep"
  | "midiout:0"
  | "midiout:1"
  | `sync:${string}`
  | "sendClock:0"
  | "sendClock:1"
  | "gm:0"
  | "gm:1"
  | "keys:0"
  | "keys:1"
  | "reset"
  | "audio"
  | "save"
  | "load";

// A kit command; with none, the answer is just the kit list.
export type KitCommand =
  | []
  | [command: "load", source: "factory" | "user", name: string]
  | [command: "step", direction: number]
  | [command: "save"]
  | [command: "saveAs", name: string]
  | [command: "delete", name: string]
  | [command: "export"]
  | [command: "import"];

// A file action; with none, the answer is an empty reply.
export type FileCommand =
  | []
  | [command: "presetSave"]
  | [command: "presetLoad"]
  | [command: "soundSave", voice: number]
  | [command: "soundLoad"]
  | [command: "stateSave"]
  | [command: "stateLoad"]
  | [command: "midiExport"]
  | [command: "midiImport"]
  | [command: "wav", bars: number];

// One lane of the pattern: the steps, length and rate always; then the
// accents (both halves), the velocities, the fill bar's steps and accents
// (both), the fill velocities. A part left out stays as it is.
type LaneCore = [voice: number, lo: number, hi: number, length: number, rate: number];
type LaneAccents = [...LaneCore, alo: number, ahi: number];
type LaneVelocities = [...LaneAccents, vel: string];
type LaneFill = [...LaneVelocities, fill: number, facc: number];
export type LaneArguments = LaneCore | LaneAccents | LaneVelocities | LaneFill | [...LaneFill, fvel: string];
export type WholeLaneArguments = [...LaneFill, fvel: string];

// The steps of one lane an edit touched: the whole lane as the page has it,
// then the touched steps (both halves), the touched fill steps, and whether
// the length (1) and the rate (2) were touched. The program takes only the
// touched parts, on the lane as it is there; it answers false for arguments
// it cannot read, and changes nothing then.
export type StepsArguments = [...WholeLaneArguments, touchedLo: number, touchedHi: number, touchedFill: number, touchedLane: number];

// One detail for some steps of a lane: the voice, 0 for the pattern or 1 for
// the fill bar, the steps as two unsigned 32-bit halves (the fill bar's in
// the low 16 bits), then the chance (0..100 percent), the condition code,
// the timing (-50..50 percent of a step) and the repeats (1..4). The
// program takes it whole or, for any argument out of its range, not at all
// and answers false.
export type DetailArguments = [voice: number, fill: 0 | 1, lo: number, hi: number, chance: number, condition: number, timing: number, repeats: number];

// A file chosen in the page, for the program's "fileOpen" request `request`:
// the request alone cancels it; otherwise one piece of the file as base64,
// `last` on the final piece.
export type FileOpenedArguments = [request: number] | [request: number, name: string, data: string, last: boolean];

// ------------------------------------------------------------ the calls

// Each call's arguments and its answer; an answer of null arrives as
// undefined.
export interface NativeCalls {
  panelNote: { args: [text?: string]; result: undefined }; // written to the program's standard error
  getState: { args: []; result: PanelState };
  getPattern: { args: []; result: PatternState };
  viewState: { args: [view: string]; result: undefined };
  pageShown: { args: [shown: boolean]; result: undefined };
  setParam: { args: [id: string, value: number]; result: undefined }; // normalised 0..1
  gesture: { args: [id: string, begin: boolean]; result: undefined };
  seqLane: { args: LaneArguments; result: undefined };
  seqSteps: { args: StepsArguments; result: boolean };
  seqDetail: { args: DetailArguments; result: boolean };
  seqFade: { args: [voice: number, percent: number]; result: boolean }; // 25..100, false when out of range
  seqSeed: { args: [seed: number]; result: boolean }; // 0..4294967295, false otherwise
  seqMutes: { args: [mask: number]; result: undefined };
  seqSolos: { args: [mask: number]; result: undefined };
  seqBpm: { args: [bpm: number]; result: undefined };
  seqSwing: { args: [swing: number]; result: undefined }; // 0.5..0.75
  seqAccent: { args: [amount: number]; result: undefined }; // 0..1
  seqEnabled: { args: [on: boolean]; result: undefined };
  fillPress: { args: []; result: undefined };
  fillEvery: { args: [bars: number]; result: undefined };
  transport: { args: [command: "play" | "stop"]; result: undefined };
  appAction: { args: [action: AppAction]; result: undefined };
  exchange: { args: FileCommand; result: FileReply };
  kits: { args: KitCommand; result: KitListReply };
  update: { args: []; result: undefined };
  dragMidi: { args: []; result: boolean }; // whether a drag started
  audition: { args: [voice: number]; result: undefined };
  fileOpened: { args: FileOpenedArguments; result: undefined };
  learnStart: { args: [target: string]; result: boolean }; // "" stops learning; false for a target it doesn't know
  learnRemove: { args: [index: number]; result: boolean }; // false for an index out of the list
  learnClear: { args: []; result: undefined };
  learnInput: { args: [index: number, input: LearnInputKind]; result: boolean }; // false when the input doesn't fit the mapping
  learnSaveDefault: { args: []; result: string }; // what to tell the musician
  tapTempo: { args: []; result: undefined };
  // The pattern bank and the song answer false for what they refuse.
  patternSelect: { args: [pattern: number]; result: boolean }; // the editor's; outside song mode the next to play too
  patternGet: { args: [pattern: number]; result: PatternCopy }; // null for a pattern out of the bank
  patternPut: { args: [pattern: number, data: PatternContent]; result: boolean }; // only what patternGet gave
  patternClear: { args: [pattern: number]; result: boolean }; // the name stays
  patternRename: { args: [pattern: number, name: string]; result: boolean }; // 0..24 characters, "" for none
  patternSwitch: { args: [mode: "end" | "now"]; result: boolean };
  patternNotes: { args: [octave: number]; result: boolean }; // -1 for none, else 0..9
  songSet: { args: [entries: SongEntry[]]; result: boolean };
  songMode: { args: [on: boolean]; result: boolean };
  songLoop: { args: [loop: boolean]; result: boolean };
}

export type NativeFunction = keyof NativeCalls;
export type NativeArgs<K extends NativeFunction> = NativeCalls[K]["args"];
export type NativeResult<K extends NativeFunction> = NativeCalls[K]["result"];

// ------------------------------------------------------------ the check

// The fewest arguments an argument list takes: the shortest length any of
// its forms allows.
export type FewestArguments<Args extends readonly unknown[], Count extends unknown[] = []> = Count["length"] extends Args["length"]
  ? Count["length"]
  : Count["length"] extends 64
    ? never
    : FewestArguments<Args, [...Count, unknown]>;

type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;

// The names on which declared calls and a table of counts disagree: a name
// only one of them has, or a call whose fewest arguments are not its count.
export type Disagreements<
  Calls extends { [K in keyof Calls]: { args: readonly unknown[] } },
  Table extends { [K in keyof Table]: number },
> =
  | Exclude<keyof Calls, keyof Table>
  | Exclude<keyof Table, keyof Calls>
  | { [K in keyof Calls & keyof Table]: Same<FewestArguments<Calls[K]["args"]>, Table[K]> extends true ? never : K }[keyof Calls & keyof Table];

type NoneOf<Names extends never> = Names;

// Compiles only while the calls and the table agree; otherwise the error
// names the calls that differ ("Type '"seqLane"' does not satisfy the
// constraint 'never'").
export type NativeCallsAgree = NoneOf<Disagreements<NativeCalls, typeof nativeFunctionArity>>;
