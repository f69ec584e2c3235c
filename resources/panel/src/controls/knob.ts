// A rotary control: vertical drag (up is more), Shift for fine steps, the
// wheel one step per notch, double-click to the default, arrow keys on
// focus. Every press, notch or key is one gesture: begin, values, end.

import { clamp, h, panelZoom, setAttr, wheelNotches } from "../lib/dom";
import { hideBubble, showBubble } from "./bubble";
import { VerticalDrag } from "./verticalDrag";

export interface KnobOptions {
  label: string; // accessible name
  caption: string; // the word under the knob
  steps: number; // positions between 0 and 1
  def: () => number;
  format: (value: number) => string;
  bipolar?: boolean; // the arc grows from the middle (pan, tune)
  size?: "s" | "m" | "l";
  onBegin?: () => void;
  onChange: (value: number) => void;
  onEnd?: () => void;
}

const DRAG_PIXELS = 160; // a full turn
const FINE = 8; // Shift makes a drag this much finer

export class Knob {
  readonly el: HTMLDivElement;
  private readonly caption: HTMLSpanElement;
  private value = 0;
  private readonly drag: VerticalDrag;
  private hovering = false;
  private readonly wheelRest = { value: 0 };

  constructor(private readonly options: KnobOptions) {
    this.caption = h("span", { class: "knob-cap", "aria-hidden": "true", text: options.caption });
    this.el = h(
      "div",
      {
        class: `knob knob-${options.size ?? "m"}${options.bipolar ? " bipolar" : ""}`,
        role: "slider",
        tabindex: 0,
        "aria-label": options.label,
        "aria-valuemin": 0,
        "aria-valuemax": options.steps,
        "aria-orientation": "vertical",
      },
      h("div", { class: "knob-dial", "aria-hidden": "true" }, h("div", { class: "knob-mark" })),
      this.caption,
    );
    this.drag = new VerticalDrag(this.el, {
      canStart: () => !this.drag.dragging && !this.el.classList.contains("disabled"),
      value: () => this.value,
      onBegin: () => {
        this.options.onBegin?.();
        this.showValue();
      },
      onMove: (from, rise, fine) => {
        const scale = panelZoom() * DRAG_PIXELS * (fine ? FINE : 1);
        this.change(from + rise / scale);
      },
      onEnd: () => {
        this.options.onEnd?.();
        if (!this.hovering) hideBubble(this.el);
      },
    });
    this.el.addEventListener("dblclick", () => this.commit(this.options.def()));
    this.el.addEventListener("wheel", (e) => this.wheel(e), { passive: false });
    this.el.addEventListener("keydown", (e) => this.key(e));
    this.el.addEventListener("pointerenter", () => {
      this.hovering = true;
      this.showValue();
    });
    this.el.addEventListener("pointerleave", () => {
      this.hovering = false;
      if (!this.drag.dragging) hideBubble(this.el);
    });
    this.el.addEventListener("focus", () => {
      if (this.el.matches(":focus-visible")) this.showValue();
    });
    this.el.addEventListener("blur", () => hideBubble(this.el));
    this.render();
  }

  // A value from outside; a drag in progress keeps its own.
  setValue(value: number): void {
    if (this.drag.dragging) return;
    const v = this.snap(value);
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

  private snap(value: number): number {
    return Math.round(clamp(value, 0, 1) * this.options.steps) / this.options.steps;
  }

  private render(): void {
    const p = this.value;
    const from = this.options.bipolar ? Math.min(p, 0.5) : 0;
    const to = this.options.bipolar ? Math.max(p, 0.5) : p;
    this.el.style.setProperty("--p", p.toFixed(4));
    this.el.style.setProperty("--a0", from.toFixed(4));
    this.el.style.setProperty("--a1", to.toFixed(4));
    const text = this.options.format(p);
    setAttr(this.el, "aria-valuenow", String(Math.round(p * this.options.steps)));
    setAttr(this.el, "aria-valuetext", text);
    if (this.drag.dragging || this.hovering || document.activeElement === this.el) showBubble(this.el, `${this.options.caption} ${text}`);
  }

  private showValue(): void {
    showBubble(this.el, `${this.options.caption} ${this.options.format(this.value)}`);
  }

  private change(value: number): void {
    const v = this.snap(value);
    if (v === this.value) return;
    this.value = v;
    this.render();
    this.options.onChange(v);
  }

  // One whole gesture: a notch, a key, a double-click.
  private commit(value: number): void {
    if (this.drag.dragging) return;
    this.options.onBegin?.();
    this.change(value);
    this.options.onEnd?.();
    this.showValue();
  }

  private wheel(event: WheelEvent): void {
    if (this.el.classList.contains("disabled")) return;
    event.preventDefault();
    const notches = wheelNotches(event, this.wheelRest);
    if (notches !== 0) this.commit(this.value + notches / this.options.steps);
  }

  private key(event: KeyboardEvent): void {
    if (this.el.classList.contains("disabled")) return;
    const step = 1 / this.options.steps;
    const big = Math.max(step, 1 / 8);
    const moves: Record<string, number> = {
      ArrowUp: step,
      ArrowRight: step,
      ArrowDown: -step,
      ArrowLeft: -step,
      PageUp: big,
      PageDown: -big,
    };
    let target: number | null = null;
    if (event.key in moves) target = this.value + moves[event.key];
    else if (event.key === "Home") target = 0;
    else if (event.key === "End") target = 1;
    else if (event.key === "Delete" || event.key === "Backspace") target = this.options.def();
    if (target === null) return;
    event.preventDefault();
    event.stopPropagation();
    this.commit(target);
  }

}
