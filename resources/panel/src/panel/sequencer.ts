// The step sequencer: sixteen lanes in pages of sixteen steps (or the
// one-bar fill lanes), each lane with its mute, solo, length and rate, and a
// velocity row for the selected lane.
//
// Steps: a click toggles, a drag across steps paints the state the first one
// took, a drag up or down on a step sets its velocity, a modifier click
// toggles the accent. The step matrix is one stop for Tab; arrow keys move
// within it, Enter toggles, Shift+Enter accents, + and - change velocity.

import { Choice, Toggle } from "../controls/choice";
import { hideBubble, showBubble } from "../controls/bubble";
import { Readout } from "../controls/readout";
import { clamp, h, hasModifier, panelZoom, setAttr, setText, toggleClass } from "../lib/dom";
import {
  accentOn,
  setAccent,
  setStep,
  setVelocity,
  stepOn,
  velocity,
} from "../model/pattern";
import { FILL_STEPS, LANES, MAX_STEPS, PAGE_STEPS, RATE_NAMES, RATES, VOICES } from "../model/voices";
import { Edit } from "./edit";
import type { PanelHost } from "./host";

const PAGES = MAX_STEPS / PAGE_STEPS;
const VELOCITY_PIXELS = 90; // a drag this long covers the whole velocity range
const DRAG_START = 5;

interface LaneRow {
  el: HTMLDivElement;
  name: HTMLButtonElement;
  mute: Toggle;
  solo: Toggle;
  length: Readout;
  rate: Choice;
  steps: HTMLButtonElement[];
  dots: HTMLSpanElement[];
  lit: number; // the lit step element's index, or -1
  dot: number; // the lit page dot, or -1
}

interface StepDrag {
  pointer: number;
  voice: number;
  step: number;
  x: number;
  y: number;
  mode: "pending" | "paint" | "velocity";
  paintOn: boolean;
  startVelocity: number;
  edit: Edit;
  last: { voice: number; index: number }; // the step painted last
}

interface BarDrag {
  pointer: number;
  edit: Edit;
}

export class Sequencer {
  readonly el: HTMLElement;
  private readonly rows: LaneRow[] = [];
  private readonly matrix: HTMLDivElement;
  private readonly pageButtons: HTMLButtonElement[] = [];
  private readonly modeButtons: HTMLButtonElement[] = [];
  private readonly ruler: HTMLSpanElement[] = [];
  private readonly bars: HTMLDivElement[] = [];
  private readonly barLane: HTMLSpanElement;
  private readonly undoButton: HTMLButtonElement;
  private readonly redoButton: HTMLButtonElement;
  private focusStep = { voice: 0, index: 0 };
  private focusBar = 0;
  private drag: StepDrag | null = null;
  private barDrag: BarDrag | null = null;
  private positions = new Int32Array(LANES).fill(-1);
  private fillPosition = -1;

  constructor(private readonly host: PanelHost) {
    // Toolbar: pattern or fill, pages, undo and redo.
    const modes = ["Pattern", "Fill"].map((text, i) => {
      const label = i === 0 ? "Show the pattern" : "Show the fill bar";
      const button = h("button", { type: "button", class: "seg", "aria-pressed": String(i === 0), "aria-label": label, text });
      button.addEventListener("click", () => host.showFill(i === 1));
      this.modeButtons.push(button);
      return button;
    });
    for (let page = 0; page < PAGES; ++page) {
      const button = h("button", {
        type: "button",
        class: "seg page",
        "aria-label": `Steps ${page * 16 + 1} to ${page * 16 + 16}`,
        "aria-pressed": String(page === 0),
        text: `${page * 16 + 1}–${page * 16 + 16}`,
      });
      button.addEventListener("click", () => host.showPage(page));
      this.pageButtons.push(button);
    }
    this.undoButton = h("button", { type: "button", class: "seg", "aria-label": "Undo pattern edit", title: "Undo (Ctrl+Z)", text: "Undo", disabled: true });
    this.redoButton = h("button", { type: "button", class: "seg", "aria-label": "Redo pattern edit", title: "Redo (Ctrl+Shift+Z)", text: "Redo", disabled: true });
    this.undoButton.addEventListener("click", () => host.undo());
    this.redoButton.addEventListener("click", () => host.redo());
    const toolbar = h(
      "div",
      { class: "seq-toolbar" },
      h("span", { class: "section-title", text: "Sequencer" }),
      h("div", { class: "seg-group", role: "group", "aria-label": "Lanes shown" }, ...modes),
      h("div", { class: "seg-group pages", role: "group", "aria-label": "Page" }, ...this.pageButtons),
      h("span", { class: "spacer" }),
      h("div", { class: "seg-group", role: "group", "aria-label": "Edit history" }, this.undoButton, this.redoButton),
    );

    // The ruler: step numbers at each beat.
    const rulerCells: HTMLSpanElement[] = [];
    for (let i = 0; i < PAGE_STEPS; ++i) {
      const cell = h("span", { class: "ruler-cell" });
      this.ruler.push(cell);
      rulerCells.push(cell);
    }
    const ruler = h(
      "div",
      { class: "seq-row ruler", "aria-hidden": "true" },
      h("span", { class: "lane-head" }, h("span", { class: "ruler-label", text: "Lane" }), h("span", { class: "ruler-label len", text: "Len" }), h("span", { class: "ruler-label rate", text: "Rate" })),
      h("span", { class: "steps" }, ...rulerCells),
      h("span", { class: "dots" }),
    );

    this.matrix = h("div", { class: "seq-lanes" });
    for (const voice of VOICES) this.rows.push(this.makeRow(voice.index));
    this.matrix.append(...this.rows.map((row) => row.el));
    this.matrix.addEventListener("pointerdown", (e) => this.stepPress(e));
    this.matrix.addEventListener("pointermove", (e) => this.stepMove(e));
    this.matrix.addEventListener("pointerup", (e) => this.stepRelease(e));
    this.matrix.addEventListener("pointercancel", (e) => this.stepRelease(e));
    this.matrix.addEventListener("keydown", (e) => this.stepKey(e));
    // A step's velocity and accent, read on hover or keyboard focus.
    this.matrix.addEventListener("pointerover", (e) => {
      if (!this.drag) this.describeStep(e.target as Element);
    });
    this.matrix.addEventListener("pointerout", (e) => {
      if (!this.drag) hideBubble((e.target as Element).closest?.(".step") ?? undefined);
    });
    this.matrix.addEventListener("focusin", (e) => {
      if ((e.target as Element).matches?.(":focus-visible")) this.describeStep(e.target as Element);
    });
    this.matrix.addEventListener("focusout", () => {
      if (!this.drag) hideBubble();
    });
    this.matrix.addEventListener("contextmenu", (e) => {
      if ((e.target as Element).closest(".step")) e.preventDefault();
    });

    // The velocity row of the selected lane.
    this.barLane = h("span", { class: "vel-lane" });
    const bars = h("div", { class: "vel-bars steps", role: "group", "aria-label": "Step velocities" });
    for (let i = 0; i < PAGE_STEPS; ++i) {
      const bar = h("div", { class: "vbar", role: "slider", tabindex: i === 0 ? 0 : -1, "aria-label": `Step ${i + 1} velocity`, "aria-valuemin": 1, "aria-valuemax": 127, "aria-orientation": "vertical" }, h("span", { class: "vbar-fill", "aria-hidden": "true" }));
      bar.dataset.i = String(i);
      this.bars.push(bar);
      bars.append(bar);
    }
    bars.addEventListener("pointerdown", (e) => this.barPress(e));
    bars.addEventListener("pointermove", (e) => this.barMove(e));
    bars.addEventListener("pointerup", (e) => this.barRelease(e));
    bars.addEventListener("pointercancel", (e) => this.barRelease(e));
    bars.addEventListener("keydown", (e) => this.barKey(e));
    const velocityRow = h(
      "div",
      { class: "seq-row vel-row" },
      h("span", { class: "lane-head" }, h("span", { class: "vel-title", text: "Velocity" }), this.barLane),
      bars,
      h("span", { class: "dots" }),
    );

    this.el = h("section", { class: "sequencer", "aria-label": "Sequencer" }, toolbar, ruler, this.matrix, velocityRow);
    this.rows[0].steps[0].tabIndex = 0;
  }

  private makeRow(voice: number): LaneRow {
    const v = VOICES[voice];
    const host = this.host;
    const name = h("button", { type: "button", class: "lane-name", "aria-label": `Select ${v.name} lane`, title: v.name }, h("span", { class: "lane-code", text: v.code }), h("span", { class: "lane-short", text: v.short }));
    name.addEventListener("click", () => host.selectVoice(voice));
    const mute = new Toggle(`Mute ${v.name}`, "M", (on) => host.setMuted(voice, on), "mute");
    const solo = new Toggle(`Solo ${v.name}`, "S", (on) => host.setSoloed(voice, on), "solo");
    let lengthEdit: Edit | null = null;
    const length = new Readout({
      label: `${v.name} length`,
      min: 1,
      max: MAX_STEPS,
      step: 1,
      pixelsPerStep: 5,
      format: (n) => String(n),
      className: "lane-len",
      onChange: (n) => {
        lengthEdit ??= new Edit(host);
        lengthEdit.lane(voice).length = n;
        host.laneEdited(voice);
      },
      onEnd: () => {
        lengthEdit?.finish();
        lengthEdit = null;
      },
    });
    const rate = new Choice({
      label: `${v.name} rate`,
      options: RATES,
      className: "lane-rate",
      onChange: (index) => {
        const edit = new Edit(host);
        edit.lane(voice).rate = index;
        host.laneEdited(voice);
        edit.finish();
      },
    });
    rate.select.title = "Step length";
    const steps: HTMLButtonElement[] = [];
    for (let i = 0; i < PAGE_STEPS; ++i) {
      const step = h("button", { type: "button", class: "step", tabindex: -1, "aria-pressed": "false", "aria-label": `${v.name} step ${i + 1}` }, h("span", { class: "step-vel", "aria-hidden": "true" }));
      step.dataset.voice = String(voice);
      step.dataset.i = String(i);
      steps.push(step);
    }
    const dots: HTMLSpanElement[] = [];
    for (let p = 0; p < PAGES; ++p) dots.push(h("span", { class: "dot" }));
    const el = h(
      "div",
      { class: `seq-row lane fam-${v.family}`, role: "group", "aria-label": `${v.name} lane` },
      h("span", { class: "lane-head" }, name, mute.el, solo.el, length.el, rate.el),
      h("span", { class: "steps" }, ...steps),
      h("span", { class: "dots", "aria-hidden": "true" }, ...dots),
    );
    return { el, name, mute, solo, length, rate, steps, dots, lit: -1, dot: -1 };
  }

  // ------------------------------------------------------------ drawing

  // The step shown at element `index` of the page, or -1 when the lane has
  // none there.
  private stepAt(voice: number, index: number): number {
    const view = this.host.view;
    if (view.fill) return index;
    const step = view.page * PAGE_STEPS + index;
    return step < this.host.seq.lanes[voice].length ? step : -1;
  }

  renderLane(voice: number): void {
    const row = this.rows[voice];
    const lane = this.host.seq.lanes[voice];
    const fill = this.host.view.fill;
    const v = VOICES[voice];
    for (let i = 0; i < PAGE_STEPS; ++i) {
      const el = row.steps[i];
      const step = this.stepAt(voice, i);
      const out = step < 0;
      toggleClass(el, "out", out);
      el.disabled = out;
      if (out) continue;
      const on = stepOn(lane, step, fill);
      const acc = accentOn(lane, step, fill);
      const vel = velocity(lane, step, fill);
      toggleClass(el, "on", on);
      toggleClass(el, "acc", acc);
      setAttr(el, "aria-pressed", String(on));
      el.style.setProperty("--v", (vel / 127).toFixed(3));
      setAttr(el, "aria-label", `${v.name} ${fill ? "fill step" : "step"} ${step + 1}`);
      setAttr(el, "aria-description", on ? `${acc ? "accent, " : ""}velocity ${vel}` : "off");
    }
    row.length.setValue(lane.length);
    row.rate.setIndex(lane.rate);
    setAttr(row.rate.select, "title", `Step length: ${RATE_NAMES[lane.rate]}`);
    const pages = Math.ceil(lane.length / PAGE_STEPS);
    row.dots.forEach((dot, p) => toggleClass(dot, "has", !fill && p < pages));
    row.lit = -1;
    this.lightLane(voice);
    if (voice === this.host.view.voice) this.renderBars();
    // A lane that got shorter may have taken the focused step with it.
    if (voice === this.focusStep.voice && this.stepAt(voice, this.focusStep.index) < 0) this.settleFocus();
  }

  renderAll(): void {
    const view = this.host.view;
    this.pageButtons.forEach((button, p) => {
      setAttr(button, "aria-pressed", String(!view.fill && p === view.page));
      button.disabled = view.fill;
    });
    this.modeButtons.forEach((button, i) => setAttr(button, "aria-pressed", String(view.fill === (i === 1))));
    toggleClass(this.el, "fill-mode", view.fill);
    this.ruler.forEach((cell, i) => setText(cell, i % 4 === 0 ? String((view.fill ? 0 : view.page * PAGE_STEPS) + i + 1) : ""));
    for (let voice = 0; voice < LANES; ++voice) {
      const row = this.rows[voice];
      row.length.disabled = view.fill;
      row.rate.disabled = view.fill;
      toggleClass(row.name, "selected", voice === view.voice);
      setAttr(row.name, "aria-current", String(voice === view.voice));
      this.renderLane(voice);
    }
    this.renderMutes();
    this.renderSolos();
    this.renderHistory();
  }

  renderMutes(): void {
    for (let voice = 0; voice < LANES; ++voice) {
      const muted = ((this.host.seq.mutes >>> voice) & 1) === 1;
      this.rows[voice].mute.setOn(muted);
      toggleClass(this.rows[voice].el, "muted", muted);
    }
    this.renderSolos();
  }

  renderSolos(): void {
    const solos = this.host.seq.solos;
    for (let voice = 0; voice < LANES; ++voice) {
      const soloed = ((solos >>> voice) & 1) === 1;
      this.rows[voice].solo.setOn(soloed);
      toggleClass(this.rows[voice].el, "silent", solos !== 0 && !soloed);
    }
  }

  renderHistory(): void {
    this.undoButton.disabled = !this.host.history.canUndo;
    this.redoButton.disabled = !this.host.history.canRedo;
  }

  private renderBars(): void {
    const voice = this.host.view.voice;
    const lane = this.host.seq.lanes[voice];
    const fill = this.host.view.fill;
    const v = VOICES[voice];
    setText(this.barLane, v.code);
    this.barLane.parentElement?.parentElement?.setAttribute("class", `seq-row vel-row fam-${v.family}`);
    for (let i = 0; i < PAGE_STEPS; ++i) {
      const bar = this.bars[i];
      const step = this.stepAt(voice, i);
      toggleClass(bar, "out", step < 0);
      if (step < 0) {
        bar.tabIndex = -1;
        continue;
      }
      const vel = velocity(lane, step, fill);
      bar.style.setProperty("--v", (vel / 127).toFixed(3));
      toggleClass(bar, "on", stepOn(lane, step, fill));
      setAttr(bar, "aria-valuenow", String(vel));
      setAttr(bar, "aria-label", `${v.name} ${fill ? "fill step" : "step"} ${step + 1} velocity`);
    }
    if (this.bars[this.focusBar].classList.contains("out")) this.focusBar = 0;
    this.bars.forEach((bar, i) => (bar.tabIndex = i === this.focusBar && !bar.classList.contains("out") ? 0 : -1));
  }

  // ------------------------------------------------------------ play positions

  // Lane positions and the fill step from a tick; only lanes whose lit step
  // moves are touched.
  setPositions(pos: ArrayLike<number>, fillPosition: number): void {
    this.fillPosition = fillPosition;
    for (let voice = 0; voice < LANES; ++voice) {
      const p = pos[voice];
      if (this.positions[voice] === p && !this.host.view.fill) continue;
      this.positions[voice] = p;
      this.lightLane(voice);
    }
  }

  private lightLane(voice: number): void {
    const row = this.rows[voice];
    const view = this.host.view;
    const p = this.positions[voice];
    let lit = -1;
    let dot = -1;
    if (view.fill) lit = this.fillPosition >= 0 && this.fillPosition < FILL_STEPS ? this.fillPosition : -1;
    else if (p >= 0) {
      dot = Math.floor(p / PAGE_STEPS);
      if (dot === view.page) lit = p % PAGE_STEPS;
    }
    if (lit !== row.lit) {
      if (row.lit >= 0) row.steps[row.lit].classList.remove("play");
      if (lit >= 0) row.steps[lit].classList.add("play");
      row.lit = lit;
    }
    if (dot !== row.dot) {
      if (row.dot >= 0) row.dots[row.dot].classList.remove("play");
      if (dot >= 0) row.dots[dot].classList.add("play");
      row.dot = dot;
    }
    if (voice === view.voice) {
      this.pageButtons.forEach((button, i) => toggleClass(button, "playing", !view.fill && i === dot));
    }
  }

  // Hit flashes on the lane names.
  flash(voice: number, on: boolean): void {
    toggleClass(this.rows[voice].name, "hit", on);
  }

  // ------------------------------------------------------------ steps by pointer

  private describeStep(target: Element): void {
    const hit = this.stepOf(target);
    if (!hit) return;
    const step = this.stepAt(hit.voice, hit.index);
    const lane = this.host.seq.lanes[hit.voice];
    const fill = this.host.view.fill;
    if (!stepOn(lane, step, fill)) {
      hideBubble();
      return;
    }
    showBubble(hit.el, `${VOICES[hit.voice].code} ${step + 1} · ${velocity(lane, step, fill)}${accentOn(lane, step, fill) ? " · accent" : ""}`);
  }

  private stepOf(element: Element | null): { voice: number; index: number; el: HTMLButtonElement } | null {
    const el = element?.closest?.(".step") as HTMLButtonElement | null;
    if (!el || el.classList.contains("out") || !this.matrix.contains(el)) return null;
    return { voice: Number(el.dataset.voice), index: Number(el.dataset.i), el };
  }

  private stepPress(event: PointerEvent): void {
    if (event.button !== 0 || this.drag) return;
    const hit = this.stepOf(event.target as Element);
    if (!hit) return;
    event.preventDefault();
    this.moveStepFocus(hit.voice, hit.index, true);
    const step = this.stepAt(hit.voice, hit.index);
    const fill = this.host.view.fill;
    const edit = new Edit(this.host);
    if (hasModifier(event)) {
      const lane = edit.lane(hit.voice);
      setAccent(lane, step, !accentOn(lane, step, fill), fill);
      this.host.laneEdited(hit.voice);
      edit.finish();
      return;
    }
    const lane = this.host.seq.lanes[hit.voice];
    this.matrix.setPointerCapture(event.pointerId);
    this.drag = {
      pointer: event.pointerId,
      voice: hit.voice,
      step,
      x: event.clientX,
      y: event.clientY,
      mode: "pending",
      paintOn: !stepOn(lane, step, fill),
      startVelocity: velocity(lane, step, fill),
      edit,
      last: { voice: hit.voice, index: hit.index },
    };
  }

  private stepMove(event: PointerEvent): void {
    const drag = this.drag;
    if (!drag || event.pointerId !== drag.pointer) return;
    const fill = this.host.view.fill;
    const zoom = panelZoom();
    if (drag.mode === "pending") {
      const under = this.stepOf(document.elementFromPoint(event.clientX, event.clientY));
      const underStep = under ? this.stepAt(under.voice, under.index) : -1;
      const dx = Math.abs(event.clientX - drag.x);
      const dy = Math.abs(event.clientY - drag.y);
      // Sideways is painting, up or down is velocity.
      const elsewhere = under && (under.voice !== drag.voice || underStep !== drag.step) && dx >= dy;
      if (elsewhere) {
        drag.mode = "paint";
        setStep(drag.edit.lane(drag.voice), drag.step, drag.paintOn, fill);
        this.host.laneEdited(drag.voice);
      } else if (dy > DRAG_START * zoom && dy > dx) {
        drag.mode = "velocity";
        drag.y = event.clientY;
        const lane = drag.edit.lane(drag.voice);
        if (!stepOn(lane, drag.step, fill)) setStep(lane, drag.step, true, fill);
        this.host.laneEdited(drag.voice);
      }
    }
    if (drag.mode === "paint") {
      const under = this.stepOf(document.elementFromPoint(event.clientX, event.clientY));
      if (!under) return;
      // A quick stroke along a lane paints the steps it jumped over too.
      const from = under.voice === drag.last.voice ? drag.last.index : under.index;
      const [low, high] = from < under.index ? [from, under.index] : [under.index, from];
      let changed = false;
      for (let i = low; i <= high; ++i) {
        const step = this.stepAt(under.voice, i);
        if (step < 0 || stepOn(this.host.seq.lanes[under.voice], step, fill) === drag.paintOn) continue;
        setStep(drag.edit.lane(under.voice), step, drag.paintOn, fill);
        changed = true;
      }
      drag.last = { voice: under.voice, index: under.index };
      if (changed) this.host.laneEdited(under.voice);
    } else if (drag.mode === "velocity") {
      const vel = clamp(Math.round(drag.startVelocity + ((drag.y - event.clientY) / (VELOCITY_PIXELS * zoom)) * 127), 1, 127);
      const lane = drag.edit.lane(drag.voice);
      if (velocity(lane, drag.step, fill) !== vel) {
        setVelocity(lane, drag.step, vel, fill);
        this.host.laneEdited(drag.voice);
      }
      const el = this.rows[drag.voice].steps[drag.step % PAGE_STEPS];
      showBubble(el, `Velocity ${vel}`);
    }
  }

  private stepRelease(event: PointerEvent): void {
    const drag = this.drag;
    if (!drag || event.pointerId !== drag.pointer) return;
    this.drag = null;
    if (this.matrix.hasPointerCapture(event.pointerId)) this.matrix.releasePointerCapture(event.pointerId);
    const fill = this.host.view.fill;
    if (drag.mode === "pending" && event.type === "pointerup") {
      const lane = drag.edit.lane(drag.voice);
      setStep(lane, drag.step, !stepOn(lane, drag.step, fill), fill);
      this.host.laneEdited(drag.voice);
    }
    hideBubble();
    drag.edit.finish();
    this.renderHistory();
  }

  // ------------------------------------------------------------ steps by keyboard

  private moveStepFocus(voice: number, index: number, focus: boolean): void {
    const old = this.rows[this.focusStep.voice].steps[this.focusStep.index];
    old.tabIndex = -1;
    this.focusStep = { voice, index };
    const el = this.rows[voice].steps[index];
    el.tabIndex = 0;
    if (focus) el.focus({ preventScroll: true });
  }

  // Keeps the matrix's tab stop on a step that can take focus.
  private settleFocus(): void {
    const { voice, index } = this.focusStep;
    if (this.stepAt(voice, index) >= 0) {
      this.rows[voice].steps[index].tabIndex = 0;
      return;
    }
    for (let v = 0; v < LANES; ++v)
      if (this.stepAt(v, 0) >= 0) {
        this.moveStepFocus(v, 0, false);
        return;
      }
  }

  private stepKey(event: KeyboardEvent): void {
    const hit = this.stepOf(event.target as Element);
    if (!hit) return;
    const { voice, index } = hit;
    const step = this.stepAt(voice, index);
    const fill = this.host.view.fill;
    const moves: Record<string, [number, number]> = { ArrowLeft: [0, -1], ArrowRight: [0, 1], ArrowUp: [-1, 0], ArrowDown: [1, 0] };
    if (event.key in moves && !hasModifier(event)) {
      event.preventDefault();
      const [dv, di] = moves[event.key];
      let v = voice;
      let i = index;
      // Skips the places a short lane has no step.
      for (let tries = 0; tries < LANES * PAGE_STEPS; ++tries) {
        v = (v + dv + LANES) % LANES;
        i = (i + di + PAGE_STEPS) % PAGE_STEPS;
        if (this.stepAt(v, i) >= 0) break;
        if (dv === 0 && di === 0) break;
      }
      this.moveStepFocus(v, i, true);
      return;
    }
    if (event.key === "Home" || event.key === "End") {
      event.preventDefault();
      let i = event.key === "Home" ? 0 : PAGE_STEPS - 1;
      while (i > 0 && this.stepAt(voice, i) < 0) --i;
      this.moveStepFocus(voice, i, true);
      return;
    }
    const lane = this.host.seq.lanes[voice];
    const edit = new Edit(this.host);
    if (event.key === "Enter") {
      event.preventDefault();
      if (event.shiftKey) setAccent(edit.lane(voice), step, !accentOn(lane, step, fill), fill);
      else setStep(edit.lane(voice), step, !stepOn(lane, step, fill), fill);
    } else if (event.key === "+" || event.key === "=" || event.key === "-" || event.key === "PageUp" || event.key === "PageDown") {
      event.preventDefault();
      const up = event.key === "+" || event.key === "=" || event.key === "PageUp";
      const amount = event.key.startsWith("Page") ? 16 : 4;
      setVelocity(edit.lane(voice), step, velocity(lane, step, fill) + (up ? amount : -amount), fill);
    } else return;
    this.host.laneEdited(voice);
    edit.finish();
    this.renderHistory();
    this.describeStep(hit.el);
  }

  // ------------------------------------------------------------ velocity bars

  private barAt(x: number): number {
    for (let i = 0; i < PAGE_STEPS; ++i) {
      const box = this.bars[i].getBoundingClientRect();
      if (x >= box.left - 1 && x <= box.right + 1) return i;
    }
    return -1;
  }

  private setBarFromPointer(edit: Edit, event: PointerEvent): void {
    const i = this.barAt(event.clientX);
    if (i < 0 || this.bars[i].classList.contains("out")) return;
    const voice = this.host.view.voice;
    const step = this.stepAt(voice, i);
    const box = this.bars[i].getBoundingClientRect();
    const vel = clamp(Math.round(((box.bottom - event.clientY) / box.height) * 127), 1, 127);
    const fill = this.host.view.fill;
    if (velocity(this.host.seq.lanes[voice], step, fill) !== vel) {
      setVelocity(edit.lane(voice), step, vel, fill);
      this.host.laneEdited(voice);
    }
    showBubble(this.bars[i], `Velocity ${vel}`);
  }

  private barPress(event: PointerEvent): void {
    if (event.button !== 0 || this.barDrag) return;
    const bar = (event.target as Element).closest(".vbar") as HTMLDivElement | null;
    if (!bar || bar.classList.contains("out")) return;
    event.preventDefault();
    this.focusBar = Number(bar.dataset.i);
    this.bars.forEach((b, i) => (b.tabIndex = i === this.focusBar ? 0 : -1));
    bar.focus({ preventScroll: true });
    (event.currentTarget as HTMLElement).setPointerCapture(event.pointerId);
    this.barDrag = { pointer: event.pointerId, edit: new Edit(this.host) };
    this.setBarFromPointer(this.barDrag.edit, event);
  }

  private barMove(event: PointerEvent): void {
    if (!this.barDrag || event.pointerId !== this.barDrag.pointer) return;
    this.setBarFromPointer(this.barDrag.edit, event);
  }

  private barRelease(event: PointerEvent): void {
    if (!this.barDrag || event.pointerId !== this.barDrag.pointer) return;
    const target = event.currentTarget as HTMLElement;
    if (target.hasPointerCapture(event.pointerId)) target.releasePointerCapture(event.pointerId);
    this.barDrag.edit.finish();
    this.barDrag = null;
    hideBubble();
    this.renderHistory();
  }

  private barKey(event: KeyboardEvent): void {
    const bar = (event.target as Element).closest(".vbar") as HTMLDivElement | null;
    if (!bar) return;
    const i = Number(bar.dataset.i);
    const voice = this.host.view.voice;
    const step = this.stepAt(voice, i);
    if (event.key === "ArrowLeft" || event.key === "ArrowRight") {
      event.preventDefault();
      let next = i;
      do next = (next + (event.key === "ArrowRight" ? 1 : PAGE_STEPS - 1)) % PAGE_STEPS;
      while (this.bars[next].classList.contains("out") && next !== i);
      this.focusBar = next;
      this.bars.forEach((b, k) => (b.tabIndex = k === next ? 0 : -1));
      this.bars[next].focus({ preventScroll: true });
      return;
    }
    const amounts: Record<string, number> = { ArrowUp: 1, ArrowDown: -1, PageUp: 16, PageDown: -16, Home: -127, End: 127 };
    if (!(event.key in amounts) || step < 0) return;
    event.preventDefault();
    event.stopPropagation();
    const fill = this.host.view.fill;
    const edit = new Edit(this.host);
    const by = event.shiftKey && Math.abs(amounts[event.key]) === 1 ? amounts[event.key] * 8 : amounts[event.key];
    setVelocity(edit.lane(voice), step, velocity(this.host.seq.lanes[voice], step, fill) + by, fill);
    this.host.laneEdited(voice);
    edit.finish();
    this.renderHistory();
  }

  // After the page, the mode or the lengths changed.
  afterViewChange(): void {
    this.renderAll();
    this.settleFocus();
  }
}
