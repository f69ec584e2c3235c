// Sixteen pads: a voice sounds on press, and each pad flashes when its
// voice is hit, by the sequencer, MIDI or a press.

import { h, toggleClass } from "../lib/dom";
import { VOICES } from "../model/voices";
import type { PanelHost } from "./host";

export class Pads {
  readonly el: HTMLElement;
  private readonly pads: HTMLButtonElement[] = [];

  constructor(host: PanelHost) {
    this.el = h("section", { class: "pads", "aria-label": "Pads" });
    for (const voice of VOICES) {
      const pad = h("button", { type: "button", class: `pad fam-${voice.family}`, "aria-label": `Play ${voice.name}` }, h("span", { class: "pad-code", text: voice.code }), h("span", { class: "pad-name", text: voice.short }));
      pad.addEventListener("pointerdown", (event) => {
        if (event.button !== 0) return;
        host.send("audition", voice.index);
        host.selectVoice(voice.index);
      });
      pad.addEventListener("keydown", (event) => {
        if (event.key === "Enter" && !event.repeat) {
          event.preventDefault();
          host.send("audition", voice.index);
          host.selectVoice(voice.index);
        }
      });
      this.pads.push(pad);
      this.el.append(pad);
    }
  }

  flash(voice: number, on: boolean): void {
    toggleClass(this.pads[voice], "hit", on);
  }

  select(voice: number): void {
    this.pads.forEach((pad, i) => toggleClass(pad, "selected", i === voice));
  }
}
