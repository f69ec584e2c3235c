// The five interfaces: each arranges the same parts (header groups,
// sequencer, strips, pads, effects, rings) for its own way of working, at
// its own design size. The parts keep their state when the interface
// changes; only where they sit and how large they are drawn differs.

import { h } from "../lib/dom";
import type { Effects } from "./effects";
import type { HeaderParts } from "./header";
import type { Iface } from "./looks";
import type { Pads } from "./pads";
import type { Radar } from "./radar";
import type { Sequencer } from "./sequencer";
import type { Strips } from "./strips";

export interface Parts {
  header: HeaderParts;
  sequencer: Sequencer;
  strips: Strips;
  pads: Pads;
  effects: Effects;
  // The full desk's part switch for small windows.
  areaSwitch: HTMLElement;
  // Step recording from the pads: the switch and the step it writes to.
  recorder: HTMLElement;
  // A master volume knob of its own, for the interfaces without the master section.
  volume: HTMLElement;
  radar(): Radar;
}

// The size the interface is drawn at for a window, in design pixels.
export interface Frame {
  width: number;
  height: number;
  compact: boolean;
}

export interface Layout {
  frame(width: number, height: number): Frame;
  build(parts: Parts): Node[];
  // The pattern views it shows: the step grid, the rings.
  readonly grid: boolean;
  readonly rings: boolean;
}

function bar(className: string, ...children: Node[]): HTMLElement {
  return h("header", { class: `topbar ${className}` }, ...children);
}

function fixed(width: number, height: number): (w: number, hh: number) => Frame {
  return () => ({ width, height, compact: false });
}

// Below this share of its design size the desk shows one part at a time.
const COMPACT_BELOW = 0.78;

const full: Layout = {
  grid: true,
  rings: false,
  frame(width, height) {
    const zoom = Math.min(width / 1152, height / 720);
    return zoom < COMPACT_BELOW ? { width: 640, height: 400, compact: true } : { width: 1152, height: 720, compact: false };
  },
  build(p) {
    const x = p.header;
    return [
      bar("", x.brand, x.display, x.kit, x.transport, x.tempo, x.swing, x.accent, x.fill, x.enabled, x.meter, x.sheets, h("span", { class: "row-break", "aria-hidden": "true" }), p.areaSwitch),
      h(
        "div",
        { class: "deck" },
        p.sequencer.el,
        h("aside", { class: "side" }, h("div", { class: "side-top" }, p.pads.el, p.effects.master), p.effects.reverb, p.effects.delay),
      ),
      p.strips.el,
    ];
  },
};

// Four quadrants with larger controls: the sequencer, the selected voice,
// the effects, the master (with the pads and the meter).
const quadraverb: Layout = {
  grid: true,
  rings: false,
  frame: fixed(1024, 640),
  build(p) {
    const x = p.header;
    return [
      bar("", x.display, x.kit, x.transport, x.tempo, x.swing, x.accent, x.fill, x.enabled, x.sheets),
      h(
        "div",
        { class: "quads" },
        p.sequencer.el,
        p.strips.el,
        h("div", { class: "quad fx-quad" }, p.effects.reverb, p.effects.delay),
        h("div", { class: "quad master-quad" }, p.pads.el, p.effects.master, h("div", { class: "quad-meter" }, x.meter)),
      ),
    ];
  },
};

// Pads for playing by hand, two columns either side of the selected voice.
const kamon: Layout = {
  grid: false,
  rings: false,
  frame: fixed(960, 600),
  build(p) {
    const x = p.header;
    return [
      bar("", x.display, x.kit, x.transport, x.tempo, x.fill, p.recorder, x.meter, x.sheets),
      h("div", { class: "kamon-stage" }, p.pads.el, p.strips.el),
    ];
  },
};

// The smallest: transport, tempo, pads, fill, kit and master volume.
const hanko: Layout = {
  grid: false,
  rings: false,
  frame: fixed(576, 360),
  build(p) {
    const x = p.header;
    return [
      bar("hanko-top", x.display, x.kit, x.meter, x.sheets),
      bar("hanko-play", x.transport, x.tempo, x.fill, p.recorder, p.volume),
      p.pads.el,
    ];
  },
};

// The pattern as rings, one per lane, with a hand sweeping round.
const radar: Layout = {
  grid: false,
  rings: true,
  frame: fixed(960, 600),
  build(p) {
    const x = p.header;
    const rings = p.radar();
    return [
      bar("", x.display, x.kit, x.transport, x.tempo, x.swing, x.fill, x.meter, x.sheets),
      h("div", { class: "radar-stage" }, rings.el, h("aside", { class: "radar-side" }, rings.lanePanel, p.pads.el, p.volume)),
    ];
  },
};

export const LAYOUTS: Record<Iface, Layout> = { full, quadraverb, kamon, hanko, radar };
