// A selector for a list of choices: the system's own list control, dressed
// as a small display, with a caption.

import { h, setAttr } from "../lib/dom";

export interface ChoiceOptions {
  label: string;
  caption?: string;
  options: string[];
  onChange: (index: number) => void;
  className?: string;
}

export class Choice {
  readonly el: HTMLElement;
  readonly select: HTMLSelectElement;
  private index = -1;

  constructor(private readonly opts: ChoiceOptions) {
    this.select = h("select", { class: "choice-box", "aria-label": opts.label });
    this.setOptions(opts.options);
    this.select.addEventListener("change", () => {
      const index = this.select.selectedIndex;
      if (index < 0 || index === this.index) return;
      this.index = index;
      opts.onChange(index);
    });
    this.el = opts.caption
      ? h("div", { class: `choice ${opts.className ?? ""}` }, this.select, h("span", { class: "choice-cap", "aria-hidden": "true", text: opts.caption }))
      : this.select;
    if (!opts.caption && opts.className) this.select.classList.add(...opts.className.split(" ").filter(Boolean));
  }

  setOptions(options: string[]): void {
    const same =
      this.select.options.length === options.length && options.every((text, i) => this.select.options[i].text === text);
    if (same) return;
    this.select.replaceChildren(...options.map((text, i) => h("option", { value: i, text })));
    this.opts.options = options;
    if (this.index >= 0 && this.index < options.length) this.select.selectedIndex = this.index;
  }

  setIndex(index: number): void {
    if (index === this.index || index < 0 || index >= this.select.options.length) return;
    this.index = index;
    this.select.selectedIndex = index;
  }

  get current(): number {
    return this.index;
  }

  set disabled(off: boolean) {
    this.select.disabled = off;
  }
}

// A latching button with a lamp.
export class Toggle {
  readonly el: HTMLButtonElement;
  private on = false;

  constructor(label: string, text: string, onPress: (on: boolean) => void, className = "") {
    this.el = h("button", { type: "button", class: `toggle ${className}`, "aria-pressed": "false", "aria-label": label }, h("span", { class: "lamp", "aria-hidden": "true" }), h("span", { class: "toggle-text", text }));
    this.el.addEventListener("click", () => onPress(!this.on));
  }

  setOn(on: boolean): void {
    if (on === this.on) return;
    this.on = on;
    setAttr(this.el, "aria-pressed", String(on));
  }

  get isOn(): boolean {
    return this.on;
  }
}
