// A button that opens a panel of items over the rest: menus of actions and
// small option sheets. Escape, a press outside or choosing an item closes it.

import { h, setAttr } from "../lib/dom";

let openOne: Popover | null = null;
let nextId = 1;

export class Popover {
  readonly el: HTMLDivElement;
  readonly button: HTMLButtonElement;
  readonly sheet: HTMLDivElement;

  constructor(label: string, text: string, role: "menu" | "dialog", className = "") {
    const id = `popover-${nextId++}`;
    this.button = h("button", {
      type: "button",
      class: "pop-button",
      "aria-haspopup": role === "menu" ? "menu" : "dialog",
      "aria-expanded": "false",
      "aria-controls": id,
      text,
    });
    if (label !== text) this.button.setAttribute("aria-label", label);
    this.sheet = h("div", { class: `pop-sheet ${className}`, id, role, "aria-label": label, hidden: true });
    this.el = h("div", { class: "pop" }, this.button, this.sheet);
    this.button.addEventListener("click", () => (this.isOpen ? this.close() : this.open()));
    this.sheet.addEventListener("keydown", (e) => this.key(e));
  }

  get isOpen(): boolean {
    return !this.sheet.hidden;
  }

  // Called before each opening, so that the contents are current.
  onOpen: () => void = () => {};

  open(): void {
    if (openOne && openOne !== this) openOne.close();
    this.onOpen();
    this.sheet.hidden = false;
    setAttr(this.button, "aria-expanded", "true");
    openOne = this;
    const first = this.items()[0];
    first?.focus();
  }

  close(returnFocus = true): void {
    if (!this.isOpen) return;
    this.sheet.hidden = true;
    setAttr(this.button, "aria-expanded", "false");
    if (openOne === this) openOne = null;
    if (returnFocus) this.button.focus({ preventScroll: true });
  }

  private items(): HTMLElement[] {
    return [...this.sheet.querySelectorAll<HTMLElement>("button:not(:disabled), select:not(:disabled), input:not(:disabled), [tabindex='0']")].filter(
      (item) => item.offsetParent !== null,
    );
  }

  private key(event: KeyboardEvent): void {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      this.close();
      return;
    }
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    if (event.target instanceof HTMLSelectElement || (event.target as HTMLElement).getAttribute?.("role") === "slider") return;
    const items = this.items();
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next = items[(at + (event.key === "ArrowDown" ? 1 : items.length - 1)) % items.length];
    if (next) {
      event.preventDefault();
      event.stopPropagation();
      next.focus();
    }
  }
}

// A press anywhere outside the open sheet closes it.
export function installPopoverDismiss(): void {
  document.addEventListener(
    "pointerdown",
    (event) => {
      if (openOne && !openOne.el.contains(event.target as Node)) openOne.close(false);
    },
    true,
  );
}

export function menuItem(text: string, action: () => void, label?: string): HTMLButtonElement {
  const item = h("button", { type: "button", role: "menuitem", class: "menu-item", text, "aria-label": label });
  item.addEventListener("click", action);
  return item;
}
