// Ticks from the program, applied once per animation frame: several ticks
// in one frame add up (hits and peaks gather, the newest positions and
// values win), and a tick that cannot be read or applied is skipped. Frames
// may be spaced out: an animation frame that comes sooner than the shortest
// time between frames is passed over, and what came meanwhile waits for the
// next one.

import { finite, isRecord } from "../lib/dom";
import { readRevision } from "../model/pattern";
import { LANES } from "../model/voices";

export interface PendingTick {
  pos: number[] | null;
  playing: boolean | null;
  fill: number | null;
  fpos: number | null;
  host: boolean | null;
  sync: string | null; // what gives the tempo: "internal", "host", "jack", "clock", "link"
  peers: number | null; // a Link session's peers
  bpm: number | null;
  peak: number;
  hits: number;
  params: Map<string, number>;
  kit: unknown;
  upd: string | null;
  rev: number | null; // the pattern's revision, when it moved
  learn: unknown; // MIDI learn's armed target and mappings, when they changed
  pattern: number | null; // the pattern of the bank that plays
  queued: number | null; // the pattern waiting to take over, -1 for none
  entry: number | null; // the song's entry that plays, -1 when the song does not
}

// A whole number from `low` up.
function whole(value: unknown, low: number): value is number {
  return finite(value) && Number.isInteger(value) && value >= low;
}

function emptyTick(): PendingTick {
  return { pos: null, playing: null, fill: null, fpos: null, host: null, sync: null, peers: null, bpm: null, peak: 0, hits: 0, params: new Map(), kit: undefined, upd: null, rev: null, learn: undefined, pattern: null, queued: null, entry: null };
}

export class TickFrames {
  private pending: PendingTick | null = null;
  private frameRequested = false;
  private lastFrame = -Infinity;

  constructor(
    // Applies the ticks of a frame.
    private readonly apply: (tick: PendingTick, now: number) => void,
    // Moves what animates by itself; true while anything still moves.
    private readonly animate: (now: number) => boolean,
    // The shortest time between two frames, in ms.
    private readonly minFrameMs = 0,
  ) {}

  take(payload: unknown): void {
    if (!isRecord(payload)) return;
    try {
      const t = (this.pending ??= emptyTick());
      const pos = payload.pos;
      if (Array.isArray(pos) && pos.length === LANES && pos.every((p) => finite(p))) t.pos = pos as number[];
      if (typeof payload.playing === "boolean") t.playing = payload.playing;
      if (finite(payload.fill)) t.fill = payload.fill;
      if (finite(payload.fpos)) t.fpos = payload.fpos;
      if (typeof payload.host === "boolean") t.host = payload.host;
      if (typeof payload.sync === "string") {
        t.sync = payload.sync;
        t.peers = finite(payload.peers) ? payload.peers : null;
      }
      if (finite(payload.bpm)) t.bpm = payload.bpm;
      if (finite(payload.peak) && payload.peak > t.peak) t.peak = payload.peak;
      if (finite(payload.hits)) t.hits |= payload.hits & 0xffff;
      if (isRecord(payload.params)) for (const [id, value] of Object.entries(payload.params)) if (finite(value)) t.params.set(id, value);
      if (isRecord(payload.kit)) t.kit = payload.kit;
      if (typeof payload.upd === "string") t.upd = payload.upd;
      if (isRecord(payload.learn)) t.learn = payload.learn;
      if (whole(payload.pattern, 0)) t.pattern = payload.pattern;
      if (whole(payload.queued, -1)) t.queued = payload.queued;
      if (whole(payload.entry, -1)) t.entry = payload.entry;
      const rev = readRevision(payload);
      if (rev !== null) t.rev = Math.max(t.rev ?? rev, rev);
    } catch {
      return;
    }
    this.request();
  }

  request(): void {
    if (this.frameRequested) return;
    this.frameRequested = true;
    requestAnimationFrame((now) => this.frame(now));
  }

  private frame(now: number): void {
    this.frameRequested = false;
    if (now - this.lastFrame < this.minFrameMs) {
      this.request();
      return;
    }
    this.lastFrame = now;
    const t = this.pending;
    this.pending = null;
    if (t) {
      const started = performance.now();
      try {
        this.apply(t, now);
      } catch {
        // A tick that cannot be applied is skipped; the next one carries on.
      }
      const times = (window as { __korvoTickTimes?: number[] }).__korvoTickTimes;
      if (times) times.push(performance.now() - started);
    }
    if (this.animate(now)) this.request();
  }
}
