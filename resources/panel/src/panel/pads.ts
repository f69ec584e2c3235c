// Sixteen pads: a voice sounds on press, and each pad flashes when its
// voice is hit, by the sequencer, MIDI or a press. Where a pad is struck
// gives the hit its velocity: hardest in the middle, softest at the rim, as
// on a drum head. A pad played from the keyboard hits at the default.

import { clamp, h, toggleClass } from "../lib/dom";
import { DEFAULT_VELOCITY } from "../model/pattern";
import { VOICES } from "../model/voices";
import type { PanelHost } from "./host";
import { learnable } from "./learn";

const RIM_VELOCITY = 40;

// The velocity of a strike at (x, y) on a pad's box.
export function strikeVelocity(box: { left: number; top: number; width: number; height: number }, x: number, y: number): number {
  if (!(box.width > 0 && box.height > 0)) return DEFAULT_VELOCITY;
  const dx = Math.abs(x - (box.left + box.width / 2)) / (box.width / 2);
  const dy = Math.abs(y - (box.top + box.height / 2)) / (box.height / 2);
  const d = clamp(Math.max(dx, dy), 0, 1);
  return Math.round(127 - d * (127 - RIM_VELOCITY));
}

export class Pads {
  readonly el: HTMLElement;
  private readonly pads: HTMLButtonElement[] = [];

  constructor(private readonly host: PanelHost) {
    this.el = h("section", { class: "pads", "aria-label": "Pads" });
    for (const voice of VOICES) {
      const pad = h(
        "button",
        { type: "button", class: `pad fam-${voice.family}`, "aria-label": `Play ${voice.name}` },
        h("span", { class: "pad-level", "aria-hidden": "true" }),
        h("span", { class: "pad-code", text: voice.code }),
        h("span", { class: "pad-name", text: voice.short }),
      );
      pad.addEventListener("pointerdown", (event) => {
        if (event.button !== 0) return;
        this.strike(voice.index, strikeVelocity(pad.getBoundingClientRect(), event.clientX, event.clientY));
      });
      pad.addEventListener("keydown", (event) => {
        if (event.key === "Enter" && !event.repeat) {
          event.preventDefault();
          this.strike(voice.index, DEFAULT_VELOCITY);
        }
      });
      learnable(pad, `pad_${voice.id}`, `${voice.name} pad`, { label: `Play ${voice.name}` });
      this.pads.push(pad);
      this.el.append(pad);
    }
  }

  private strike(voice: number, velocity: number): void {
    this.pads[voice].style.setProperty("--hv", (velocity / 127).toFixed(3));
    this.pads[voice].dataset.velocity = String(velocity);
    this.host.send("audition", voice);
    this.host.padHit(voice, velocity);
    this.host.selectVoice(voice);
  }

  flash(voice: number, on: boolean): void {
    toggleClass(this.pads[voice], "hit", on);
  }

  select(voice: number): void {
    this.pads.forEach((pad, i) => toggleClass(pad, "selected", i === voice));
  }
}
