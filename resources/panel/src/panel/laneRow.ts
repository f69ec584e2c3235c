// One lane of the step sequencer: its name (which selects the voice), mute,
// solo, length and rate, the sixteen step buttons of a page (each with its
// velocity and the marks of its details), and a dot per page that lights
// where the lane plays.

import { Choice, Toggle } from "../controls/choice";
import { Readout } from "../controls/readout";
import { h } from "../lib/dom";
import { MAX_STEPS, PAGE_STEPS, RATES, VOICES } from "../model/voices";
import { Edit } from "./edit";
import type { PanelHost } from "./host";
import { learnable } from "./learn";

export const PAGES = MAX_STEPS / PAGE_STEPS;

export interface LaneRow {
  el: HTMLDivElement;
  name: HTMLButtonElement;
  mute: Toggle;
  solo: Toggle;
  length: Readout;
  rate: Choice;
  steps: HTMLButtonElement[];
  dots: HTMLSpanElement[];
  lit: number; // the lit step element's index, or -1
  dot: number; // the lit page dot, or -1
}

export function makeLaneRow(host: PanelHost, voice: number): LaneRow {
  const v = VOICES[voice];
  const name = h("button", { type: "button", class: "lane-name", "aria-label": `Select ${v.name} lane`, title: v.name }, h("span", { class: "lane-code", text: v.code }), h("span", { class: "lane-short", text: v.short }));
  name.addEventListener("click", () => host.selectVoice(voice));
  const mute = new Toggle(`Mute ${v.name}`, "M", (on) => host.setMuted(voice, on), "mute");
  const solo = new Toggle(`Solo ${v.name}`, "S", (on) => host.setSoloed(voice, on), "solo");
  learnable(mute.el, `mute_${v.id}`, `Mute ${v.name}`);
  learnable(solo.el, `solo_${v.id}`, `Solo ${v.name}`);
  let lengthEdit: Edit | null = null;
  const length = new Readout({
    label: `${v.name} length`,
    min: 1,
    max: MAX_STEPS,
    step: 1,
    pixelsPerStep: 5,
    format: (n) => String(n),
    className: "lane-len",
    onChange: (n) => {
      lengthEdit ??= new Edit(host);
      lengthEdit.lane(voice).length = n;
      host.laneEdited(voice);
    },
    onEnd: () => {
      lengthEdit?.finish();
      lengthEdit = null;
    },
  });
  const rate = new Choice({
    label: `${v.name} rate`,
    options: RATES,
    className: "lane-rate",
    onChange: (index) => {
      const edit = new Edit(host);
      edit.lane(voice).rate = index;
      host.laneEdited(voice);
      edit.finish();
    },
  });
  rate.select.title = "Step length";
  const steps: HTMLButtonElement[] = [];
  for (let i = 0; i < PAGE_STEPS; ++i) {
    const step = h("button", { type: "button", class: "step", tabindex: -1, "aria-pressed": "false", "aria-label": `${v.name} step ${i + 1}` }, h("span", { class: "step-vel", "aria-hidden": "true" }), h("span", { class: "step-marks", "aria-hidden": "true" }));
    step.dataset.voice = String(voice);
    step.dataset.i = String(i);
    steps.push(step);
  }
  const dots: HTMLSpanElement[] = [];
  for (let p = 0; p < PAGES; ++p) dots.push(h("span", { class: "dot" }));
  const el = h(
    "div",
    { class: `seq-row lane fam-${v.family}`, role: "group", "aria-label": `${v.name} lane` },
    h("span", { class: "lane-head" }, name, mute.el, solo.el, length.el, rate.el),
    h("span", { class: "steps" }, ...steps),
    h("span", { class: "dots", "aria-hidden": "true" }, ...dots),
  );
  return { el, name, mute, solo, length, rate, steps, dots, lit: -1, dot: -1 };
}
