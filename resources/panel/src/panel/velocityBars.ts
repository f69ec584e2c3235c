// The velocity row of the selected lane: a bar per step of the page. A press
// or drag sets the velocities under the pointer, one edit per press. The
// bars are one stop for Tab: left and right move between them, up and down
// change the velocity (eight at a time with Shift), Page Up and Page Down by
// sixteen, Home and End to the softest and the loudest.

import { hideBubble, showBubble } from "../controls/bubble";
import { clamp, h, setAttr, setText, toggleClass } from "../lib/dom";
import { setVelocity, stepOn, velocity } from "../model/pattern";
import { PAGE_STEPS, VOICES } from "../model/voices";
import { Edit } from "./edit";
import type { StepMatrix } from "./stepMatrix";

interface BarDrag {
  pointer: number;
  edit: Edit;
}

export class VelocityBars {
  readonly el: HTMLDivElement;
  private readonly bars: HTMLDivElement[] = [];
  private readonly barLane: HTMLSpanElement;
  private focusBar = 0;
  private barDrag: BarDrag | null = null;

  constructor(private readonly grid: Pick<StepMatrix, "host" | "stepAt" | "renderHistory">) {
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
    this.el = h(
      "div",
      { class: "seq-row vel-row" },
      h("span", { class: "lane-head" }, h("span", { class: "vel-title", text: "Velocity" }), this.barLane),
      bars,
      h("span", { class: "dots" }),
    );
  }

  render(): void {
    const host = this.grid.host;
    const voice = host.view.voice;
    const lane = host.seq.lanes[voice];
    const fill = host.view.fill;
    const v = VOICES[voice];
    setText(this.barLane, v.code);
    this.barLane.parentElement?.parentElement?.setAttribute("class", `seq-row vel-row fam-${v.family}`);
    for (let i = 0; i < PAGE_STEPS; ++i) {
      const bar = this.bars[i];
      const step = this.grid.stepAt(voice, i);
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
    const host = this.grid.host;
    const voice = host.view.voice;
    const step = this.grid.stepAt(voice, i);
    const box = this.bars[i].getBoundingClientRect();
    const vel = clamp(Math.round(((box.bottom - event.clientY) / box.height) * 127), 1, 127);
    const fill = host.view.fill;
    if (velocity(host.seq.lanes[voice], step, fill) !== vel) {
      setVelocity(edit.lane(voice), step, vel, fill);
      host.laneEdited(voice);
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
    this.barDrag = { pointer: event.pointerId, edit: new Edit(this.grid.host) };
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
    this.grid.renderHistory();
  }

  private barKey(event: KeyboardEvent): void {
    const bar = (event.target as Element).closest(".vbar") as HTMLDivElement | null;
    if (!bar) return;
    const host = this.grid.host;
    const i = Number(bar.dataset.i);
    const voice = host.view.voice;
    const step = this.grid.stepAt(voice, i);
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
    const fill = host.view.fill;
    const edit = new Edit(host);
    const by = event.shiftKey && Math.abs(amounts[event.key]) === 1 ? amounts[event.key] * 8 : amounts[event.key];
    setVelocity(edit.lane(voice), step, velocity(host.seq.lanes[voice], step, fill) + by, fill);
    host.laneEdited(voice);
    edit.finish();
    this.grid.renderHistory();
  }
}
