// The pattern bank and the song as the panel keeps them: sixteen patterns
// with their names and whether each has a step on, which one the editor
// shows, which one plays and which one waits to take over; how a change of
// pattern is taken and which MIDI notes select patterns; the song's entries
// and switches. Read from the state with the rules the program keeps, and
// edited as new lists (the song) that go to the program whole. The changes
// that undo and redo take back are described here too.

import { finite, isRecord } from "../lib/dom";
import type { PatternContent, SongEntry } from "../nativeCalls";

export const PATTERNS = 16;
export const MAX_ENTRIES = 64;
export const MAX_ENTRY_REPEATS = 16;
export const MAX_NAME_LENGTH = 24;
export const NOTE_OCTAVES = 10; // octaves 0..9 of MIDI notes

export interface Bank {
  selected: number;
  playing: number;
  queued: number; // -1 for none
  names: string[];
  used: boolean[];
  atOnce: boolean;
  notes: number; // -1 for none
}

export interface Song {
  on: boolean;
  loop: boolean;
  entries: SongEntry[];
}

export function defaultBank(): Bank {
  return {
    selected: 0,
    playing: 0,
    queued: -1,
    names: Array.from({ length: PATTERNS }, () => ""),
    used: Array.from({ length: PATTERNS }, () => false),
    atOnce: false,
    notes: -1,
  };
}

export function defaultSong(): Song {
  return { on: false, loop: true, entries: [] };
}

// A pattern's index, or null.
export function patternIndex(value: unknown): number | null {
  return finite(value) && Number.isInteger(value) && value >= 0 && value < PATTERNS ? value : null;
}

// Whether a name is one the program takes: 0..24 characters, no control
// characters.
export function nameValid(name: string): boolean {
  return [...name].length <= MAX_NAME_LENGTH && !/[\u0000-\u001f\u007f-\u009f]/.test(name);
}

// What the musician typed as a name the program takes: control characters
// out, spaces at either end out, at most 24 characters.
export function cleanName(text: string): string {
  return [...text.replace(/[\u0000-\u001f\u007f-\u009f]/g, "").trim()].slice(0, MAX_NAME_LENGTH).join("").trim();
}

// The bank of a state; each part that does not read keeps `base`'s.
export function readBank(value: unknown, base: Bank): Bank {
  if (!isRecord(value)) return base;
  const names = Array.isArray(value.names) && value.names.length === PATTERNS && value.names.every((n) => typeof n === "string" && nameValid(n)) ? (value.names as string[]).slice() : base.names;
  const used = Array.isArray(value.used) && value.used.length === PATTERNS && value.used.every((u) => typeof u === "boolean") ? (value.used as boolean[]).slice() : base.used;
  const queued = value.queued === -1 ? -1 : (patternIndex(value.queued) ?? base.queued);
  const notes = value.notes === -1 ? -1 : finite(value.notes) && Number.isInteger(value.notes) && value.notes >= 0 && value.notes < NOTE_OCTAVES ? value.notes : base.notes;
  return {
    selected: patternIndex(value.selected) ?? base.selected,
    playing: patternIndex(value.playing) ?? base.playing,
    queued,
    names,
    used,
    atOnce: typeof value.atOnce === "boolean" ? value.atOnce : base.atOnce,
    notes,
  };
}

// One entry of the song, or null.
export function readEntry(value: unknown): SongEntry | null {
  if (!Array.isArray(value) || value.length !== 2) return null;
  const pattern = patternIndex(value[0]);
  const repeats = value[1];
  if (pattern === null || !finite(repeats) || !Number.isInteger(repeats) || repeats < 1 || repeats > MAX_ENTRY_REPEATS) return null;
  return [pattern, repeats];
}

// The song of a state; entries are taken only when every one of them reads.
export function readSong(value: unknown, base: Song): Song {
  if (!isRecord(value)) return base;
  let entries = base.entries;
  if (Array.isArray(value.entries) && value.entries.length <= MAX_ENTRIES) {
    const read = value.entries.map(readEntry);
    if (read.every((e) => e !== null)) entries = read as SongEntry[];
  }
  return {
    on: typeof value.on === "boolean" ? value.on : base.on,
    loop: typeof value.loop === "boolean" ? value.loop : base.loop,
    entries,
  };
}

// ------------------------------------------------------------ words

export function patternNumber(pattern: number): string {
  return String(pattern + 1);
}

// What a pattern is called: its name, else its number.
export function patternTitle(bank: Bank, pattern: number): string {
  return bank.names[pattern] || patternNumber(pattern);
}

// "Pattern 3" or "Pattern 3, Verse".
export function patternWords(bank: Bank, pattern: number): string {
  const name = bank.names[pattern];
  return `Pattern ${patternNumber(pattern)}${name ? `, ${name}` : ""}`;
}

const NOTE_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];

// A MIDI note's name, C-1 being note 0.
export function noteName(note: number): string {
  return `${NOTE_NAMES[note % 12]}${Math.floor(note / 12) - 1}`;
}

// The notes an octave of pattern selection takes: "C-1 – D#0" for 0.
export function notesRange(octave: number): string {
  return `${noteName(octave * 12)} – ${noteName(octave * 12 + PATTERNS - 1)}`;
}

// The choices of the MIDI pattern selection, "Off" first; index - 1 is the
// octave.
export const NOTE_CHOICES: readonly string[] = ["Off", ...Array.from({ length: NOTE_OCTAVES }, (_, octave) => notesRange(octave))];

// ------------------------------------------------------------ song edits

export function sameEntries(a: readonly SongEntry[], b: readonly SongEntry[]): boolean {
  return a.length === b.length && a.every((e, i) => e[0] === b[i][0] && e[1] === b[i][1]);
}

export function copyEntries(entries: readonly SongEntry[]): SongEntry[] {
  return entries.map(([pattern, repeats]) => [pattern, repeats]);
}

// A new entry of `pattern` once, at the end; null when the song is full.
export function withEntryAdded(entries: readonly SongEntry[], pattern: number): SongEntry[] | null {
  if (entries.length >= MAX_ENTRIES || patternIndex(pattern) === null) return null;
  return [...copyEntries(entries), [pattern, 1]];
}

export function withEntryRemoved(entries: readonly SongEntry[], index: number): SongEntry[] | null {
  if (index < 0 || index >= entries.length) return null;
  return copyEntries(entries).filter((_, i) => i !== index);
}

// Entry `index` moved `by` places (-1 up, 1 down); null where it cannot go.
export function withEntryMoved(entries: readonly SongEntry[], index: number, by: number): SongEntry[] | null {
  const to = index + by;
  if (index < 0 || index >= entries.length || to < 0 || to >= entries.length || by === 0) return null;
  const next = copyEntries(entries);
  const [entry] = next.splice(index, 1);
  next.splice(to, 0, entry);
  return next;
}

// Entry `index` with another pattern or number of repeats; null when that
// is no entry or no change.
export function withEntry(entries: readonly SongEntry[], index: number, change: { pattern?: number; repeats?: number }): SongEntry[] | null {
  const old = entries[index];
  if (!old) return null;
  const entry = readEntry([change.pattern ?? old[0], change.repeats ?? old[1]]);
  if (!entry || (entry[0] === old[0] && entry[1] === old[1])) return null;
  const next = copyEntries(entries);
  next[index] = entry;
  return next;
}

// ------------------------------------------------------------ undo

// An edit of the bank or the song, as undo and redo take it back and again:
// a pattern's content (a paste, or a clear, whose `after` is null), a
// pattern's name, the song's entries or switches, how patterns change and
// which notes select them.
export type BankChange =
  | { what: "content"; pattern: number; before: PatternContent; after: PatternContent | null }
  | { what: "name"; pattern: number; before: string; after: string }
  | { what: "song"; before: SongEntry[]; after: SongEntry[] }
  | { what: "songMode"; before: boolean; after: boolean }
  | { what: "songLoop"; before: boolean; after: boolean }
  | { what: "atOnce"; before: boolean; after: boolean }
  | { what: "notes"; before: number; after: number };

// Whether a change changes nothing.
export function noChange(change: BankChange): boolean {
  switch (change.what) {
    case "song":
      return sameEntries(change.before, change.after);
    case "content":
      return false;
    default:
      return change.before === change.after;
  }
}

// What the musician reads when undo or redo took it back or again.
export function changeWords(change: BankChange): string {
  switch (change.what) {
    case "content":
      return `${change.after === null ? "clear" : "paste"} of pattern ${patternNumber(change.pattern)}`;
    case "name":
      return `name of pattern ${patternNumber(change.pattern)}`;
    case "song":
      return "song edit";
    case "songMode":
      return "song mode";
    case "songLoop":
      return "song loop";
    case "atOnce":
      return "pattern change mode";
    case "notes":
      return "MIDI pattern notes";
  }
}
