// Sixteen buttons, one per pattern of the bank: the pattern's number and
// name, pressed for the one the editor shows, lit for the one that plays,
// a blinking lamp for the one waiting to take over and a small mark for a
// pattern with steps. Each redraw touches only the buttons whose state
// changed, so the ticks can call it as they come.
//
// MIDI learns the buttons as "pattern_1" to "pattern_16": in learn mode a
// click on one picks it for learning and its keys (the bank's tools too)
// rest.

import { h, setAttr, setText, toggleClass } from "../lib/dom";
import { PATTERNS, patternNumber, type Bank } from "../model/bank";
import { learnable, learningNow } from "./learn";

export class BankPads {
  readonly el: HTMLElement;
  readonly buttons: HTMLButtonElement[] = [];
  private readonly names: HTMLSpanElement[] = [];
  private readonly drawn: string[] = [];

  constructor(
    className: string,
    pick: (pattern: number) => void,
    key: (pattern: number, event: KeyboardEvent) => void,
  ) {
    this.el = h("div", { class: `bank-pads ${className}`, role: "group", "aria-label": "Patterns" });
    for (let pattern = 0; pattern < PATTERNS; ++pattern) {
      const name = h("span", { class: "bank-name" });
      const button = h(
        "button",
        { type: "button", class: "bank-pad", "aria-pressed": "false", "aria-label": `Pattern ${patternNumber(pattern)}` },
        h("span", { class: "bank-num", text: patternNumber(pattern) }),
        name,
        h("span", { class: "bank-used", "aria-hidden": "true" }),
        h("span", { class: "bank-lamp", "aria-hidden": "true" }),
      );
      button.dataset.pattern = String(pattern);
      button.addEventListener("click", () => pick(pattern));
      button.addEventListener("keydown", (e) => {
        if (!learningNow()) key(pattern, e);
      });
      learnable(button, learnTarget(pattern), `Pattern ${patternNumber(pattern)}`);
      this.buttons.push(button);
      this.names.push(name);
      this.drawn.push("");
      this.el.append(button);
    }
  }

  // `selected` is the pattern shown as edited: the one asked for, until
  // the program has it.
  render(bank: Bank, selected: number): void {
    for (let pattern = 0; pattern < PATTERNS; ++pattern) {
      const name = bank.names[pattern];
      const isSelected = pattern === selected;
      const playing = pattern === bank.playing;
      const queued = pattern === bank.queued;
      const used = bank.used[pattern];
      const key = `${name}|${isSelected}|${playing}|${queued}|${used}`;
      if (key === this.drawn[pattern]) continue;
      this.drawn[pattern] = key;
      const button = this.buttons[pattern];
      setText(this.names[pattern], name);
      toggleClass(button, "named", name !== "");
      toggleClass(button, "playing", playing);
      toggleClass(button, "queued", queued);
      toggleClass(button, "used", used);
      setAttr(button, "aria-pressed", String(isSelected));
      setAttr(button, "title", name ? `${patternNumber(pattern)} ${name}` : `Pattern ${patternNumber(pattern)}`);
      const state = [name, playing && "playing", queued && "queued", !used && "empty"].filter(Boolean).join(", ");
      const label = `Pattern ${patternNumber(pattern)}${state ? `, ${state}` : ""}`;
      learnable(button, learnTarget(pattern), `Pattern ${patternNumber(pattern)}`, { label });
    }
  }
}

// What MIDI learn knows a pattern's button as.
function learnTarget(pattern: number): string {
  return `pattern_${patternNumber(pattern)}`;
}
