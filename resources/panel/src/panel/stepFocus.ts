// Steps by keyboard. The step matrix is one stop for Tab; arrow keys move
// within it, skipping places where a short lane has no step, Home and End
// go to the ends of a lane, Enter toggles, Shift+Enter accents, and + and -
// (or Page Up and Page Down, in bigger steps) change the velocity.

import { hasModifier } from "../lib/dom";
import { accentOn, setAccent, setStep, setVelocity, stepOn, velocity } from "../model/pattern";
import { LANES, PAGE_STEPS } from "../model/voices";
import { Edit } from "./edit";
import type { StepMatrix } from "./stepMatrix";

export class StepFocus {
  private focusStep = { voice: 0, index: 0 };

  constructor(
    private readonly grid: StepMatrix,
    // The tab stop went to another place.
    private readonly moved: (voice: number, index: number) => void = () => {},
  ) {}

  get place(): { voice: number; index: number } {
    return this.focusStep;
  }

  // Makes a step the matrix's tab stop, and focuses it with `focus`.
  move(voice: number, index: number, focus: boolean): void {
    const rows = this.grid.rows;
    const old = rows[this.focusStep.voice].steps[this.focusStep.index];
    old.tabIndex = -1;
    old.classList.remove("tab-stop");
    this.focusStep = { voice, index };
    const el = rows[voice].steps[index];
    el.tabIndex = 0;
    el.classList.add("tab-stop");
    if (focus) el.focus({ preventScroll: true });
    this.moved(voice, index);
  }

  // The tab stop to lane `voice`, at the same place on the page or, where
  // the lane is shorter, its last step there.
  toLane(voice: number): void {
    let index = this.focusStep.index;
    while (index > 0 && this.grid.stepAt(voice, index) < 0) --index;
    if (this.grid.stepAt(voice, index) >= 0) this.move(voice, index, false);
  }

  // Keeps the matrix's tab stop on a step that can take focus.
  settle(): void {
    const { voice, index } = this.focusStep;
    if (this.grid.stepAt(voice, index) >= 0) {
      this.grid.rows[voice].steps[index].tabIndex = 0;
      this.grid.rows[voice].steps[index].classList.add("tab-stop");
      return;
    }
    for (let v = 0; v < LANES; ++v)
      if (this.grid.stepAt(v, 0) >= 0) {
        this.move(v, 0, false);
        return;
      }
  }

  // A lane that got shorter may have taken the focused step with it.
  laneChanged(voice: number): void {
    if (voice === this.focusStep.voice && this.grid.stepAt(voice, this.focusStep.index) < 0) this.settle();
  }

  key(event: KeyboardEvent): void {
    const grid = this.grid;
    const hit = grid.stepOf(event.target as Element);
    if (!hit) return;
    const { voice, index } = hit;
    const step = grid.stepAt(voice, index);
    const fill = grid.host.view.fill;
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
        if (grid.stepAt(v, i) >= 0) break;
        if (dv === 0 && di === 0) break;
      }
      this.move(v, i, true);
      return;
    }
    if (event.key === "Home" || event.key === "End") {
      event.preventDefault();
      let i = event.key === "Home" ? 0 : PAGE_STEPS - 1;
      while (i > 0 && grid.stepAt(voice, i) < 0) --i;
      this.move(voice, i, true);
      return;
    }
    const lane = grid.host.seq.lanes[voice];
    const edit = new Edit(grid.host);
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
    grid.host.laneEdited(voice);
    edit.finish();
    grid.renderHistory();
    grid.describeStep(hit.el);
  }
}
