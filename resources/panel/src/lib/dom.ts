// Small helpers for building and reading the panel without a framework: the
// panel's parts are long-lived objects that keep their elements and change
// only what a new value changes.

export type Attributes = Record<string, string | number | boolean | undefined>;
export type Child = Node | string | null | undefined | false;

export function h<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  attributes: Attributes = {},
  ...children: Child[]
): HTMLElementTagNameMap[K] {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (value === undefined || value === false) continue;
    if (name === "text") element.textContent = String(value);
    else if (name === "class") element.className = String(value);
    else if (value === true) element.setAttribute(name, "");
    else element.setAttribute(name, String(value));
  }
  for (const child of children) if (child !== null && child !== undefined && child !== false) element.append(child);
  return element;
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function finite(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

export function clamp(value: number, low: number, high: number): number {
  return value < low ? low : value > high ? high : value;
}

export function stringList(value: unknown): string[] | null {
  return Array.isArray(value) && value.every((item) => typeof item === "string") ? (value as string[]) : null;
}

// Sets a text only when it differs, so that unchanged values cost nothing.
export function setText(element: Element, text: string): void {
  if (element.textContent !== text) element.textContent = text;
}

export function setAttr(element: Element, name: string, value: string): void {
  if (element.getAttribute(name) !== value) element.setAttribute(name, value);
}

export function toggleClass(element: Element, name: string, on: boolean): void {
  if (element.classList.contains(name) !== on) element.classList.toggle(name, on);
}

export function hasModifier(event: MouseEvent | KeyboardEvent): boolean {
  return event.shiftKey || event.altKey || event.ctrlKey || event.metaKey;
}

// Text inputs keep their keys (space, arrows, Ctrl+Z) to themselves.
export function isTextEntry(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLTextAreaElement || target.isContentEditable) return true;
  return target instanceof HTMLInputElement && !["button", "checkbox", "radio", "range", "file"].includes(target.type);
}

// The scale the panel is drawn at (its design size is 1152 x 720): pointer
// distances for drags grow with it.
let zoom = 1;
export function panelZoom(): number {
  return zoom;
}
export function setPanelZoom(value: number): void {
  if (Number.isFinite(value) && value > 0) zoom = value;
}

// Wheel notches in one wheel event: one per event from a mouse wheel, and the
// small deltas of a touchpad gathered into notches in `rest`.
export function wheelNotches(event: WheelEvent, rest: { value: number }): number {
  if (event.deltaMode !== WheelEvent.DOM_DELTA_PIXEL) return -Math.sign(event.deltaY);
  if (Math.abs(event.deltaY) >= 50) {
    rest.value = 0;
    return -Math.sign(event.deltaY);
  }
  rest.value -= event.deltaY / 100;
  const notches = Math.trunc(rest.value);
  rest.value -= notches;
  return notches;
}
