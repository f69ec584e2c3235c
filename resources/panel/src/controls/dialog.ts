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

export function askName(title: string, label: string, initial: string, okText = "Save"): Promise<string | null> {
  return new Promise((resolve) => {
    const input = h("input", { type: "text", class: "modal-input", "aria-label": label, value: initial, maxlength: 64, spellcheck: "false" });
    const ok = h("button", { type: "button", class: "primary", text: okText });
    const cancel = h("button", { type: "button", text: "Cancel" });
    let close = () => {};
    const finish = (value: string | null) => {
      close();
      resolve(value);
    };
    close = modal(title, [h("label", { class: "modal-label" }, h("span", { text: label }), input)], [ok, cancel], () => finish(null));
    ok.addEventListener("click", () => (input.value.trim() ? finish(input.value.trim()) : input.focus()));
    cancel.addEventListener("click", () => finish(null));
    input.addEventListener("keydown", (e) => {
      if (e.key === "Enter" && input.value.trim()) finish(input.value.trim());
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
