// Modal questions: a name to type, a yes or no.

import { h } from "../lib/dom";

let nextId = 1;

function modal(title: string, body: HTMLElement[], buttons: HTMLButtonElement[], onEscape: () => void): () => void {
  const previous = document.activeElement;
  const titleId = `dialog-title-${nextId++}`;
  const dialog = h(
    "div",
    { class: "modal", role: "dialog", "aria-modal": "true", "aria-labelledby": titleId },
    h("h2", { id: titleId, text: title }),
    ...body,
    h("div", { class: "modal-buttons" }, ...buttons),
  );
  const backdrop = h("div", { class: "modal-backdrop" }, dialog);
  const onKey = (event: KeyboardEvent) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onEscape();
    }
  };
  document.addEventListener("keydown", onKey, true);
  document.body.append(backdrop);
  return () => {
    document.removeEventListener("keydown", onKey, true);
    backdrop.remove();
    if (previous instanceof HTMLElement && previous.isConnected) previous.focus({ preventScroll: true });
  };
}

export interface NameOptions {
  okText?: string;
  maxLength?: number;
  // An empty name is an answer too (it takes a name away).
  allowEmpty?: boolean;
  hint?: string;
}

// A name typed, trimmed; null when the question was cancelled.
export function askName(title: string, label: string, initial: string, options: NameOptions = {}): Promise<string | null> {
  const { okText = "Save", maxLength = 64, allowEmpty = false, hint } = options;
  return new Promise((resolve) => {
    const input = h("input", { type: "text", class: "modal-input", "aria-label": label, value: initial, maxlength: maxLength, spellcheck: "false" });
    const ok = h("button", { type: "button", class: "primary", text: okText });
    const cancel = h("button", { type: "button", text: "Cancel" });
    let close = () => {};
    const finish = (value: string | null) => {
      close();
      resolve(value);
    };
    const answer = () => {
      const value = input.value.trim();
      if (value || allowEmpty) finish(value);
      else input.focus();
    };
    const body: HTMLElement[] = [h("label", { class: "modal-label" }, h("span", { text: label }), input)];
    if (hint) body.push(h("p", { class: "modal-status", text: hint }));
    close = modal(title, body, [ok, cancel], () => finish(null));
    ok.addEventListener("click", answer);
    cancel.addEventListener("click", () => finish(null));
    input.addEventListener("keydown", (e) => {
      if (e.key !== "Enter") return;
      // Else the key goes on to the button the focus returns to, and
      // presses it.
      e.preventDefault();
      answer();
    });
    input.focus();
    input.select();
  });
}

export function confirmAction(title: string, text: string, okText: string): Promise<boolean> {
  return new Promise((resolve) => {
    const ok = h("button", { type: "button", class: "primary danger", text: okText });
    const cancel = h("button", { type: "button", text: "Cancel" });
    let close = () => {};
    const finish = (value: boolean) => {
      close();
      resolve(value);
    };
    close = modal(title, [h("p", { class: "modal-status", text })], [ok, cancel], () => finish(false));
    ok.addEventListener("click", () => finish(true));
    cancel.addEventListener("click", () => finish(false));
    cancel.focus();
  });
}
