// Voice strips: per voice its own sound knobs, then drive and distortion
// type, reverb and delay sends, pan and level. A voice with fewer sound knobs
// gets larger ones, so that every strip keeps the same rows.

import { h, toggleClass } from "../lib/dom";
import { DIST_TYPES, SUFFIX_WORDS, VOICES, type Voice } from "../model/voices";
import { paramChoice, paramKnob } from "./bind";
import type { PanelHost } from "./host";

export class Strips {
  readonly el: HTMLElement;
  private readonly strips: HTMLElement[] = [];
  private readonly heads: HTMLElement[] = [];

  constructor(private readonly host: PanelHost) {
    this.el = h("section", { class: "strips", "aria-label": "Voices" });
    for (const voice of VOICES) {
      const strip = this.makeStrip(voice);
      this.strips.push(strip);
      this.el.append(strip);
    }
  }

  private makeStrip(voice: Voice): HTMLElement {
    const host = this.host;
    const knob = (suffix: string, size: "s" | "m" | "l" = "s") =>
      paramKnob(host, `${voice.id}_${suffix}`, short(suffix), `${voice.name} ${SUFFIX_WORDS[suffix].toLowerCase()}`, { size }).el;
    const own = ["tune", ...(voice.extras.length ? [voice.extras[0]] : []), "decay", ...voice.extras.slice(1)];
    const size = own.length <= 2 ? "m" : "s";
    const sound = h("div", { class: `strip-sound n${own.length}` }, ...own.map((suffix) => knob(suffix, size)));
    const dist = paramChoice(host, `${voice.id}_dist_type`, "Dist", `${voice.name} distortion`, DIST_TYPES, "strip-dist");
    const head = h("button", { type: "button", class: "strip-head", "aria-label": `Select ${voice.name} strip`, title: voice.name }, h("span", { class: "strip-code", text: voice.code }), h("span", { class: "strip-name", text: voice.name }));
    head.addEventListener("click", () => host.selectVoice(voice.index));
    this.heads.push(head);
    return h(
      "div",
      { class: `strip fam-${voice.family}`, role: "group", "aria-label": voice.name },
      head,
      sound,
      h("div", { class: "strip-mix" }, knob("drive"), dist.el, knob("rev"), knob("dly"), knob("pan"), knob("level")),
    );
  }

  select(voice: number): void {
    this.strips.forEach((strip, i) => toggleClass(strip, "selected", i === voice));
  }

  flash(voice: number, on: boolean): void {
    toggleClass(this.heads[voice], "hit", on);
  }
}

function short(suffix: string): string {
  return { rev: "Rev", dly: "Dly", dist_type: "Dist" }[suffix] ?? SUFFIX_WORDS[suffix];
}
