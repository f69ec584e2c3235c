// The value bubble: one small readout that floats over the control being
// turned or hovered, outside the layout so that nothing moves under it.

import { h, setText } from "../lib/dom";

let bubble: HTMLDivElement | null = null;
let owner: Element | null = null;

function element(): HTMLDivElement {
  if (!bubble) {
    bubble = h("div", { class: "value-bubble", "aria-hidden": "true" });
    document.body.append(bubble);
  }
  return bubble;
}

export function showBubble(anchor: Element, text: string): void {
  const b = element();
  setText(b, text);
  if (owner !== anchor || !b.classList.contains("shown")) {
    owner = anchor;
    const box = anchor.getBoundingClientRect();
    b.style.left = `${Math.round(box.left + box.width / 2)}px`;
    b.style.top = `${Math.round(box.top)}px`;
    b.classList.add("shown");
  }
}

export function hideBubble(anchor?: Element): void {
  if (anchor && anchor !== owner) return;
  owner = null;
  bubble?.classList.remove("shown");
}
