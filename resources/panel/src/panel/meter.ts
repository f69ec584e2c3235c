// The output level meter: a bar on a decibel scale that falls back smoothly,
// and a peak mark that holds for a moment. Drawn with transforms only: the
// coloured scale lies still and a cover shrinks from the right.

import { h, setAttr } from "../lib/dom";

const FLOOR_DB = -48;
const TOP_DB = 3;
const HOLD_MS = 1200;
const FALL_DB_PER_SECOND = 30;

function fraction(db: number): number {
  return Math.min(1, Math.max(0, (db - FLOOR_DB) / (TOP_DB - FLOOR_DB)));
}

export class Meter {
  readonly el: HTMLDivElement;
  private readonly bar: HTMLDivElement;
  private readonly hold: HTMLDivElement;
  private levelDb = FLOOR_DB;
  private holdDb = FLOOR_DB;
  private holdUntil = 0;
  private last = 0;
  private shown = { bar: -1, hold: -1 };

  constructor() {
    this.bar = h("div", { class: "meter-bar" });
    this.hold = h("div", { class: "meter-hold" });
    const scale = h("div", { class: "meter-scale", "aria-hidden": "true" });
    for (const db of [-36, -24, -12, -6, 0]) {
      const mark = h("span", { text: String(db) });
      mark.style.left = `${(fraction(db) * 100).toFixed(2)}%`;
      scale.append(mark);
    }
    this.el = h(
      "div",
      { class: "meter", role: "meter", "aria-label": "Output level", "aria-valuemin": FLOOR_DB, "aria-valuemax": TOP_DB, "aria-valuenow": FLOOR_DB, "aria-valuetext": "silent" },
      h("div", { class: "meter-track" }, this.bar, this.hold),
      scale,
    );
  }

  // A peak from a tick (linear, 1 is full scale).
  peak(linear: number, now: number): void {
    if (!(linear > 0)) return;
    const db = 20 * Math.log10(linear);
    if (db > this.levelDb) this.levelDb = db;
    if (db >= this.holdDb || now > this.holdUntil) {
      this.holdDb = db;
      this.holdUntil = now + HOLD_MS;
    }
  }

  // Moves the bar; true while it still has somewhere to go.
  frame(now: number): boolean {
    const dt = this.last ? Math.min(0.1, (now - this.last) / 1000) : 0;
    this.last = now;
    this.levelDb = Math.max(FLOOR_DB, this.levelDb - FALL_DB_PER_SECOND * dt);
    if (now > this.holdUntil) this.holdDb = Math.max(FLOOR_DB, this.holdDb - FALL_DB_PER_SECOND * 2 * dt);
    const bar = Math.round(fraction(this.levelDb) * 1000) / 1000;
    const hold = Math.round(fraction(this.holdDb) * 1000) / 1000;
    if (bar !== this.shown.bar) {
      this.bar.style.transform = `scaleX(${(1 - bar).toFixed(3)})`;
      this.shown.bar = bar;
      setAttr(this.el, "aria-valuenow", this.levelDb.toFixed(0));
      setAttr(this.el, "aria-valuetext", this.levelDb <= FLOOR_DB ? "silent" : `${this.levelDb.toFixed(0)} dB`);
    }
    if (hold !== this.shown.hold) {
      this.hold.style.transform = `translateX(${(hold * 100).toFixed(1)}cqw)`;
      this.hold.classList.toggle("over", this.holdDb > -0.5);
      this.shown.hold = hold;
    }
    const moving = this.levelDb > FLOOR_DB || this.holdDb > FLOOR_DB;
    if (!moving) this.last = 0;
    return moving;
  }
}
