// The five interfaces: each arranges the same parts (header groups,
// sequencer, strips, pads, effects, rings, the pattern bank) for its own way
// of working, at its own design size. The bank's row goes where a frame has
// room for sixteen patterns; a small frame has the bank's button in its bar
// instead, so the interfaces that fold place both and show one. The parts keep their state when the interface
// changes; only where they sit and how large they are drawn differs.

import { h } from "../lib/dom";
import type { Effects } from "./effects";
import type { HeaderParts } from "./header";
import type { Iface } from "./looks";
import type { Pads } from "./pads";
import type { PatternBank } from "./patternBank";
import type { Radar } from "./radar";
import type { Sequencer } from "./sequencer";
import type { Strips } from "./strips";

export interface Parts {
  header: HeaderParts;
  sequencer: Sequencer;
  strips: Strips;
  pads: Pads;
  effects: Effects;
  // The pattern bank: a row of its own, or a small button in a bar.
  bank: PatternBank;
  // The switch between the parts of a compact frame.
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

// A part a small window shows on its own: its id, its button's text and
// accessible name.
export type AreaInfo = readonly [id: string, text: string, label: string];

export interface Layout {
  frame(width: number, height: number): Frame;
  // The parts a compact frame shows one at a time; the first is the default.
  readonly areas: readonly AreaInfo[];
  build(parts: Parts): Node[];
  // The pattern views it shows: the step grid, the rings.
  readonly grid: boolean;
  readonly rings: boolean;
  // The grid has the step editor beside it.
  readonly details: boolean;
}

function bar(className: string, ...children: Node[]): HTMLElement {
  return h("header", { class: `topbar ${className}` }, ...children);
}

// Where a small frame's bar wraps to its second row.
function rowBreak(): HTMLElement {
  return h("span", { class: "row-break", "aria-hidden": "true" });
}

function fixed(width: number, height: number): (w: number, hh: number) => Frame {
  return () => ({ width, height, compact: false });
}

// Below this share of its design size the desk shows one part at a time.
const COMPACT_BELOW = 0.78;

// The design size, or the small frame below COMPACT_BELOW of it.
function folding(width: number, height: number): (w: number, hh: number) => Frame {
  return (w, hh) => (Math.min(w / width, hh / height) < COMPACT_BELOW ? { width: 640, height: 400, compact: true } : { width, height, compact: false });
}

const full: Layout = {
  grid: true,
  rings: false,
  details: true,
  frame: folding(1152, 720),
  areas: [
    ["pattern", "Pattern", "Show the sequencer"],
    ["voices1", "Voices 1–8", "Show voices 1 to 8"],
    ["voices2", "9–16", "Show voices 9 to 16"],
    ["effects", "Effects", "Show pads and effects"],
  ],
  build(p) {
    const x = p.header;
    return [
      bar("", x.brand, x.display, x.kit, x.transport, x.tempo, x.swing, x.accent, p.bank.compact, x.fill, x.enabled, x.meter, x.sheets, rowBreak(), p.areaSwitch),
      p.bank.row,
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
// A small window shows one quadrant at a time.
const quadraverb: Layout = {
  grid: true,
  rings: false,
  details: false,
  frame: folding(1024, 640),
  areas: [
    ["sequencer", "Pattern", "Show the sequencer quadrant"],
    ["voice", "Voice", "Show the voice quadrant"],
    ["fx", "Effects", "Show the effects quadrant"],
    ["master", "Master", "Show the master quadrant"],
  ],
  build(p) {
    const x = p.header;
    return [
      bar("", x.display, x.kit, x.transport, x.tempo, x.swing, x.accent, p.bank.compact, x.fill, x.enabled, x.sheets, rowBreak(), p.areaSwitch),
      p.bank.row,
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
  areas: [],
  grid: false,
  rings: false,
  details: false,
  frame: folding(960, 600),
  build(p) {
    const x = p.header;
    return [
      bar("", x.display, x.kit, x.transport, x.tempo, x.sheets, rowBreak(), x.fill, p.recorder, p.bank.compact, x.meter),
      p.bank.row,
      h("div", { class: "kamon-stage" }, p.pads.el, p.strips.el),
    ];
  },
};

// The smallest: transport, tempo, pads, fill, kit, the bank's button and
// master volume.
const hanko: Layout = {
  areas: [],
  grid: false,
  rings: false,
  details: false,
  frame: fixed(576, 360),
  build(p) {
    const x = p.header;
    return [
      bar("hanko-top", x.display, x.kit, x.meter, x.sheets),
      bar("hanko-play", x.transport, x.tempo, x.fill, p.recorder, p.bank.compact, p.volume),
      p.pads.el,
    ];
  },
};

// The pattern as rings, one per lane, with a hand sweeping round; the bank
// at the foot of the side, beside the volume.
const radar: Layout = {
  areas: [],
  grid: false,
  rings: true,
  details: false,
  frame: folding(960, 600),
  build(p) {
    const x = p.header;
    const rings = p.radar();
    return [
      bar("", x.display, x.kit, x.transport, x.tempo, x.sheets, rowBreak(), x.swing, p.bank.compact, x.fill, x.meter),
      h("div", { class: "radar-stage" }, rings.el, h("aside", { class: "radar-side" }, rings.lanePanel, p.pads.el, h("div", { class: "radar-foot" }, p.bank.row, p.volume))),
    ];
  },
};

export const LAYOUTS: Record<Iface, Layout> = { full, quadraverb, kamon, hanko, radar };
