// The sequencer pattern as the panel edits it: sixteen lanes of up to 64
// steps (masks as two unsigned 32-bit halves, as the program sends them),
// accents, velocities, each step's details (chance, condition, timing and
// repeats), each lane's repeat fade, the one-bar fill lanes and the
// pattern's seed; reading it from the state and writing lanes back as the
// arguments of "seqLane", "seqSteps" and "seqDetail"; and the history that
// undo and redo walk, which holds the bank's and the song's edits too.

import { clamp, finite, isRecord } from "../lib/dom";
import { noChange, type BankChange } from "./bank";
import type { DetailArguments, StepsArguments, WholeLaneArguments } from "../nativeCalls";
import { FILL_STEPS, LANES, MAX_STEPS } from "./voices";

export const DEFAULT_VELOCITY = 110;

// ------------------------------------------------------------ step details

export const MAX_CHANCE = 100;
export const MAX_TIMING = 50; // percent of a step, either way
export const MAX_REPEATS = 4;
export const MIN_FADE = 25;
export const MAX_FADE = 100;

// Condition codes, as the program has them: loop conditions "A:B" (the A-th
// of every B loops, 2 <= B <= 8) are B * 8 + A - 1.
export const CONDITION_ALWAYS = 0;
export const CONDITION_FILL = 1;
export const CONDITION_NOT_FILL = 2;
export const CONDITION_FIRST = 3;
export const CONDITION_NOT_FIRST = 4;
const MAX_LOOPS = 8;

export function loopCondition(a: number, b: number): number {
  return b * 8 + a - 1;
}

export function conditionValid(code: number): boolean {
  if (!Number.isInteger(code)) return false;
  if (code >= CONDITION_ALWAYS && code <= CONDITION_NOT_FIRST) return true;
  const b = Math.floor(code / 8);
  const a = (code % 8) + 1;
  return b >= 2 && b <= MAX_LOOPS && a <= b;
}

// The conditions in the order a musician picks them, with their names.
export const CONDITIONS: readonly { readonly code: number; readonly name: string }[] = [
  { code: CONDITION_ALWAYS, name: "Always" },
  ...Array.from({ length: MAX_LOOPS - 1 }, (_, i) => i + 2).flatMap((b) => Array.from({ length: b }, (_, i) => ({ code: loopCondition(i + 1, b), name: `${i + 1}:${b}` }))),
  { code: CONDITION_FILL, name: "Fill" },
  { code: CONDITION_NOT_FILL, name: "Not fill" },
  { code: CONDITION_FIRST, name: "First" },
  { code: CONDITION_NOT_FIRST, name: "Not first" },
];

export function conditionName(code: number): string {
  return CONDITIONS.find((c) => c.code === code)?.name ?? "Always";
}

export interface StepDetail {
  chance: number; // percent, 0..100
  condition: number; // a condition code
  timing: number; // percent of the step's length, -50..50
  repeats: number; // hits within the step, 1..4
}

export const DEFAULT_DETAIL: Readonly<StepDetail> = { chance: MAX_CHANCE, condition: CONDITION_ALWAYS, timing: 0, repeats: 1 };

// The details of a bar of steps, one array per field.
export interface Details {
  chance: Uint8Array;
  cond: Uint8Array;
  timing: Int8Array;
  repeats: Uint8Array;
}

function defaultDetails(count: number): Details {
  return {
    chance: new Uint8Array(count).fill(MAX_CHANCE),
    cond: new Uint8Array(count),
    timing: new Int8Array(count),
    repeats: new Uint8Array(count).fill(1),
  };
}

function cloneDetails(d: Details): Details {
  return { chance: d.chance.slice(), cond: d.cond.slice(), timing: d.timing.slice(), repeats: d.repeats.slice() };
}

function sameDetailAt(a: Details, b: Details, step: number): boolean {
  return a.chance[step] === b.chance[step] && a.cond[step] === b.cond[step] && a.timing[step] === b.timing[step] && a.repeats[step] === b.repeats[step];
}

function copyDetailAt(target: Details, source: Details, step: number): void {
  target.chance[step] = source.chance[step];
  target.cond[step] = source.cond[step];
  target.timing[step] = source.timing[step];
  target.repeats[step] = source.repeats[step];
}

export interface Lane {
  lo: number;
  hi: number;
  alo: number;
  ahi: number;
  length: number;
  rate: number;
  vel: Uint8Array;
  fill: number;
  facc: number;
  fvel: Uint8Array;
  detail: Details; // the 64 steps'
  fdetail: Details; // the fill bar's 16
  fade: number; // percent of a repeated hit's velocity each later one keeps
}

export interface Sequence {
  lanes: Lane[];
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

export function defaultLane(): Lane {
  return {
    lo: 0,
    hi: 0,
    alo: 0,
    ahi: 0,
    length: 16,
    rate: 3,
    vel: new Uint8Array(MAX_STEPS).fill(DEFAULT_VELOCITY),
    fill: 0,
    facc: 0,
    fvel: new Uint8Array(FILL_STEPS).fill(DEFAULT_VELOCITY),
    detail: defaultDetails(MAX_STEPS),
    fdetail: defaultDetails(FILL_STEPS),
    fade: MAX_FADE,
  };
}

export function cloneLane(lane: Lane): Lane {
  return { ...lane, vel: lane.vel.slice(), fvel: lane.fvel.slice(), detail: cloneDetails(lane.detail), fdetail: cloneDetails(lane.fdetail) };
}

export function sameLane(a: Lane, b: Lane): boolean {
  if (a.lo !== b.lo || a.hi !== b.hi || a.alo !== b.alo || a.ahi !== b.ahi) return false;
  if (a.length !== b.length || a.rate !== b.rate || a.fill !== b.fill || a.facc !== b.facc || a.fade !== b.fade) return false;
  for (let i = 0; i < MAX_STEPS; ++i) if (a.vel[i] !== b.vel[i] || !sameDetailAt(a.detail, b.detail, i)) return false;
  for (let i = 0; i < FILL_STEPS; ++i) if (a.fvel[i] !== b.fvel[i] || !sameDetailAt(a.fdetail, b.fdetail, i)) return false;
  return true;
}

// ------------------------------------------------------------ bits

function bit(lo: number, hi: number, step: number): boolean {
  return step < 32 ? ((lo >>> step) & 1) === 1 : ((hi >>> (step - 32)) & 1) === 1;
}

function withBit(lo: number, hi: number, step: number, on: boolean): [number, number] {
  if (step < 32) {
    const mask = 1 << step;
    return [(on ? lo | mask : lo & ~mask) >>> 0, hi];
  }
  const mask = 1 << (step - 32);
  return [lo, (on ? hi | mask : hi & ~mask) >>> 0];
}

// A step of the main lane or, with `fill`, of the fill bar.
export function stepOn(lane: Lane, step: number, fill = false): boolean {
  return fill ? ((lane.fill >>> step) & 1) === 1 : bit(lane.lo, lane.hi, step);
}

export function accentOn(lane: Lane, step: number, fill = false): boolean {
  return fill ? ((lane.facc >>> step) & 1) === 1 : bit(lane.alo, lane.ahi, step);
}

export function velocity(lane: Lane, step: number, fill = false): number {
  return fill ? lane.fvel[step] : lane.vel[step];
}

// Turning a step off takes its accent with it.
export function setStep(lane: Lane, step: number, on: boolean, fill = false): void {
  if (fill) {
    const mask = 1 << step;
    lane.fill = on ? lane.fill | mask : lane.fill & ~mask;
    if (!on) lane.facc &= ~mask;
    return;
  }
  [lane.lo, lane.hi] = withBit(lane.lo, lane.hi, step, on);
  if (!on) [lane.alo, lane.ahi] = withBit(lane.alo, lane.ahi, step, false);
}

// An accent needs its step: accenting a step turns it on.
export function setAccent(lane: Lane, step: number, on: boolean, fill = false): void {
  if (on) setStep(lane, step, true, fill);
  if (fill) {
    const mask = 1 << step;
    lane.facc = on ? lane.facc | mask : lane.facc & ~mask;
    return;
  }
  [lane.alo, lane.ahi] = withBit(lane.alo, lane.ahi, step, on);
}

export function setVelocity(lane: Lane, step: number, value: number, fill = false): void {
  const v = clamp(Math.round(value), 1, 127);
  if (fill) lane.fvel[step] = v;
  else lane.vel[step] = v;
}

export function stepDetail(lane: Lane, step: number, fill = false): StepDetail {
  const d = fill ? lane.fdetail : lane.detail;
  return { chance: d.chance[step], condition: d.cond[step], timing: d.timing[step], repeats: d.repeats[step] };
}

// Sets the fields given, each brought into its range; a condition that is
// none leaves the step's as it is.
export function setStepDetail(lane: Lane, step: number, detail: Partial<StepDetail>, fill = false): void {
  const d = fill ? lane.fdetail : lane.detail;
  if (detail.chance !== undefined && Number.isFinite(detail.chance)) d.chance[step] = clamp(Math.round(detail.chance), 0, MAX_CHANCE);
  if (detail.condition !== undefined && conditionValid(detail.condition)) d.cond[step] = detail.condition;
  if (detail.timing !== undefined && Number.isFinite(detail.timing)) d.timing[step] = clamp(Math.round(detail.timing), -MAX_TIMING, MAX_TIMING);
  if (detail.repeats !== undefined && Number.isFinite(detail.repeats)) d.repeats[step] = clamp(Math.round(detail.repeats), 1, MAX_REPEATS);
}

export function setFade(lane: Lane, percent: number): void {
  if (Number.isFinite(percent)) lane.fade = clamp(Math.round(percent), MIN_FADE, MAX_FADE);
}

// ------------------------------------------------------------ texts

const HEX = Array.from({ length: 256 }, (_, i) => i.toString(16).padStart(2, "0"));

export function hexBytes(bytes: Uint8Array): string {
  let text = "";
  for (const byte of bytes) text += HEX[byte];
  return text;
}

// `count` bytes of 1..127 from their hexadecimal text, or null.
export function parseVelocities(text: unknown, count: number): Uint8Array | null {
  if (typeof text !== "string" || text.length !== count * 2 || !/^[0-9a-fA-F]*$/.test(text)) return null;
  const bytes = new Uint8Array(count);
  for (let i = 0; i < count; ++i) {
    const value = parseInt(text.substr(i * 2, 2), 16);
    if (value < 1 || value > 127) return null;
    bytes[i] = value;
  }
  return bytes;
}

// `count` bytes within [low, high] from their hexadecimal text, or null.
function parseBytes(text: unknown, count: number, low: number, high: number): Uint8Array | null {
  if (typeof text !== "string" || text.length !== count * 2 || !/^[0-9a-fA-F]*$/.test(text)) return null;
  const bytes = new Uint8Array(count);
  for (let i = 0; i < count; ++i) {
    const value = parseInt(text.substr(i * 2, 2), 16);
    if (value < low || value > high) return null;
    bytes[i] = value;
  }
  return bytes;
}

// A bar's details from the state's texts under `prefix` ("" or "f"); each
// field is taken only when every step of it reads, else kept from `base`.
function readDetails(at: (key: string) => unknown, prefix: string, count: number, base: Details): Details {
  const d = cloneDetails(base);
  const chance = parseBytes(at(`${prefix}chance`), count, 0, MAX_CHANCE);
  if (chance) d.chance = chance;
  const cond = parseBytes(at(`${prefix}cond`), count, 0, 255);
  if (cond && cond.every(conditionValid)) d.cond = cond;
  const timing = parseBytes(at(`${prefix}timing`), count, 0, 2 * MAX_TIMING);
  if (timing) d.timing = Int8Array.from(timing, (t) => t - MAX_TIMING);
  const repeats = parseBytes(at(`${prefix}repeats`), count, 1, MAX_REPEATS);
  if (repeats) d.repeats = repeats;
  return d;
}

// The arguments of "seqLane" for one lane, every part included.
export function laneArguments(voice: number, lane: Lane): WholeLaneArguments {
  return [
    voice,
    lane.lo >>> 0,
    lane.hi >>> 0,
    lane.length,
    lane.rate,
    lane.alo >>> 0,
    lane.ahi >>> 0,
    hexBytes(lane.vel),
    lane.fill & 0xffff,
    lane.facc & 0xffff,
    hexBytes(lane.fvel),
  ];
}

// ------------------------------------------------------------ touched parts

// The parts of a lane that an edit changed: steps of the lane (a step counts
// when its on, accent or velocity changed; two unsigned halves) and of the
// fill bar, the length and the rate; apart from those, the steps whose
// details changed (of the lane and of the fill bar) and the repeat fade.
export interface Touched {
  lo: number;
  hi: number;
  fill: number;
  length: boolean;
  rate: boolean;
  dlo: number;
  dhi: number;
  dfill: number;
  fade: boolean;
}

// The parts in which two lanes differ.
export function touchedParts(a: Lane, b: Lane): Touched {
  let lo = (a.lo ^ b.lo) | (a.alo ^ b.alo);
  let hi = (a.hi ^ b.hi) | (a.ahi ^ b.ahi);
  let dlo = 0;
  let dhi = 0;
  for (let step = 0; step < MAX_STEPS; ++step) {
    const bit = 1 << step % 32;
    if (a.vel[step] !== b.vel[step]) {
      if (step < 32) lo |= bit;
      else hi |= bit;
    }
    if (!sameDetailAt(a.detail, b.detail, step)) {
      if (step < 32) dlo |= bit;
      else dhi |= bit;
    }
  }
  let fill = (a.fill ^ b.fill) | (a.facc ^ b.facc);
  let dfill = 0;
  for (let step = 0; step < FILL_STEPS; ++step) {
    if (a.fvel[step] !== b.fvel[step]) fill |= 1 << step;
    if (!sameDetailAt(a.fdetail, b.fdetail, step)) dfill |= 1 << step;
  }
  return {
    lo: lo >>> 0,
    hi: hi >>> 0,
    fill: fill & 0xffff,
    length: a.length !== b.length,
    rate: a.rate !== b.rate,
    dlo: dlo >>> 0,
    dhi: dhi >>> 0,
    dfill,
    fade: a.fade !== b.fade,
  };
}

// The parts of `t` that `other` does not have.
export function partsWithout(t: Touched, other: Touched): Touched {
  return {
    lo: (t.lo & ~other.lo) >>> 0,
    hi: (t.hi & ~other.hi) >>> 0,
    fill: t.fill & ~other.fill & 0xffff,
    length: t.length && !other.length,
    rate: t.rate && !other.rate,
    dlo: (t.dlo & ~other.dlo) >>> 0,
    dhi: (t.dhi & ~other.dhi) >>> 0,
    dfill: t.dfill & ~other.dfill & 0xffff,
    fade: t.fade && !other.fade,
  };
}

// Whether `t` has parts that "seqSteps" carries.
export function stepParts(t: Touched): boolean {
  return t.lo !== 0 || t.hi !== 0 || t.fill !== 0 || t.length || t.rate;
}

export function noParts(t: Touched): boolean {
  return !stepParts(t) && t.dlo === 0 && t.dhi === 0 && t.dfill === 0 && !t.fade;
}

function mergedBits(held: number, given: number, touched: number): number {
  return ((held & ~touched) | (given & touched)) >>> 0;
}

// Gives `target` the parts `t` of `source`, leaving the rest.
export function copyParts(target: Lane, source: Lane, t: Touched): void {
  target.lo = mergedBits(target.lo, source.lo, t.lo);
  target.hi = mergedBits(target.hi, source.hi, t.hi);
  target.alo = mergedBits(target.alo, source.alo, t.lo);
  target.ahi = mergedBits(target.ahi, source.ahi, t.hi);
  for (let step = 0; step < MAX_STEPS; ++step) {
    const mask = step < 32 ? t.lo >>> step : t.hi >>> (step - 32);
    if (mask & 1) target.vel[step] = source.vel[step];
  }
  target.fill = mergedBits(target.fill, source.fill, t.fill) & 0xffff;
  target.facc = mergedBits(target.facc, source.facc, t.fill) & 0xffff;
  for (let step = 0; step < FILL_STEPS; ++step) if ((t.fill >>> step) & 1) target.fvel[step] = source.fvel[step];
  if (t.length) target.length = source.length;
  if (t.rate) target.rate = source.rate;
  for (let step = 0; step < MAX_STEPS; ++step) if (((step < 32 ? t.dlo : t.dhi) >>> step % 32) & 1) copyDetailAt(target.detail, source.detail, step);
  for (let step = 0; step < FILL_STEPS; ++step) if ((t.dfill >>> step) & 1) copyDetailAt(target.fdetail, source.fdetail, step);
  if (t.fade) target.fade = source.fade;
}

// The arguments of "seqSteps": the lane with the parts an edit touched.
export function stepsArguments(voice: number, lane: Lane, t: Touched): StepsArguments {
  return [...laneArguments(voice, lane), t.lo, t.hi, t.fill, (t.length ? 1 : 0) | (t.rate ? 2 : 0)];
}

// The calls of "seqDetail" that give the program the details an edit
// touched: one per distinct detail among those steps, the lane's first,
// then the fill bar's.
export function detailArguments(voice: number, lane: Lane, t: Touched): DetailArguments[] {
  const calls: DetailArguments[] = [];
  const bars: [0 | 1, Details, number][] = [
    [0, lane.detail, MAX_STEPS],
    [1, lane.fdetail, FILL_STEPS],
  ];
  for (const [fill, d, count] of bars) {
    const groups = new Map<number, [number, number]>();
    for (let step = 0; step < count; ++step) {
      const mask = fill ? t.dfill : step < 32 ? t.dlo : t.dhi;
      if (((mask >>> step % 32) & 1) === 0) continue;
      const key = ((d.chance[step] * 256 + d.cond[step]) * 256 + d.timing[step] + MAX_TIMING) * 8 + d.repeats[step];
      const halves = groups.get(key) ?? [0, 0];
      if (step < 32) halves[0] = (halves[0] | (1 << step)) >>> 0;
      else halves[1] = (halves[1] | (1 << (step - 32))) >>> 0;
      groups.set(key, halves);
    }
    for (const [lo, hi] of groups.values()) {
      const first = lo !== 0 ? Math.clz32(lo & -lo) ^ 31 : 32 + (Math.clz32(hi & -hi) ^ 31);
      calls.push([voice, fill, lo, hi, d.chance[first], d.cond[first], d.timing[first], d.repeats[first]]);
    }
  }
  return calls;
}

// ------------------------------------------------------------ the state's "seq"

function u32(value: unknown): number | null {
  return finite(value) && value >= 0 && value <= 0xffffffff ? Math.floor(value) >>> 0 : null;
}

function arrayOf(value: unknown): unknown[] {
  return Array.isArray(value) && value.length === LANES ? value : [];
}

// One lane from the state's arrays; parts that cannot be read keep `base`.
function readLane(seq: Record<string, unknown>, voice: number, base: Lane): Lane {
  const lane = cloneLane(base);
  const at = (key: string) => arrayOf(seq[key])[voice];
  const lo = u32(at("lo"));
  const hi = u32(at("hi"));
  if (lo !== null && hi !== null) [lane.lo, lane.hi] = [lo, hi];
  const alo = u32(at("alo"));
  const ahi = u32(at("ahi"));
  if (alo !== null && ahi !== null) [lane.alo, lane.ahi] = [(alo & lane.lo) >>> 0, (ahi & lane.hi) >>> 0];
  const length = at("length");
  if (finite(length)) lane.length = clamp(Math.round(length), 1, MAX_STEPS);
  const rate = at("rate");
  if (finite(rate)) lane.rate = clamp(Math.round(rate), 0, 5);
  const vel = parseVelocities(at("vel"), MAX_STEPS);
  if (vel) lane.vel = vel;
  const fill = at("fill");
  const facc = at("facc");
  if (finite(fill)) lane.fill = fill & 0xffff;
  if (finite(facc)) lane.facc = facc & lane.fill & 0xffff;
  const fvel = parseVelocities(at("fvel"), FILL_STEPS);
  if (fvel) lane.fvel = fvel;
  lane.detail = readDetails(at, "", MAX_STEPS, lane.detail);
  lane.fdetail = readDetails(at, "f", FILL_STEPS, lane.fdetail);
  const fade = at("fade");
  if (finite(fade)) lane.fade = clamp(Math.round(fade), MIN_FADE, MAX_FADE);
  return lane;
}

// The revision a pattern answer carries, or null.
export function readRevision(seq: unknown): number | null {
  if (!isRecord(seq)) return null;
  const rev = seq.rev;
  return finite(rev) && rev >= 0 && Number.isInteger(rev) ? rev : null;
}

export function defaultSequence(): Sequence {
  return {
    lanes: Array.from({ length: LANES }, defaultLane),
    seed: 0,
    mutes: 0,
    solos: 0,
    bpm: 120,
    swing: 0.5,
    accent: 0.5,
    enabled: true,
    playing: false,
    every: 0,
  };
}

export function readSequence(value: unknown, base: Sequence): Sequence {
  if (!isRecord(value)) return base;
  const number = (key: string, fallback: number) => (finite(value[key]) ? (value[key] as number) : fallback);
  const flag = (key: string, fallback: boolean) => (typeof value[key] === "boolean" ? (value[key] as boolean) : fallback);
  return {
    lanes: base.lanes.map((lane, voice) => readLane(value, voice, lane)),
    seed: u32(value.seed) ?? base.seed,
    mutes: number("mutes", base.mutes) & 0xffff,
    solos: number("solos", base.solos) & 0xffff,
    bpm: clamp(number("bpm", base.bpm), 30, 300),
    swing: clamp(number("swing", base.swing), 0.5, 0.75),
    accent: clamp(number("accent", base.accent), 0, 1),
    enabled: flag("enabled", base.enabled),
    playing: flag("playing", base.playing),
    every: number("every", base.every),
  };
}

// ------------------------------------------------------------ MIDI import

export interface ImportedPattern {
  lanes: Lane[];
  bpm: number | null;
}

// The pattern of a MIDI import reply: per lane a text of 64 step marks ("0"
// off, "1" on, "2" accented) and a velocity text, one length for all lanes,
// read at sixteenth steps. Fill bars are kept from `current`.
export function readImportedPattern(seq: unknown, current: Lane[]): ImportedPattern | null {
  if (!isRecord(seq) || !Array.isArray(seq.lanes) || seq.lanes.length !== LANES) return null;
  const vels = Array.isArray(seq.vels) ? seq.vels : [];
  const length = finite(seq.length) ? clamp(Math.round(seq.length), 1, MAX_STEPS) : 16;
  const lanes: Lane[] = [];
  for (let voice = 0; voice < LANES; ++voice) {
    const marks = seq.lanes[voice];
    if (typeof marks !== "string" || !/^[0-2]*$/.test(marks)) return null;
    const lane = cloneLane(current[voice]);
    lane.lo = lane.hi = lane.alo = lane.ahi = 0;
    lane.length = length;
    lane.rate = 3;
    for (let step = 0; step < Math.min(marks.length, MAX_STEPS); ++step) {
      if (marks[step] !== "0") setStep(lane, step, true);
      if (marks[step] === "2") setAccent(lane, step, true);
    }
    lane.vel = parseVelocities(vels[voice], MAX_STEPS) ?? new Uint8Array(MAX_STEPS).fill(DEFAULT_VELOCITY);
    lanes.push(lane);
  }
  return { lanes, bpm: finite(seq.bpm) ? clamp(seq.bpm, 30, 300) : null };
}

// ------------------------------------------------------------ undo

export interface LaneChange {
  voice: number;
  before: Lane;
  after: Lane;
}

// Takes a change back (`before`) or again (`after`) on the lane as it is:
// only the parts the change touched, and of those only the parts nobody
// changed since, so an edit made elsewhere meanwhile stays.
export function applyLaneChange(lane: Lane, change: LaneChange, which: "before" | "after"): void {
  const left = which === "before" ? change.after : change.before;
  copyParts(lane, change[which], partsWithout(touchedParts(change.before, change.after), touchedParts(lane, left)));
}

// A new seed, and the one before it.
export interface SeedChange {
  before: number;
  after: number;
}

// Takes a seed change back or again, unless the seed moved since.
export function applySeedChange(seed: number, change: SeedChange, which: "before" | "after"): number {
  const left = which === "before" ? change.after : change.before;
  return seed === left ? change[which] : seed;
}

// One undoable edit: the lanes it changed and the seed, if it changed that,
// and the pattern of the bank whose lanes they were (when the edit said).
export interface PatternChange {
  lanes: LaneChange[];
  seed: SeedChange | null;
  pattern?: number;
}

// What undo and redo take back and again: a pattern edit or an edit of the
// bank or the song.
export type HistoryEntry = PatternChange | BankChange;

export function isBankChange(entry: HistoryEntry): entry is BankChange {
  return "what" in entry;
}

const HISTORY_LIMIT = 200;

// Edits in the order made: pattern edits, each one a group of lane changes
// (and perhaps a seed change) that undo and redo together, and edits of the
// bank and the song.
export class History {
  private readonly done: HistoryEntry[] = [];
  private readonly undone: HistoryEntry[] = [];

  record(changes: LaneChange[], seed: SeedChange | null = null, pattern?: number): void {
    const lanes = changes.filter((change) => !sameLane(change.before, change.after));
    const seedChange = seed && seed.before !== seed.after ? seed : null;
    if (lanes.length === 0 && !seedChange) return;
    this.push(pattern === undefined ? { lanes, seed: seedChange } : { lanes, seed: seedChange, pattern });
  }

  recordBank(change: BankChange): void {
    if (!noChange(change)) this.push(change);
  }

  private push(entry: HistoryEntry): void {
    this.done.push(entry);
    if (this.done.length > HISTORY_LIMIT) this.done.shift();
    this.undone.length = 0;
  }

  undo(): HistoryEntry | null {
    const group = this.done.pop();
    if (!group) return null;
    this.undone.push(group);
    return group;
  }

  redo(): HistoryEntry | null {
    const group = this.undone.pop();
    if (!group) return null;
    this.done.push(group);
    return group;
  }

  // The last undo (or redo) could not be carried out: its entry goes back
  // where it was, to be tried again.
  failed(which: "undo" | "redo"): void {
    const [from, to] = which === "undo" ? [this.undone, this.done] : [this.done, this.undone];
    const entry = from.pop();
    if (entry) to.push(entry);
  }

  get canUndo(): boolean {
    return this.done.length > 0;
  }

  get canRedo(): boolean {
    return this.undone.length > 0;
  }

  clear(): void {
    this.done.length = 0;
    this.undone.length = 0;
  }
}
