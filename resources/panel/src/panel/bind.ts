// Controls bound to parameters: each sends its gesture and values, follows
// the values the program reports, and can be learned from MIDI.

import { Choice, Toggle } from "../controls/choice";
import { Knob, type KnobOptions } from "../controls/knob";
import { formatValue } from "../model/params";
import type { PanelHost } from "./host";
import { learnable } from "./learn";

export function paramKnob(
  host: PanelHost,
  id: string,
  caption: string,
  label: string,
  extra: Partial<KnobOptions> = {},
): Knob {
  const knob = new Knob({
    label,
    caption,
    steps: 127,
    def: () => host.params.get(id)?.def ?? 0,
    format: (v) => {
      const param = host.params.get(id);
      return param ? formatValue(param, v) : String(Math.round(v * 127));
    },
    bipolar: id.endsWith("_pan") || id.endsWith("_tune"),
    onBegin: () => host.send("gesture", id, true),
    onChange: (v) => {
      host.params.set(id, v);
      host.send("setParam", id, v);
    },
    onEnd: () => host.send("gesture", id, false),
    ...extra,
  });
  knob.el.dataset.param = id;
  learnable(knob.el, id, label);
  host.params.subscribe(id, (v) => knob.setValue(v));
  return knob;
}

export function paramChoice(host: PanelHost, id: string, caption: string | undefined, label: string, options: string[], className = ""): Choice {
  const choice = new Choice({
    label,
    caption,
    options,
    className,
    onChange: (index) => {
      const param = host.params.get(id);
      const count = param?.options?.length ?? options.length;
      const value = count > 1 ? index / (count - 1) : 0;
      host.params.set(id, value);
      host.send("gesture", id, true);
      host.send("setParam", id, value);
      host.send("gesture", id, false);
    },
  });
  choice.select.dataset.param = id;
  learnable(choice.el, id, label, { focus: choice.select });
  host.params.subscribe(id, (v) => {
    const param = host.params.get(id);
    const list = param?.options ?? options;
    if (param?.options) choice.setOptions(param.options);
    choice.setIndex(Math.round(v * (list.length - 1)));
  });
  return choice;
}

// A two-way choice (on/off) as a latching button.
export function paramToggle(host: PanelHost, id: string, text: string, label: string): Toggle {
  const toggle = new Toggle(label, text, (on) => {
    const value = on ? 1 : 0;
    host.params.set(id, value);
    host.send("gesture", id, true);
    host.send("setParam", id, value);
    host.send("gesture", id, false);
  });
  toggle.el.dataset.param = id;
  learnable(toggle.el, id, label);
  host.params.subscribe(id, (v) => toggle.setOn(v >= 0.5));
  return toggle;
}
