// A vertical drag on a control: the main button starts it, the control
// takes the pointer and the focus, and Shift makes it fine. Pressing or
// letting go of Shift in the middle carries on from where the drag is. The
// drag ends when the button comes up, the pointer is cancelled or the
// control loses the pointer some other way.

export interface VerticalDragOptions {
  // Whether a press may start a drag now (the button is checked here).
  canStart: () => boolean;
  // The value a drag moves from: read at the press and when Shift changes.
  value: () => number;
  onBegin?: () => void;
  // `rise`: how far the pointer went up, in screen pixels, since `from`.
  onMove: (from: number, rise: number, fine: boolean) => void;
  onEnd?: () => void;
}

export class VerticalDrag {
  private active = false;
  private from = { y: 0, value: 0, fine: false };

  constructor(
    private readonly el: HTMLElement,
    private readonly options: VerticalDragOptions,
  ) {
    el.addEventListener("pointerdown", (e) => this.press(e));
    el.addEventListener("pointermove", (e) => this.move(e));
    el.addEventListener("pointerup", (e) => this.release(e));
    el.addEventListener("pointercancel", (e) => this.release(e));
    el.addEventListener("lostpointercapture", (e) => this.release(e));
  }

  get dragging(): boolean {
    return this.active;
  }

  private press(event: PointerEvent): void {
    if (event.button !== 0 || !this.options.canStart()) return;
    event.preventDefault();
    this.el.focus({ preventScroll: true });
    this.el.setPointerCapture(event.pointerId);
    this.active = true;
    this.from = { y: event.clientY, value: this.options.value(), fine: event.shiftKey };
    this.el.classList.add("active");
    this.options.onBegin?.();
  }

  private move(event: PointerEvent): void {
    if (!this.active) return;
    if (event.shiftKey !== this.from.fine) this.from = { y: event.clientY, value: this.options.value(), fine: event.shiftKey };
    this.options.onMove(this.from.value, this.from.y - event.clientY, this.from.fine);
  }

  private release(event: PointerEvent): void {
    if (!this.active) return;
    this.active = false;
    if (this.el.hasPointerCapture(event.pointerId)) this.el.releasePointerCapture(event.pointerId);
    this.el.classList.remove("active");
    this.options.onEnd?.();
  }
}
