// The desk's step editor: the chance, condition, timing and repeats of the
// step that holds the grid's focus, the repeat fade of its lane, and the
// pattern's seed with a button for a new variation. While open it stands
// where the velocity row stands, at the same height, so nothing in the grid
// moves. Every change is one undoable edit: a drag, a key, a notch or a
// typed value.

import { Choice } from "../controls/choice";
import { Readout } from "../controls/readout";
import { h, setAttr, setText } from "../lib/dom";
import {
  CONDITION_ALWAYS,
  CONDITIONS,
  conditionName,
  DEFAULT_DETAIL,
  MAX_CHANCE,
  MAX_FADE,
  MAX_REPEATS,
  MAX_TIMING,
  MIN_FADE,
  setFade,
  setStepDetail,
  stepDetail,
  type Lane,
  type StepDetail,
} from "../model/pattern";
import { VOICES } from "../model/voices";
import { Edit } from "./edit";
import type { StepMatrix } from "./stepMatrix";

// How a step gets here without the keyboard.
const HINT = "Right-click a step to edit it";

export function timingText(timing: number): string {
  return timing === 0 ? "0%" : timing > 0 ? `+${timing}%` : `-${-timing}%`;
}

export function repeatsText(repeats: number): string {
  return `${repeats}×`;
}

// A step's details in words, for its description: "" when it has none.
export function detailWords(d: StepDetail): string {
  const words: string[] = [];
  if (d.chance !== DEFAULT_DETAIL.chance) words.push(`chance ${d.chance}%`);
  if (d.condition !== CONDITION_ALWAYS) words.push(`plays ${conditionName(d.condition)}`);
  if (d.timing !== 0) words.push(`${Math.abs(d.timing)}% ${d.timing < 0 ? "early" : "late"}`);
  if (d.repeats !== 1) words.push(`${d.repeats} hits`);
  return words.join(", ");
}

// The same, short, for the bubble over a step.
export function detailBrief(d: StepDetail): string {
  const parts: string[] = [];
  if (d.chance !== DEFAULT_DETAIL.chance) parts.push(`${d.chance}%`);
  if (d.condition !== CONDITION_ALWAYS) parts.push(conditionName(d.condition));
  if (d.timing !== 0) parts.push(timingText(d.timing));
  if (d.repeats !== 1) parts.push(repeatsText(d.repeats));
  return parts.map((part) => ` · ${part}`).join("");
}

export function seedText(seed: number): string {
  return (seed >>> 0).toString(16).toUpperCase().padStart(8, "0");
}

export interface StepDetailsHost extends Pick<StepMatrix, "host" | "stepAt" | "renderHistory"> {
  newVariation(): void;
}

export class StepDetails {
  readonly el: HTMLDivElement;
  private voice = 0;
  private index = 0;
  private readonly stepName: HTMLSpanElement;
  private readonly chance: Readout;
  private readonly condition: Choice;
  private readonly timing: Readout;
  private readonly repeats: Readout;
  private readonly fade: Readout;
  private readonly seed: HTMLOutputElement;
  private edit: Edit | null = null;

  constructor(private readonly grid: StepDetailsHost) {
    const detailReadout = (caption: string, min: number, max: number, pixelsPerStep: number, format: (n: number) => string, set: (lane: Lane, step: number, n: number, fill: boolean) => void) =>
      new Readout({
        label: caption,
        caption,
        min,
        max,
        step: 1,
        pixelsPerStep,
        format,
        className: "detail-readout",
        onChange: (n) => this.change((lane, step, fill) => set(lane, step, n, fill)),
        onEnd: () => this.finish(),
      });
    this.chance = detailReadout("Chance", 0, MAX_CHANCE, 2, (n) => `${n}%`, (lane, step, n, fill) => setStepDetail(lane, step, { chance: n }, fill));
    this.condition = new Choice({
      label: "Condition",
      caption: "Condition",
      options: CONDITIONS.map((c) => c.name),
      className: "detail-condition",
      onChange: (index) => {
        this.change((lane, step, fill) => setStepDetail(lane, step, { condition: CONDITIONS[index].code }, fill));
        this.finish();
      },
    });
    this.timing = detailReadout("Timing", -MAX_TIMING, MAX_TIMING, 3, timingText, (lane, step, n, fill) => setStepDetail(lane, step, { timing: n }, fill));
    this.repeats = detailReadout("Repeats", 1, MAX_REPEATS, 14, repeatsText, (lane, step, n, fill) => setStepDetail(lane, step, { repeats: n }, fill));
    this.fade = new Readout({
      label: "Repeat fade",
      caption: "Fade",
      min: MIN_FADE,
      max: MAX_FADE,
      step: 1,
      pixelsPerStep: 3,
      format: (n) => `${n}%`,
      className: "detail-readout",
      onChange: (n) => {
        const host = this.grid.host;
        this.edit ??= new Edit(host);
        setFade(this.edit.lane(this.voice), n);
        host.laneEdited(this.voice);
      },
      onEnd: () => this.finish(),
    });
    this.seed = h("output", { class: "seed-value", "aria-label": "Pattern seed" });
    const variation = h("button", { type: "button", class: "seg new-variation", text: "New variation", title: "A new seed: other steps of chance play" });
    variation.addEventListener("click", () => this.grid.newVariation());
    this.stepName = h("span", { class: "vel-lane detail-step" });
    this.el = h(
      "div",
      { class: "seq-row detail-row", role: "group", "aria-label": "Step details" },
      h(
        "span",
        { class: "lane-head", title: HINT },
        h("span", { class: "detail-title" }, h("span", { class: "vel-title", text: "Step" }), h("span", { class: "detail-hint", text: HINT })),
        this.stepName,
      ),
      h(
        "span",
        { class: "detail-controls" },
        this.chance.el,
        this.condition.el,
        this.timing.el,
        this.repeats.el,
        h("span", { class: "detail-gap", "aria-hidden": "true" }),
        this.fade.el,
        h("span", { class: "detail-gap", "aria-hidden": "true" }),
        h("span", { class: "seed" }, this.seed, h("span", { class: "readout-cap", "aria-hidden": "true", text: "Seed" })),
        variation,
      ),
      h("span", { class: "dots" }),
    );
  }

  // The place on the page whose step the editor shows.
  show(voice: number, index: number): void {
    if (voice === this.voice && index === this.index) return;
    this.finish();
    this.voice = voice;
    this.index = index;
    this.render();
  }

  get place(): { voice: number; index: number } {
    return { voice: this.voice, index: this.index };
  }

  render(): void {
    const host = this.grid.host;
    const fill = host.view.fill;
    const v = VOICES[this.voice];
    const lane = host.seq.lanes[this.voice];
    const step = this.grid.stepAt(this.voice, this.index);
    this.el.className = `seq-row detail-row fam-${v.family}`;
    setText(this.stepName, step < 0 ? v.code : `${v.code} ${fill ? "F" : ""}${step + 1}`);
    const d = step < 0 ? DEFAULT_DETAIL : stepDetail(lane, step, fill);
    const name = `${v.name} ${fill ? "fill step" : "step"} ${step + 1}`;
    const readouts: [Readout, string, number][] = [
      [this.chance, "chance", d.chance],
      [this.timing, "timing", d.timing],
      [this.repeats, "repeats", d.repeats],
    ];
    for (const [readout, what, value] of readouts) {
      readout.setValue(value);
      readout.disabled = step < 0;
      setAttr(readout.el, "aria-label", `${name} ${what}`);
    }
    this.condition.setIndex(CONDITIONS.findIndex((c) => c.code === d.condition));
    this.condition.disabled = step < 0;
    setAttr(this.condition.select, "aria-label", `${name} condition`);
    this.fade.setValue(lane.fade);
    setAttr(this.fade.el, "aria-label", `${v.name} repeat fade`);
    setText(this.seed, seedText(host.seq.seed));
  }

  renderSeed(): void {
    setText(this.seed, seedText(this.grid.host.seq.seed));
  }

  private change(set: (lane: Lane, step: number, fill: boolean) => void): void {
    const host = this.grid.host;
    const step = this.grid.stepAt(this.voice, this.index);
    if (step < 0) return;
    this.edit ??= new Edit(host);
    set(this.edit.lane(this.voice), step, host.view.fill);
    host.laneEdited(this.voice);
  }

  private finish(): void {
    if (!this.edit) return;
    this.edit.finish();
    this.edit = null;
    this.grid.renderHistory();
  }
}
