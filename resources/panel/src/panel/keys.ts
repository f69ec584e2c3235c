// The panel's keys wherever the focus is, except in text entries and under
// a modal question: Space plays or stops, Ctrl+Z (or Cmd+Z) undoes,
// Ctrl+Shift+Z and Ctrl+Y redo. And in a plug-in host the program takes the
// keyboard from the host only while a text entry of the panel has focus:
// otherwise the host's shortcuts stay the host's.

import { isTextEntry } from "../lib/dom";

export interface KeyActions {
  playing(): boolean;
  transport(play: boolean): void;
  undo(): void;
  redo(): void;
  // Whether the panel wants the keyboard now changed.
  wantKeys(wanted: boolean): void;
}

export function installKeys(actions: KeyActions): void {
  let keysWanted = false;
  // The entry has the page's focus before the page has the keyboard: a
  // view without keys may get no focus events, so clicks are watched too.
  const trackFocus = () => {
    const wanted = isTextEntry(document.activeElement);
    if (wanted === keysWanted) return;
    keysWanted = wanted;
    actions.wantKeys(wanted);
  };
  const trackSoon = () => queueMicrotask(trackFocus);
  document.addEventListener("keydown", (e) => globalKey(e, actions));
  document.addEventListener("keyup", (e) => {
    if (e.key === " " && !isTextEntry(e.target) && !(e.target instanceof HTMLSelectElement)) e.preventDefault();
  });
  document.addEventListener("focusin", trackFocus);
  document.addEventListener("focusout", trackSoon);
  document.addEventListener("pointerup", trackSoon);
  document.addEventListener("dblclick", trackSoon);
  document.addEventListener("keyup", trackSoon);
}

function globalKey(event: KeyboardEvent, actions: KeyActions): void {
  if (event.defaultPrevented || isTextEntry(event.target) || document.querySelector(".modal-backdrop")) return;
  if (event.key === " " && !event.ctrlKey && !event.metaKey && !event.altKey) {
    if (event.target instanceof HTMLSelectElement) return;
    event.preventDefault();
    if (!event.repeat) actions.transport(!actions.playing());
    return;
  }
  if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === "z") {
    event.preventDefault();
    if (event.shiftKey) actions.redo();
    else actions.undo();
    return;
  }
  if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === "y") {
    event.preventDefault();
    actions.redo();
  }
}
