// The sequencer pattern as the panel edits it: sixteen lanes of up to 64
// steps (masks as two unsigned 32-bit halves, as the program sends them),
// accents, velocities and the one-bar fill lanes; reading it from the state
// and writing one lane back as the arguments of "seqLane".

import { clamp, finite, isRecord } from "../lib/dom";
import type { StepsArguments, WholeLaneArguments } from "../nativeCalls";
import { FILL_STEPS, LANES, MAX_STEPS } from "./voices";

export const DEFAULT_VELOCITY = 110;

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
}

export interface Sequence {
  lanes: Lane[];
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
  };
}

export function cloneLane(lane: Lane): Lane {
  return { ...lane, vel: lane.vel.slice(), fvel: lane.fvel.slice() };
}

export function sameLane(a: Lane, b: Lane): boolean {
  if (a.lo !== b.lo || a.hi !== b.hi || a.alo !== b.alo || a.ahi !== b.ahi) return false;
  if (a.length !== b.length || a.rate !== b.rate || a.fill !== b.fill || a.facc !== b.facc) return false;
  for (let i = 0; i < MAX_STEPS; ++i) if (a.vel[i] !== b.vel[i]) return false;
  for (let i = 0; i < FILL_STEPS; ++i) if (a.fvel[i] !== b.fvel[i]) return false;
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
// fill bar, the length and the rate.
export interface Touched {
  lo: number;
  hi: number;
  fill: number;
  length: boolean;
  rate: boolean;
}

// The parts in which two lanes differ.
export function touchedParts(a: Lane, b: Lane): Touched {
  let lo = (a.lo ^ b.lo) | (a.alo ^ b.alo);
  let hi = (a.hi ^ b.hi) | (a.ahi ^ b.ahi);
  for (let step = 0; step < MAX_STEPS; ++step)
    if (a.vel[step] !== b.vel[step]) {
      if (step < 32) lo |= 1 << step;
      else hi |= 1 << (step - 32);
    }
  let fill = (a.fill ^ b.fill) | (a.facc ^ b.facc);
  for (let step = 0; step < FILL_STEPS; ++step) if (a.fvel[step] !== b.fvel[step]) fill |= 1 << step;
  return { lo: lo >>> 0, hi: hi >>> 0, fill: fill & 0xffff, length: a.length !== b.length, rate: a.rate !== b.rate };
}

// The parts of `t` that `other` does not have.
export function partsWithout(t: Touched, other: Touched): Touched {
  return {
    lo: (t.lo & ~other.lo) >>> 0,
    hi: (t.hi & ~other.hi) >>> 0,
    fill: t.fill & ~other.fill & 0xffff,
    length: t.length && !other.length,
    rate: t.rate && !other.rate,
  };
}

export function noParts(t: Touched): boolean {
  return t.lo === 0 && t.hi === 0 && t.fill === 0 && !t.length && !t.rate;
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
}

// The arguments of "seqSteps": the lane with the parts an edit touched.
export function stepsArguments(voice: number, lane: Lane, t: Touched): StepsArguments {
  return [...laneArguments(voice, lane), t.lo, t.hi, t.fill, (t.length ? 1 : 0) | (t.rate ? 2 : 0)];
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

const HISTORY_LIMIT = 200;

// Pattern edits, each one a group of lane changes that undo and redo
// together.
export class History {
  private readonly done: LaneChange[][] = [];
  private readonly undone: LaneChange[][] = [];

  record(changes: LaneChange[]): void {
    const real = changes.filter((change) => !sameLane(change.before, change.after));
    if (real.length === 0) return;
    this.done.push(real);
    if (this.done.length > HISTORY_LIMIT) this.done.shift();
    this.undone.length = 0;
  }

  undo(): LaneChange[] | null {
    const group = this.done.pop();
    if (!group) return null;
    this.undone.push(group);
    return group;
  }

  redo(): LaneChange[] | null {
    const group = this.undone.pop();
    if (!group) return null;
    this.done.push(group);
    return group;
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
