// A numeric display that is also a control: drag up or down, the wheel,
// arrow keys, or double-click (or Enter) to type a value.

import { clamp, h, panelZoom, setAttr, setText, wheelNotches } from "../lib/dom";
import { hideBubble } from "./bubble";
import { VerticalDrag } from "./verticalDrag";

export interface ReadoutOptions {
  label: string;
  caption?: string;
  min: number;
  max: number;
  step: number; // one notch, key or drag unit
  fine?: number; // with Shift
  pixelsPerStep?: number;
  format: (value: number) => string; // what the display shows
  parse?: (text: string) => number | null;
  onChange: (value: number) => void; // each new value
  onEnd?: () => void; // after a drag, notch, key or typed value
  className?: string;
}

export class Readout {
  readonly el: HTMLDivElement;
  private readonly display: HTMLSpanElement;
  private value: number;
  private readonly drag: VerticalDrag;
  private moved = false; // the drag went a step or more
  private readonly wheelRest = { value: 0 };
  private editor: HTMLInputElement | null = null;

  constructor(private readonly opts: ReadoutOptions) {
    this.value = opts.min;
    this.display = h("span", { class: "readout-value", "aria-hidden": "true" });
    this.el = h(
      "div",
      {
        class: `readout ${opts.className ?? ""}`,
        role: "spinbutton",
        tabindex: 0,
        "aria-label": opts.label,
        "aria-valuemin": opts.min,
        "aria-valuemax": opts.max,
      },
      this.display,
      opts.caption ? h("span", { class: "readout-cap", "aria-hidden": "true", text: opts.caption }) : null,
    );
    this.drag = new VerticalDrag(this.el, {
      canStart: () => !this.editor && !this.el.classList.contains("disabled"),
      value: () => this.value,
      onBegin: () => (this.moved = false),
      onMove: (from, rise, fine) => {
        const unit = fine ? (this.opts.fine ?? this.opts.step) : this.opts.step;
        const pixels = (this.opts.pixelsPerStep ?? 6) * panelZoom();
        const steps = Math.trunc(rise / pixels);
        if (steps !== 0) this.moved = true;
        this.change(from + steps * unit);
      },
      onEnd: () => {
        if (this.moved) this.opts.onEnd?.();
      },
    });
    this.el.addEventListener("dblclick", () => this.edit());
    this.el.addEventListener("wheel", (e) => this.wheel(e), { passive: false });
    this.el.addEventListener("keydown", (e) => this.key(e));
    this.render();
  }

  setValue(value: number): void {
    if (this.drag.dragging || this.editor) return;
    const v = this.round(value);
    if (v === this.value) return;
    this.value = v;
    this.render();
  }

  get current(): number {
    return this.value;
  }

  set disabled(off: boolean) {
    this.el.classList.toggle("disabled", off);
    setAttr(this.el, "aria-disabled", String(off));
  }

  private round(value: number): number {
    const unit = this.opts.fine ?? this.opts.step;
    return clamp(Math.round(value / unit) * unit, this.opts.min, this.opts.max);
  }

  private render(): void {
    const text = this.opts.format(this.value);
    setText(this.display, text);
    setAttr(this.el, "aria-valuenow", String(Math.round(this.value * 1000) / 1000));
    setAttr(this.el, "aria-valuetext", text);
  }

  private change(value: number): void {
    const v = this.round(value);
    if (v === this.value) return;
    this.value = v;
    this.render();
    this.opts.onChange(v);
  }

  private wheel(event: WheelEvent): void {
    if (this.el.classList.contains("disabled") || this.editor) return;
    event.preventDefault();
    const notches = wheelNotches(event, this.wheelRest);
    if (notches === 0) return;
    this.change(this.value + notches * (event.shiftKey ? (this.opts.fine ?? this.opts.step) : this.opts.step));
    this.opts.onEnd?.();
  }

  private key(event: KeyboardEvent): void {
    if (this.editor || this.el.classList.contains("disabled")) return;
    const unit = event.shiftKey ? (this.opts.fine ?? this.opts.step) : this.opts.step;
    const moves: Record<string, number> = { ArrowUp: unit, ArrowRight: unit, ArrowDown: -unit, ArrowLeft: -unit, PageUp: unit * 10, PageDown: -unit * 10 };
    if (event.key in moves) this.change(this.value + moves[event.key]);
    else if (event.key === "Home") this.change(this.opts.min);
    else if (event.key === "End") this.change(this.opts.max);
    else if (event.key === "Enter") {
      event.preventDefault();
      this.edit();
      return;
    } else return;
    event.preventDefault();
    event.stopPropagation();
    this.opts.onEnd?.();
  }

  // Typing a value: an input over the display, the same size.
  edit(): void {
    if (this.editor || this.el.classList.contains("disabled")) return;
    hideBubble();
    const input = h("input", {
      class: "readout-edit",
      type: "text",
      inputmode: "decimal",
      "aria-label": this.opts.label,
      value: this.opts.format(this.value).replace(/[^0-9.\-]/g, ""),
    });
    this.editor = input;
    this.el.append(input);
    input.focus();
    input.select();
    let done = false;
    const finish = (keep: boolean) => {
      if (done) return;
      done = true;
      const text = input.value;
      input.remove();
      this.editor = null;
      this.el.focus({ preventScroll: true });
      if (!keep) return;
      const parsed = this.opts.parse ? this.opts.parse(text) : Number.parseFloat(text);
      if (parsed === null || !Number.isFinite(parsed)) return;
      this.change(parsed);
      this.opts.onEnd?.();
    };
    input.addEventListener("keydown", (e) => {
      e.stopPropagation();
      if (e.key === "Enter") finish(true);
      else if (e.key === "Escape") finish(false);
    });
    input.addEventListener("blur", () => finish(true));
  }
}
