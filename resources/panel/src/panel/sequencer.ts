// The step sequencer: sixteen lanes in pages of sixteen steps (or the
// one-bar fill lanes), each lane with its mute, solo, length and rate, a
// velocity row for the selected lane and, in its place when opened, the
// editor of the focused step's details. Steps with details carry a small
// mark for each kind: chance, condition, timing (early or late), repeats.
//
// Steps: a click toggles, a drag across steps paints the state the first one
// took, a drag up or down on a step sets its velocity, a modifier click
// toggles the accent; a right click or a touch held still brings the step
// into the editor without toggling it. The step matrix is one stop for Tab;
// arrow keys move within it, Enter toggles, Shift+Enter accents, + and -
// change velocity.

import { hideBubble, showBubble } from "../controls/bubble";
import { h, setAttr, setText, toggleClass } from "../lib/dom";
import { accentOn, DEFAULT_DETAIL, stepDetail, stepOn, velocity } from "../model/pattern";
import { FILL_STEPS, LANES, PAGE_STEPS, RATE_NAMES, VOICES } from "../model/voices";
import type { PanelHost } from "./host";
import { makeLaneRow, PAGES, type LaneRow } from "./laneRow";
import { detailBrief, detailWords, StepDetails } from "./stepDetails";
import { StepDragging } from "./stepDrag";
import { StepFocus } from "./stepFocus";
import type { StepHit, StepMatrix } from "./stepMatrix";
import { VelocityBars } from "./velocityBars";

export class Sequencer {
  readonly el: HTMLElement;
  private readonly rows: LaneRow[] = [];
  private readonly matrix: HTMLDivElement;
  private readonly pageButtons: HTMLButtonElement[] = [];
  private readonly modeButtons: HTMLButtonElement[] = [];
  private readonly ruler: HTMLSpanElement[] = [];
  private readonly undoButton: HTMLButtonElement;
  private readonly redoButton: HTMLButtonElement;
  private readonly detailsButton: HTMLButtonElement;
  private readonly details: StepDetails;
  private readonly focus: StepFocus;
  private readonly drag: StepDragging;
  private readonly bars: VelocityBars;
  // The interface on show has room for the step editor.
  detailsShown = false;
  private positions = new Int32Array(LANES).fill(-1);
  private fillPosition = -1;

  constructor(private readonly host: PanelHost) {
    this.matrix = h("div", { class: "seq-lanes" });
    const grid: StepMatrix = {
      host,
      matrix: this.matrix,
      rows: this.rows,
      stepAt: (voice, index) => this.stepAt(voice, index),
      stepOf: (element) => this.stepOf(element),
      describeStep: (target) => this.describeStep(target),
      renderHistory: () => this.renderHistory(),
    };
    this.details = new StepDetails({ ...grid, newVariation: () => host.newVariation() });
    this.focus = new StepFocus(grid, (voice, index) => this.details.show(voice, index));
    this.drag = new StepDragging(grid, this.focus, () => {
      if (this.detailsShown) this.openDetails(true);
    });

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
    this.detailsButton = h("button", { type: "button", class: "seg detail-switch", "aria-label": "Step details", "aria-pressed": "false", title: "Chance, condition, timing and repeats of the focused step", text: "Details" });
    this.detailsButton.addEventListener("click", () => this.openDetails(this.detailsButton.getAttribute("aria-pressed") !== "true"));
    this.undoButton.addEventListener("click", () => host.undo());
    this.redoButton.addEventListener("click", () => host.redo());
    const toolbar = h(
      "div",
      { class: "seq-toolbar" },
      h("span", { class: "section-title", text: "Sequencer" }),
      h("div", { class: "seg-group", role: "group", "aria-label": "Lanes shown" }, ...modes),
      h("div", { class: "seg-group pages", role: "group", "aria-label": "Page" }, ...this.pageButtons),
      h("span", { class: "spacer" }),
      this.detailsButton,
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

    for (const voice of VOICES) this.rows.push(makeLaneRow(host, voice.index));
    this.matrix.append(...this.rows.map((row) => row.el));
    this.matrix.addEventListener("pointerdown", (e) => this.drag.press(e));
    this.matrix.addEventListener("pointermove", (e) => this.drag.move(e));
    this.matrix.addEventListener("pointerup", (e) => this.drag.release(e));
    this.matrix.addEventListener("pointercancel", (e) => this.drag.release(e));
    this.matrix.addEventListener("keydown", (e) => this.focus.key(e));
    // A step's velocity and accent, read on hover or keyboard focus.
    this.matrix.addEventListener("pointerover", (e) => {
      if (!this.drag.active) this.describeStep(e.target as Element);
    });
    this.matrix.addEventListener("pointerout", (e) => {
      if (!this.drag.active) hideBubble((e.target as Element).closest?.(".step") ?? undefined);
    });
    this.matrix.addEventListener("focusin", (e) => {
      // However a step got the focus, it is the tab stop and the step edited.
      const hit = this.stepOf(e.target as Element);
      const place = this.focus.place;
      if (hit && (hit.voice !== place.voice || hit.index !== place.index)) this.focus.move(hit.voice, hit.index, false);
      if ((e.target as Element).matches?.(":focus-visible")) this.describeStep(e.target as Element);
    });
    this.matrix.addEventListener("focusout", () => {
      if (!this.drag.active) hideBubble();
    });
    this.matrix.addEventListener("contextmenu", (e) => this.drag.contextMenu(e));

    // The velocity row of the selected lane.
    this.bars = new VelocityBars(grid);

    this.el = h("section", { class: "sequencer", "aria-label": "Sequencer" }, toolbar, ruler, this.matrix, this.bars.el, this.details.el);
    this.rows[0].steps[0].tabIndex = 0;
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
      const d = stepDetail(lane, step, fill);
      toggleClass(el, "m-chance", d.chance !== DEFAULT_DETAIL.chance);
      toggleClass(el, "m-cond", d.condition !== DEFAULT_DETAIL.condition);
      toggleClass(el, "m-early", d.timing < 0);
      toggleClass(el, "m-late", d.timing > 0);
      toggleClass(el, "m-rep", d.repeats !== DEFAULT_DETAIL.repeats);
      const words = detailWords(d);
      setAttr(el, "aria-description", (on ? `${acc ? "accent, " : ""}velocity ${vel}` : "off") + (words ? `; ${words}` : ""));
    }
    row.length.setValue(lane.length);
    row.rate.setIndex(lane.rate);
    setAttr(row.rate.select, "title", `Step length: ${RATE_NAMES[lane.rate]}`);
    const pages = Math.ceil(lane.length / PAGE_STEPS);
    row.dots.forEach((dot, p) => toggleClass(dot, "has", !fill && p < pages));
    row.lit = -1;
    this.lightLane(voice);
    if (voice === this.host.view.voice) this.bars.render();
    this.focus.laneChanged(voice);
    if (voice === this.details.place.voice) this.details.render();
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
    this.details.render();
  }

  // The step editor in the velocity row's place, or the velocity row again.
  openDetails(open: boolean): void {
    setAttr(this.detailsButton, "aria-pressed", String(open));
    toggleClass(this.el, "details-open", open);
  }

  // A lane chosen: the grid's tab stop, and with it the step editor, goes to it.
  selectLane(voice: number): void {
    this.focus.toLane(voice);
  }

  renderSeed(): void {
    this.details.renderSeed();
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

  // ------------------------------------------------------------ steps under the pointer or focus

  private describeStep(target: Element): void {
    const hit = this.stepOf(target);
    if (!hit) return;
    const step = this.stepAt(hit.voice, hit.index);
    const lane = this.host.seq.lanes[hit.voice];
    const fill = this.host.view.fill;
    const details = detailBrief(stepDetail(lane, step, fill));
    if (!stepOn(lane, step, fill)) {
      if (details) showBubble(hit.el, `${VOICES[hit.voice].code} ${step + 1} · off${details}`);
      else hideBubble();
      return;
    }
    showBubble(hit.el, `${VOICES[hit.voice].code} ${step + 1} · ${velocity(lane, step, fill)}${accentOn(lane, step, fill) ? " · accent" : ""}${details}`);
  }

  private stepOf(element: Element | null): StepHit | null {
    const el = element?.closest?.(".step") as HTMLButtonElement | null;
    if (!el || el.classList.contains("out") || !this.matrix.contains(el)) return null;
    return { voice: Number(el.dataset.voice), index: Number(el.dataset.i), el };
  }

  // After the page, the mode or the lengths changed.
  afterViewChange(): void {
    this.renderAll();
    this.focus.settle();
  }
}
