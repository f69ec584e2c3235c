// The pattern as rings: one ring per lane, the bass drum outermost, each cut
// into as many steps as its lane has, so lanes of different lengths show
// their own cycles. A hand sweeps round at the selected lane's playing step;
// every ring lights the step it plays. Steps with details carry small marks
// on a layer of their own: a dot for a chance, a dash for a condition, an
// edge for a move early or late, a dot for each hit of a repeated step.
//
// A click toggles a step, a modifier click its accent. The rings are one
// stop for Tab: Left and Right go round a ring, Up and Down go out and in,
// Enter toggles, Shift+Enter accents, + and - change the velocity.

import { Choice, Toggle } from "../controls/choice";
import { hideBubble, showBubble } from "../controls/bubble";
import { Readout } from "../controls/readout";
import { h, hasModifier, setAttr, setText, toggleClass } from "../lib/dom";
import { accentOn, DEFAULT_DETAIL, setAccent, setStep, setVelocity, stepDetail, stepOn, velocity } from "../model/pattern";
import { LANES, MAX_STEPS, RATE_NAMES, RATES, VOICES } from "../model/voices";
import { Edit } from "./edit";
import type { PanelHost } from "./host";
import { learnable } from "./learn";
import { detailBrief, detailWords } from "./stepDetails";

const SVG = "http://www.w3.org/2000/svg";
const SIZE = 560;
const C = SIZE / 2;
const OUTER = 272;
const INNER = 70;
const RING = (OUTER - INNER) / LANES;
const GAP = 20; // degrees left open at the top for the lane names
const SPAN = 360 - GAP;

// The kinds of detail marks, each one path per ring.
const MARKS = ["m-chance", "m-cond", "m-timing", "m-rep"] as const;

interface Ring {
  g: SVGGElement;
  marks: SVGPathElement[]; // one per kind, in MARKS order
  label: SVGTextElement;
  steps: SVGPathElement[];
  shapes: string[]; // each step's outline
  playing: SVGPathElement; // the lit step, on the layer above
  length: number;
  lit: number;
}

function svg<K extends keyof SVGElementTagNameMap>(tag: K, attributes: Record<string, string | number> = {}): SVGElementTagNameMap[K] {
  const element = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, String(value));
  return element;
}

function point(radius: number, degrees: number): string {
  const a = (degrees * Math.PI) / 180;
  return `${(C + radius * Math.sin(a)).toFixed(2)} ${(C - radius * Math.cos(a)).toFixed(2)}`;
}

// A ring's sector from angle a0 to a1 (clockwise from the top).
function sector(outer: number, inner: number, a0: number, a1: number): string {
  const large = a1 - a0 > 180 ? 1 : 0;
  return `M${point(outer, a0)}A${outer} ${outer} 0 ${large} 1 ${point(outer, a1)}L${point(inner, a1)}A${inner} ${inner} 0 ${large} 0 ${point(inner, a0)}Z`;
}

// A dot of radius r.
function dot(radius: number, degrees: number, r: number): string {
  const [x, y] = point(radius, degrees).split(" ").map(Number);
  return `M${(x - r).toFixed(2)} ${y.toFixed(2)}a${r} ${r} 0 1 0 ${2 * r} 0a${r} ${r} 0 1 0 ${-2 * r} 0Z`;
}

// The middle of step `step` of a ring of `length` steps, in degrees.
function stepAngle(step: number, length: number): number {
  return GAP / 2 + ((step + 0.5) * SPAN) / length;
}

export class Radar {
  readonly el: HTMLElement;
  readonly lanePanel: HTMLElement;
  private readonly svg: SVGSVGElement;
  // The lit steps, drawn on a layer of their own over the rings, so that the
  // rings are not painted again as the pattern plays.
  private readonly lights: SVGSVGElement;
  private readonly rings: Ring[] = [];
  private readonly hand: HTMLDivElement;
  private readonly centreCode: SVGTextElement;
  private readonly centreStep: SVGTextElement;
  private readonly positions = new Int32Array(LANES).fill(-1);
  private handTurn = -1; // the hand's angle, growing without bound so it never turns back; -1 before it is placed
  private focus = { voice: 0, step: 0 };
  // Lane controls of the selected lane.
  private readonly laneName: HTMLSpanElement;
  private readonly mute: Toggle;
  private readonly solo: Toggle;
  private readonly length: Readout;
  private readonly rate: Choice;
  private lengthEdit: Edit | null = null;

  constructor(private readonly host: PanelHost) {
    this.svg = svg("svg", { class: "rings", viewBox: `0 0 ${SIZE} ${SIZE}`, role: "group", "aria-label": "Pattern rings" });
    const grid = svg("g", { class: "ring-grid", "aria-hidden": "true" });
    for (let beat = 0; beat < 4; ++beat) {
      const a = GAP / 2 + (beat * SPAN) / 4;
      grid.append(svg("path", { d: `M${point(INNER - 6, a)}L${point(OUTER + 6, a)}` }));
    }
    grid.append(svg("circle", { cx: C, cy: C, r: INNER - 8, class: "ring-hub" }));
    this.svg.append(grid);
    this.lights = svg("svg", { class: "ring-lights", viewBox: `0 0 ${SIZE} ${SIZE}`, "aria-hidden": "true" });
    const marks = svg("g", { class: "ring-marks", "aria-hidden": "true" });
    for (const voice of VOICES) {
      const g = svg("g", { class: `ring fam-${voice.family}` });
      const mid = OUTER - (voice.index + 0.5) * RING;
      const label = svg("text", { class: "ring-label", x: C, y: (C - mid + 3).toFixed(1), "text-anchor": "middle", "aria-hidden": "true" });
      label.textContent = voice.code;
      label.addEventListener("click", () => host.selectVoice(voice.index));
      g.append(label);
      this.svg.append(g);
      const playing = svg("path", { class: `rplay fam-${voice.family}` });
      this.lights.append(playing);
      const ringMarks = MARKS.map((kind) => svg("path", { class: `rmark ${kind}` }));
      marks.append(...ringMarks);
      this.rings.push({ g, marks: ringMarks, label, steps: [], shapes: [], playing, length: 0, lit: -1 });
    }
    this.svg.append(marks);
    // The hand is a layer of its own over the rings: where the browser
    // composites, turning it repaints nothing underneath. Painted in
    // software it steps from one step to the next (see interfaces.css).
    const from = INNER - 10;
    const to = OUTER + 6;
    this.hand = h("div", { class: "hand", "aria-hidden": "true" }, h("span", { class: "hand-tip" }));
    this.hand.style.top = `${(((C - to) / SIZE) * 100).toFixed(3)}%`;
    this.hand.style.height = `${(((to - from) / SIZE) * 100).toFixed(3)}%`;
    this.hand.style.transformOrigin = `50% ${((to / (to - from)) * 100).toFixed(3)}%`;
    this.centreCode = svg("text", { class: "centre-code", x: C, y: C - 2, "text-anchor": "middle", "aria-hidden": "true" });
    this.centreStep = svg("text", { class: "centre-step", x: C, y: C + 20, "text-anchor": "middle", "aria-hidden": "true" });
    this.svg.append(this.centreCode, this.centreStep);

    this.svg.addEventListener("pointerdown", (e) => this.press(e));
    this.svg.addEventListener("keydown", (e) => this.key(e));
    this.svg.addEventListener("contextmenu", (e) => {
      if ((e.target as Element).closest(".rstep")) e.preventDefault();
    });
    this.svg.addEventListener("pointerover", (e) => this.describe(e.target as Element));
    this.svg.addEventListener("pointerout", () => hideBubble());
    this.svg.addEventListener("focusin", (e) => {
      if ((e.target as Element).matches?.(":focus-visible")) this.describe(e.target as Element);
    });
    this.svg.addEventListener("focusout", () => hideBubble());
    this.el = h("section", { class: "radar", "aria-label": "Pattern rings" }, h("div", { class: "radar-face" }, this.svg, this.lights, this.hand));

    // The selected lane: its name, mute and solo, length and rate.
    const previous = h("button", { type: "button", class: "kit-step", "aria-label": "Previous lane", text: "◀" });
    const next = h("button", { type: "button", class: "kit-step", "aria-label": "Next lane", text: "▶" });
    previous.addEventListener("click", () => host.selectVoice((host.view.voice + LANES - 1) % LANES));
    next.addEventListener("click", () => host.selectVoice((host.view.voice + 1) % LANES));
    this.laneName = h("span", { class: "radar-lane-name" });
    this.mute = new Toggle("Mute the lane", "Mute", (on) => host.setMuted(host.view.voice, on), "mute");
    this.solo = new Toggle("Solo the lane", "Solo", (on) => host.setSoloed(host.view.voice, on), "solo");
    this.length = new Readout({
      label: "Lane length",
      caption: "Length",
      min: 1,
      max: MAX_STEPS,
      step: 1,
      pixelsPerStep: 5,
      format: (n) => String(n),
      onChange: (n) => {
        this.lengthEdit ??= new Edit(host);
        this.lengthEdit.lane(host.view.voice).length = n;
        host.laneEdited(host.view.voice);
      },
      onEnd: () => {
        this.lengthEdit?.finish();
        this.lengthEdit = null;
      },
    });
    this.rate = new Choice({
      label: "Lane rate",
      caption: "Rate",
      options: RATES,
      onChange: (index) => {
        const edit = new Edit(host);
        edit.lane(host.view.voice).rate = index;
        host.laneEdited(host.view.voice);
        edit.finish();
      },
    });
    this.lanePanel = h(
      "section",
      { class: "radar-lane", "aria-label": "Selected lane" },
      h("div", { class: "radar-lane-head" }, previous, this.laneName, next),
      h("div", { class: "radar-lane-controls" }, this.mute.el, this.solo.el, this.length.el, this.rate.el),
    );
    this.renderAll();
  }

  // ------------------------------------------------------------ drawing

  private build(voice: number, length: number): void {
    const ring = this.rings[voice];
    const v = VOICES[voice];
    const outer = OUTER - voice * RING - 0.6;
    const inner = outer - RING + 1.8;
    const span = SPAN / length;
    const pad = Math.min(1.2, span * 0.14);
    for (const step of ring.steps) step.remove();
    ring.steps = [];
    ring.shapes = [];
    for (let i = 0; i < length; ++i) {
      const a0 = GAP / 2 + i * span + pad / 2;
      const shape = sector(outer, inner, a0, a0 + span - pad);
      ring.shapes.push(shape);
      const path = svg("path", {
        class: i % 4 === 0 && length % 4 === 0 ? "rstep beat" : "rstep",
        d: shape,
        role: "button",
        tabindex: -1,
        "aria-label": `${v.name} step ${i + 1}`,
        "aria-pressed": "false",
      });
      path.dataset.voice = String(voice);
      path.dataset.i = String(i);
      ring.steps.push(path);
    }
    ring.g.append(...ring.steps);
    ring.length = length;
    ring.lit = -1;
  }

  renderLane(voice: number): void {
    const ring = this.rings[voice];
    const lane = this.host.seq.lanes[voice];
    if (ring.length !== lane.length) this.build(voice, lane.length);
    for (let i = 0; i < ring.length; ++i) {
      const el = ring.steps[i];
      const on = stepOn(lane, i);
      const acc = accentOn(lane, i);
      toggleClass(el, "on", on);
      toggleClass(el, "acc", acc);
      setAttr(el, "aria-pressed", String(on));
      const words = detailWords(stepDetail(lane, i));
      setAttr(el, "aria-description", (on ? `${acc ? "accent, " : ""}velocity ${velocity(lane, i)}` : "off") + (words ? `; ${words}` : ""));
      el.style.setProperty("--v", (velocity(lane, i) / 127).toFixed(3));
    }
    this.renderMarks(voice);
    this.light(voice, true);
    if (voice === this.host.view.voice) this.renderLanePanel();
    this.settleFocus();
  }

  // The marks of the ring's steps with details, one path per kind.
  private renderMarks(voice: number): void {
    const ring = this.rings[voice];
    const lane = this.host.seq.lanes[voice];
    const outer = OUTER - voice * RING - 0.6;
    const inner = outer - RING + 1.8;
    const span = SPAN / ring.length;
    const shapes = MARKS.map(() => "");
    const nudge = (radius: number, pixels: number) => (pixels / radius) * (180 / Math.PI);
    for (let i = 0; i < ring.length; ++i) {
      const d = stepDetail(lane, i);
      const a0 = GAP / 2 + i * span;
      const top = outer - 2.6;
      // A band across the ring from a to b (degrees), between two radii.
      const band = (r0: number, r1: number, a: number, b: number) => `M${point(r1, a)}L${point(r1, b)}L${point(r0, b)}L${point(r0, a)}Z`;
      if (d.chance !== DEFAULT_DETAIL.chance) shapes[0] += dot(top, a0 + span * 0.22, 1.7);
      if (d.condition !== DEFAULT_DETAIL.condition) {
        const at = a0 + span * 0.5;
        const half = nudge(top, 2.4);
        shapes[1] += band(top - 1, top + 1, at - half, at + half);
      }
      if (d.timing !== 0) {
        const edge = d.timing < 0 ? a0 + nudge(inner, 1.2) : a0 + span - nudge(inner, 3.2);
        shapes[2] += band(inner + 1, outer - 1.5, edge, edge + nudge(inner, 2));
      }
      // Repeats: a dot for each hit along the inner edge.
      for (let hit = 0; d.repeats > 1 && hit < d.repeats; ++hit) shapes[3] += dot(inner + 2.2, a0 + span * (0.5 + (hit - (d.repeats - 1) / 2) * 0.12), 1.1);
    }
    ring.marks.forEach((path, k) => {
      if (path.getAttribute("d") !== shapes[k]) path.setAttribute("d", shapes[k]);
    });
  }

  renderAll(): void {
    for (let voice = 0; voice < LANES; ++voice) this.renderLane(voice);
    this.renderMutes();
    this.select(this.host.view.voice);
  }

  renderMutes(): void {
    const { mutes, solos } = this.host.seq;
    for (let voice = 0; voice < LANES; ++voice) {
      toggleClass(this.rings[voice].g, "muted", ((mutes >>> voice) & 1) === 1);
      toggleClass(this.rings[voice].g, "silent", solos !== 0 && ((solos >>> voice) & 1) === 0);
    }
    this.renderLanePanel();
  }

  select(voice: number): void {
    this.rings.forEach((ring, i) => toggleClass(ring.g, "selected", i === voice));
    toggleClass(this.hand, "shown", false);
    this.handTurn = -1; // the next position is a jump, not a sweep
    this.renderLanePanel();
    this.moveHand();
  }

  private renderLanePanel(): void {
    const voice = this.host.view.voice;
    const v = VOICES[voice];
    const lane = this.host.seq.lanes[voice];
    setText(this.laneName, v.name);
    this.lanePanel.className = `radar-lane fam-${v.family}`;
    this.mute.setOn(((this.host.seq.mutes >>> voice) & 1) === 1);
    this.solo.setOn(((this.host.seq.solos >>> voice) & 1) === 1);
    // The lane's switches are learned as the selected lane's.
    learnable(this.mute.el, `mute_${v.id}`, `Mute ${v.name}`);
    learnable(this.solo.el, `solo_${v.id}`, `Solo ${v.name}`);
    setAttr(this.length.el, "aria-label", `${v.name} length`);
    setAttr(this.rate.select, "aria-label", `${v.name} rate`);
    this.length.setValue(lane.length);
    this.rate.setIndex(lane.rate);
    setAttr(this.rate.select, "title", `Step length: ${RATE_NAMES[lane.rate]}`);
    setText(this.centreCode, v.code);
  }

  // ------------------------------------------------------------ play positions

  setPositions(pos: ArrayLike<number>): void {
    for (let voice = 0; voice < LANES; ++voice) {
      if (this.positions[voice] === pos[voice]) continue;
      this.positions[voice] = pos[voice];
      this.light(voice);
      if (voice === this.host.view.voice) this.moveHand();
    }
  }

  private light(voice: number, force = false): void {
    const ring = this.rings[voice];
    const p = this.positions[voice];
    const lit = p >= 0 && p < ring.length ? p : -1;
    if (lit === ring.lit && !force) return;
    ring.lit = lit;
    toggleClass(ring.playing, "lit", lit >= 0);
    if (lit < 0) return;
    ring.playing.setAttribute("d", ring.shapes[lit]);
    toggleClass(ring.playing, "on", stepOn(this.host.seq.lanes[voice], lit));
  }

  private moveHand(): void {
    const voice = this.host.view.voice;
    const p = this.positions[voice];
    const length = this.rings[voice].length;
    const shown = p >= 0 && p < length;
    toggleClass(this.hand, "shown", shown);
    setText(this.centreStep, shown ? `${p + 1} / ${length}` : `${length} steps`);
    if (!shown) return;
    const angle = stepAngle(p, length);
    const turns = Math.floor(Math.max(0, this.handTurn) / 360);
    let next = turns * 360 + angle;
    if (next < this.handTurn - 1) next += 360;
    // A new lane or a jump of more than half a turn is a restart, not a sweep.
    const jump = this.handTurn < 0 || next - this.handTurn > 180;
    this.handTurn = next;
    toggleClass(this.hand, "jump", jump);
    this.hand.style.transform = `rotate(${next.toFixed(2)}deg)`;
  }

  flash(voice: number, on: boolean): void {
    toggleClass(this.rings[voice].label, "hit", on);
  }

  // ------------------------------------------------------------ editing

  private stepOf(target: Element | null): { voice: number; step: number; el: SVGPathElement } | null {
    const el = target?.closest?.(".rstep") as SVGPathElement | null;
    if (!el) return null;
    return { voice: Number(el.dataset.voice), step: Number(el.dataset.i), el };
  }

  private describe(target: Element): void {
    const hit = this.stepOf(target);
    if (!hit) return;
    const lane = this.host.seq.lanes[hit.voice];
    const details = detailBrief(stepDetail(lane, hit.step));
    const text = stepOn(lane, hit.step)
      ? `${VOICES[hit.voice].code} ${hit.step + 1} · ${velocity(lane, hit.step)}${accentOn(lane, hit.step) ? " · accent" : ""}${details}`
      : `${VOICES[hit.voice].code} ${hit.step + 1}${details}`;
    showBubble(hit.el, text);
  }

  private edit(voice: number, change: (edit: Edit) => void): void {
    const edit = new Edit(this.host);
    change(edit);
    this.host.laneEdited(voice);
    edit.finish();
  }

  private press(event: PointerEvent): void {
    if (event.button !== 0) return;
    const hit = this.stepOf(event.target as Element);
    if (!hit) return;
    event.preventDefault();
    this.moveFocus(hit.voice, hit.step, true);
    this.host.selectVoice(hit.voice);
    const lane = this.host.seq.lanes[hit.voice];
    if (hasModifier(event)) this.edit(hit.voice, (e) => setAccent(e.lane(hit.voice), hit.step, !accentOn(lane, hit.step)));
    else this.edit(hit.voice, (e) => setStep(e.lane(hit.voice), hit.step, !stepOn(lane, hit.step)));
    this.describe(this.rings[hit.voice].steps[hit.step]);
  }

  private moveFocus(voice: number, step: number, focus: boolean): void {
    const old = this.rings[this.focus.voice].steps[this.focus.step];
    if (old) old.tabIndex = -1;
    this.focus = { voice, step };
    const el = this.rings[voice].steps[step];
    el.tabIndex = 0;
    if (focus) el.focus({ preventScroll: true });
  }

  // Keeps the rings' one tab stop on a step that exists.
  private settleFocus(): void {
    const { voice, step } = this.focus;
    const ring = this.rings[voice];
    if (!ring.steps.length) return;
    this.moveFocus(voice, Math.min(step, ring.length - 1), false);
  }

  private key(event: KeyboardEvent): void {
    const hit = this.stepOf(event.target as Element);
    if (!hit) return;
    const { voice, step } = hit;
    const length = this.rings[voice].length;
    if ((event.key === "ArrowLeft" || event.key === "ArrowRight") && !hasModifier(event)) {
      event.preventDefault();
      this.moveFocus(voice, (step + (event.key === "ArrowRight" ? 1 : length - 1)) % length, true);
      return;
    }
    if ((event.key === "ArrowUp" || event.key === "ArrowDown") && !hasModifier(event)) {
      event.preventDefault();
      // Up goes outwards; the step nearest the same angle on the next ring.
      const to = (voice + (event.key === "ArrowUp" ? LANES - 1 : 1)) % LANES;
      const toLength = this.rings[to].length;
      const near = Math.min(toLength - 1, Math.floor(((step + 0.5) / length) * toLength));
      this.moveFocus(to, near, true);
      return;
    }
    const lane = this.host.seq.lanes[voice];
    if (event.key === "Enter") {
      event.preventDefault();
      this.host.selectVoice(voice);
      if (event.shiftKey) this.edit(voice, (e) => setAccent(e.lane(voice), step, !accentOn(lane, step)));
      else this.edit(voice, (e) => setStep(e.lane(voice), step, !stepOn(lane, step)));
    } else if (event.key === "+" || event.key === "=" || event.key === "-") {
      event.preventDefault();
      const by = event.key === "-" ? -4 : 4;
      this.edit(voice, (e) => setVelocity(e.lane(voice), step, velocity(lane, step) + by));
    } else return;
    this.describe(this.rings[voice].steps[step]);
  }
}
