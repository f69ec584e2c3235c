// Steps by pointer. A click toggles a step, a drag across steps paints the
// state the first one took, a drag up or down on a step sets its velocity,
// and a modifier click toggles the accent. A whole press is one edit.
// A right click, or on a touch screen a press held still, toggles nothing:
// it hands the step to `held` (which brings it into the step editor).

import { hideBubble, showBubble } from "../controls/bubble";
import { clamp, hasModifier, panelZoom } from "../lib/dom";
import { accentOn, setAccent, setStep, setVelocity, stepOn, velocity } from "../model/pattern";
import { PAGE_STEPS } from "../model/voices";
import { Edit } from "./edit";
import type { StepFocus } from "./stepFocus";
import type { StepMatrix } from "./stepMatrix";

const VELOCITY_PIXELS = 90; // a drag this long covers the whole velocity range
const DRAG_START = 5;
const HOLD_MS = 500; // a touch held still this long is a hold, not a tap

interface StepDrag {
  pointer: number;
  voice: number;
  step: number;
  x: number;
  y: number;
  // "held": the press became a hold and edits nothing more.
  mode: "pending" | "paint" | "velocity" | "held";
  paintOn: boolean;
  startVelocity: number;
  edit: Edit;
  last: { voice: number; index: number }; // the step painted last
  index: number; // the step's place on the page
  holdTimer: number; // while a touch may still become a hold
}

export class StepDragging {
  private drag: StepDrag | null = null;

  constructor(
    private readonly grid: StepMatrix,
    private readonly focus: StepFocus,
    // A step right-clicked or held, at its place on the page.
    private readonly held: (voice: number, index: number) => void,
  ) {}

  // A press is under way.
  get active(): boolean {
    return this.drag !== null;
  }

  press(event: PointerEvent): void {
    if (event.button !== 0 || this.drag) return;
    const grid = this.grid;
    const hit = grid.stepOf(event.target as Element);
    if (!hit) return;
    event.preventDefault();
    this.focus.move(hit.voice, hit.index, true);
    const step = grid.stepAt(hit.voice, hit.index);
    const fill = grid.host.view.fill;
    const edit = new Edit(grid.host);
    if (hasModifier(event)) {
      const lane = edit.lane(hit.voice);
      setAccent(lane, step, !accentOn(lane, step, fill), fill);
      grid.host.laneEdited(hit.voice);
      edit.finish();
      return;
    }
    const lane = grid.host.seq.lanes[hit.voice];
    grid.matrix.setPointerCapture(event.pointerId);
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
      index: hit.index,
      holdTimer: event.pointerType === "mouse" ? 0 : window.setTimeout(() => this.hold(), HOLD_MS),
    };
  }

  // The browser's context menu asked for on a step: a right click, or a
  // touch held (which may come before the press's own hold time).
  contextMenu(event: MouseEvent): void {
    const hit = this.grid.stepOf(event.target as Element);
    if (!hit) return;
    event.preventDefault();
    // Where Control with the main button asks for the menu, the press
    // already toggled the accent.
    if (event.button === 0 && event.ctrlKey) return;
    if (this.drag) this.hold();
    else {
      this.focus.move(hit.voice, hit.index, true);
      this.held(hit.voice, hit.index);
    }
  }

  // A press still undecided becomes a hold: it leaves its step as it is.
  private hold(): void {
    const drag = this.drag;
    if (!drag || drag.mode !== "pending") return;
    this.stopHoldTimer(drag);
    drag.mode = "held";
    this.held(drag.voice, drag.index);
  }

  private stopHoldTimer(drag: StepDrag): void {
    if (drag.holdTimer) window.clearTimeout(drag.holdTimer);
    drag.holdTimer = 0;
  }

  move(event: PointerEvent): void {
    const drag = this.drag;
    if (!drag || event.pointerId !== drag.pointer || drag.mode === "held") return;
    const grid = this.grid;
    const host = grid.host;
    const fill = host.view.fill;
    const zoom = panelZoom();
    if (drag.mode === "pending") {
      const under = grid.stepOf(document.elementFromPoint(event.clientX, event.clientY));
      const underStep = under ? grid.stepAt(under.voice, under.index) : -1;
      const dx = Math.abs(event.clientX - drag.x);
      const dy = Math.abs(event.clientY - drag.y);
      // A hold is a press that stays put.
      if (Math.max(dx, dy) > DRAG_START * zoom) this.stopHoldTimer(drag);
      // Sideways is painting, up or down is velocity.
      const elsewhere = under && (under.voice !== drag.voice || underStep !== drag.step) && dx >= dy;
      if (elsewhere) {
        drag.mode = "paint";
        setStep(drag.edit.lane(drag.voice), drag.step, drag.paintOn, fill);
        host.laneEdited(drag.voice);
      } else if (dy > DRAG_START * zoom && dy > dx) {
        drag.mode = "velocity";
        drag.y = event.clientY;
        const lane = drag.edit.lane(drag.voice);
        if (!stepOn(lane, drag.step, fill)) setStep(lane, drag.step, true, fill);
        host.laneEdited(drag.voice);
      }
    }
    if (drag.mode === "paint") {
      const under = grid.stepOf(document.elementFromPoint(event.clientX, event.clientY));
      if (!under) return;
      // A quick stroke along a lane paints the steps it jumped over too.
      const from = under.voice === drag.last.voice ? drag.last.index : under.index;
      const [low, high] = from < under.index ? [from, under.index] : [under.index, from];
      let changed = false;
      for (let i = low; i <= high; ++i) {
        const step = grid.stepAt(under.voice, i);
        if (step < 0 || stepOn(host.seq.lanes[under.voice], step, fill) === drag.paintOn) continue;
        setStep(drag.edit.lane(under.voice), step, drag.paintOn, fill);
        changed = true;
      }
      drag.last = { voice: under.voice, index: under.index };
      if (changed) host.laneEdited(under.voice);
    } else if (drag.mode === "velocity") {
      const vel = clamp(Math.round(drag.startVelocity + ((drag.y - event.clientY) / (VELOCITY_PIXELS * zoom)) * 127), 1, 127);
      const lane = drag.edit.lane(drag.voice);
      if (velocity(lane, drag.step, fill) !== vel) {
        setVelocity(lane, drag.step, vel, fill);
        host.laneEdited(drag.voice);
      }
      const el = grid.rows[drag.voice].steps[drag.step % PAGE_STEPS];
      showBubble(el, `Velocity ${vel}`);
    }
  }

  release(event: PointerEvent): void {
    const drag = this.drag;
    if (!drag || event.pointerId !== drag.pointer) return;
    this.drag = null;
    this.stopHoldTimer(drag);
    const grid = this.grid;
    if (grid.matrix.hasPointerCapture(event.pointerId)) grid.matrix.releasePointerCapture(event.pointerId);
    const fill = grid.host.view.fill;
    if (drag.mode === "pending" && event.type === "pointerup") {
      const lane = drag.edit.lane(drag.voice);
      setStep(lane, drag.step, !stepOn(lane, drag.step, fill), fill);
      grid.host.laneEdited(drag.voice);
    }
    hideBubble();
    drag.edit.finish();
    grid.renderHistory();
  }
}
