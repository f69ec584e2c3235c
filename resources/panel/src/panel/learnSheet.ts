// The header's MIDI sheet: learn mode on or off, and the mappings the
// program has learned, one row each with the control's name, where its MIDI
// comes from, how it reads it and a button that removes it; below them,
// clearing them all and saving them as the mappings new sessions start
// with.

import { Toggle } from "../controls/choice";
import { confirmAction } from "../controls/dialog";
import { Popover, menuItem } from "../controls/popover";
import { h } from "../lib/dom";
import type { LearnInputKind } from "../nativeCalls";
import { inputFits, LEARN_INPUTS, type LearnMode, sourceText } from "./learn";

const INPUT_NAMES: Record<LearnInputKind, string> = {
  cc: "Absolute",
  cc14: "14-bit",
  rel2: "Relative (1/127)",
  rel64: "Relative (65/63)",
  note: "Note",
};

export class LearnSheet {
  private readonly sheet: Popover;
  private readonly toggle: Toggle;

  constructor(private readonly learn: LearnMode) {
    this.sheet = new Popover("MIDI learn and mappings", "MIDI", "dialog", "learn-sheet");
    this.sheet.el.classList.add("learn-pop");
    this.toggle = new Toggle("MIDI learn", "Learn", (on) => {
      learn.setOn(on);
      // The controls to pick are under the sheet.
      if (on) this.sheet.close();
    }, "option");
    this.toggle.el.dataset.part = "learn";
    this.toggle.el.title = "Esc ends learning too";
    this.sheet.onOpen = () => this.fill();
    learn.onChange(() => {
      this.sheet.button.classList.toggle("on", learn.isOn);
      this.toggle.setOn(learn.isOn);
      if (this.sheet.isOpen) this.fill();
    });
  }

  get el(): HTMLElement {
    return this.sheet.el;
  }

  private fill(): void {
    const learn = this.learn;
    // The focus stays on the same row's part as the list is drawn again.
    const focused = document.activeElement instanceof HTMLElement && this.sheet.sheet.contains(document.activeElement) ? document.activeElement.dataset.part : undefined;
    const rows = learn.mappings.map((m, index) => {
      const name = learn.name(m.target);
      const input = h("select", { class: "choice-box learn-input", "aria-label": `Input of ${name}` });
      input.dataset.part = `input-${index}`;
      for (const kind of LEARN_INPUTS) {
        const option = h("option", { value: kind, text: INPUT_NAMES[kind] });
        option.disabled = !inputFits(m, kind);
        input.append(option);
      }
      input.value = m.input;
      input.addEventListener("change", async () => {
        const kind = input.value as LearnInputKind;
        if (!(await learn.setInput(index, kind))) {
          learn.say(`${name} can't read its MIDI as ${INPUT_NAMES[kind].toLowerCase()}`);
          input.value = learn.mappings[index]?.input ?? m.input;
        }
      });
      const remove = h("button", { type: "button", class: "learn-remove", "aria-label": `Remove ${name}`, title: "Remove", text: "✕" });
      remove.dataset.part = `remove-${index}`;
      remove.addEventListener("click", async () => {
        if (!(await learn.remove(index))) learn.say(`Couldn't remove ${name}`);
      });
      return h(
        "div",
        { class: "learn-row", role: "group", "aria-label": name },
        h("span", { class: "learn-name", text: name, title: name }),
        h("span", { class: "learn-source", text: sourceText(m) }),
        input,
        remove,
      );
    });
    const clear = menuItem("Clear all", () => void this.clearAll(), "Clear all mappings");
    clear.disabled = rows.length === 0;
    clear.dataset.part = "clear";
    const save = menuItem("Save as default for new sessions", () => void learn.saveDefault());
    save.dataset.part = "save";
    this.sheet.sheet.replaceChildren(
      h("h3", { text: "MIDI learn" }),
      this.toggle.el,
      h("p", { class: "sheet-note", text: "Pick a control, then move one on your MIDI device." }),
      h("h3", { text: "Mappings" }),
      ...(learn.problem ? [h("p", { class: "sheet-note learn-problem", role: "alert", title: learn.problem, text: learn.problem })] : []),
      rows.length ? h("div", { class: "learn-list" }, ...rows) : h("p", { class: "sheet-note", text: "None learned yet" }),
      h("div", { class: "sheet-actions" }, clear, save),
    );
    if (focused) this.sheet.sheet.querySelector<HTMLElement>(`[data-part="${focused}"]`)?.focus({ preventScroll: true });
  }

  private async clearAll(): Promise<void> {
    if (await confirmAction("Clear MIDI mappings", "Forget every control learned from MIDI? This can't be undone.", "Clear all")) this.learn.clear();
  }
}
