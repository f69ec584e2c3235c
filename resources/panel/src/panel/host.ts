// What the panel's parts share: the parameters, the pattern, the view and the
// line to the program.

import type { ParamStore } from "../model/params";
import type { History, Sequence } from "../model/pattern";
import type { Edit } from "./edit";
import type { NativeArgs, NativeFunction, NativeResult } from "../nativeCalls";

export interface View {
  voice: number; // the selected voice
  page: number; // the page of 16 steps on show
  fill: boolean; // the grid shows the fill bar
  // What a small window shows, one part at a time: an id of the
  // interface's own parts.
  area: string;
}

export interface PanelHost {
  readonly params: ParamStore;
  readonly seq: Sequence;
  readonly history: History;
  // The edits under way (a drag, a held key), kept up to date with the
  // program's pattern.
  readonly openEdits: Set<Edit>;
  readonly view: View;
  // The pattern of the bank whose lanes `seq` holds.
  readonly shownPattern: number;
  // A native call; failures become a message and resolve with undefined.
  call<K extends NativeFunction>(name: K, ...args: NativeArgs<K>): Promise<NativeResult<K> | undefined>;
  // A native call whose answer nobody waits for.
  send<K extends NativeFunction>(name: K, ...args: NativeArgs<K>): void;
  say(text: string): void;
  selectVoice(voice: number): void;
  showPage(page: number): void;
  showFill(fill: boolean): void;
  // A lane of the pattern changed here: draw it and send it.
  laneEdited(voice: number): void;
  setMuted(voice: number, on: boolean): void;
  setSoloed(voice: number, on: boolean): void;
  // A pad hit at a velocity: with step recording on, it writes a step.
  padHit(voice: number, velocity: number): void;
  undo(): void;
  redo(): void;
  // A new random seed for the pattern, as one undoable edit.
  newVariation(): void;
}
