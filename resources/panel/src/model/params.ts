// The program's parameters as the panel knows them: descriptions from the
// state, values kept current by the ticks. Controls subscribe to the values
// of the parameters they show.

import { clamp, finite, isRecord, stringList } from "../lib/dom";

export interface Param {
  id: string;
  name: string;
  value: number; // normalised 0..1
  def: number;
  options?: string[];
  // Steps between 0 and 1: the choices less one, 127 for the 0..127 values,
  // 1 for switches.
  steps: number;
}

type Listener = (value: number) => void;

const SWITCHES = /^(mute_|fill$)/;

export function readParam(value: unknown): Param | null {
  if (!isRecord(value) || typeof value.id !== "string" || value.id === "" || !finite(value.value)) return null;
  const options = stringList(value.options);
  const id = value.id;
  const param: Param = {
    id,
    name: typeof value.name === "string" && value.name !== "" ? value.name : id,
    value: clamp(value.value, 0, 1),
    def: finite(value.def) ? clamp(value.def, 0, 1) : clamp(value.value, 0, 1),
    steps: 127,
  };
  if (options && options.length > 1) {
    param.options = options;
    param.steps = options.length - 1;
  } else if (SWITCHES.test(id)) {
    param.steps = 1;
  }
  return param;
}

// The value on the parameter's own grid.
export function quantise(param: Param, value: number): number {
  return Math.round(clamp(value, 0, 1) * param.steps) / param.steps;
}

export function stepIndex(param: Param, value = param.value): number {
  return Math.round(clamp(value, 0, 1) * param.steps);
}

// What a musician reads for a value of this parameter.
export function formatValue(param: Param, value = param.value): string {
  const index = stepIndex(param, value);
  if (param.options) return param.options[index] ?? "";
  if (param.steps === 1) return index ? "On" : "Off";
  if (param.id.endsWith("_pan")) return index === 64 ? "C" : index < 64 ? `L${64 - index}` : `R${index - 64}`;
  if (param.id.endsWith("_tune")) return index === 64 ? "0" : index < 64 ? `−${64 - index}` : `+${index - 64}`;
  return String(index);
}

export class ParamStore {
  private readonly byId = new Map<string, Param>();
  private readonly listeners = new Map<string, Set<Listener>>();
  list: Param[] = [];

  get(id: string): Param | undefined {
    return this.byId.get(id);
  }

  // Takes the parameter list of a state. Parameters that went missing stay
  // known with their last value; their controls just hear nothing new.
  load(list: unknown): void {
    if (!Array.isArray(list)) return;
    const params = list.map(readParam).filter((param): param is Param => param !== null);
    if (params.length === 0) return;
    this.list = params;
    for (const param of params) {
      const known = this.byId.get(param.id);
      if (known) {
        Object.assign(known, { ...param, value: known.value });
        this.set(param.id, param.value);
      } else {
        this.byId.set(param.id, param);
        this.notify(param.id, param.value);
      }
    }
  }

  // A new value from the program or from the panel itself.
  set(id: string, value: number): void {
    const param = this.byId.get(id);
    if (!param || !finite(value)) return;
    const v = clamp(value, 0, 1);
    if (param.value === v) return;
    param.value = v;
    this.notify(id, v);
  }

  subscribe(id: string, listener: Listener): () => void {
    let set = this.listeners.get(id);
    if (!set) this.listeners.set(id, (set = new Set()));
    set.add(listener);
    const param = this.byId.get(id);
    if (param) listener(param.value);
    return () => set.delete(listener);
  }

  private notify(id: string, value: number): void {
    const set = this.listeners.get(id);
    if (set) for (const listener of set) listener(value);
  }
}
