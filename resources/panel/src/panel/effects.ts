// The shared sections: reverb, delay, master and the global voice settings.

import { Toggle } from "../controls/choice";
import { h } from "../lib/dom";
import { CHOKES, DELAY_TIMES, MASTER_DISTS } from "../model/voices";
import { paramChoice, paramKnob, paramToggle } from "./bind";
import type { PanelHost } from "./host";

function section(name: string, className: string, ...controls: HTMLElement[]): HTMLElement {
  return h("section", { class: `fx ${className}`, "aria-label": name }, h("h2", { class: "section-title", text: name }), h("div", { class: "fx-controls" }, ...controls));
}

export class Effects {
  readonly reverb: HTMLElement;
  readonly delay: HTMLElement;
  readonly master: HTMLElement;
  readonly gm: Toggle;

  constructor(host: PanelHost) {
    const k = (id: string, caption: string, label: string, size: "s" | "m" | "l" = "m") => paramKnob(host, id, caption, label, { size }).el;
    this.reverb = section(
      "Reverb",
      "reverb",
      k("rev_decay", "Decay", "Reverb decay"),
      k("rev_tone", "Tone", "Reverb tone"),
      k("rev_hpf", "HPF", "Reverb high-pass"),
      k("rev_level", "Level", "Reverb level"),
    );
    this.delay = section(
      "Delay",
      "delay",
      paramChoice(host, "dly_time", "Time", "Delay time", DELAY_TIMES, "note").el,
      k("dly_fdbk", "Fdbk", "Delay feedback"),
      k("dly_tone", "Tone", "Delay tone"),
      k("dly_hpf", "HPF", "Delay high-pass"),
      k("dly_level", "Level", "Delay level"),
      h("div", { class: "switch-cell" }, paramToggle(host, "dly_pp", "Ping-pong", "Delay ping-pong").el),
    );
    this.gm = new Toggle("General MIDI note map", "GM map", (on) => host.send("appAction", on ? "gm:1" : "gm:0"));
    host.params.subscribe("note_map", (v) => this.gm.setOn(v >= 0.5));
    this.master = section(
      "Master",
      "master",
      paramChoice(host, "master_dist", "Dist", "Master distortion", MASTER_DISTS).el,
      k("master_drive", "Drive", "Master drive"),
      k("comp", "Comp", "Compressor"),
      k("volume", "Volume", "Master volume", "l"),
      k("vel_depth", "Vel", "Velocity depth"),
      paramChoice(host, "hh_choke", "Choke", "Hi-hat choke", CHOKES).el,
      h("div", { class: "switch-cell" }, this.gm.el),
    );
  }
}
