// The working panel: kit, transport, tempo, pads, meter, parameters and the
// file actions, all through the bridge.
//
// What it reads from the native side:
//   getState -> {params: [{id, name, value, def, options?}],
//                seq: {bpm, playing, ...}, kits: {name, src, edited, factory: [..], mine: [..]}, ...}
//   tick     -> {pos, playing, bpm, peak: level 0..1, hits: bitmask of voices,
//                params: {id: value}, kit?}
//   reload   -> the native side was reset: load the document again
// Members that are missing or of the wrong kind are left as they were.

import "./style.css";
import { callNative, onConnection, onNativeEvent } from "./bridge";
import { installFileTransfer } from "./fileTransfer";

const PAD_LABELS = ["BD", "SD", "LT", "MT", "HT", "LC", "MC", "HC", "RS", "CL", "MA", "CP", "CB", "CH", "OH", "CY"];
const HIT_FLASH_MS = 90;
const METER_FLOOR_DB = -60;

interface Param {
  id: string;
  name: string;
  value: number;
  def: number;
  options?: string[];
}

interface ParamControl {
  param: Param;
  input: HTMLInputElement;
  output: HTMLOutputElement;
  dragging: boolean;
}

type Attributes = Record<string, string | number | boolean>;

function el<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  attributes: Attributes = {},
  ...children: (Node | string)[]
): HTMLElementTagNameMap[K] {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name === "text") element.textContent = String(value);
    else if (name === "class") element.className = String(value);
    else if (value === true) element.setAttribute(name, "");
    else if (value !== false) element.setAttribute(name, String(value));
  }
  element.append(...children);
  return element;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function finite(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

function clamp01(value: number): number {
  return Math.min(1, Math.max(0, value));
}

function stringList(value: unknown): string[] | null {
  return Array.isArray(value) && value.every((item) => typeof item === "string") ? value : null;
}

function readParam(value: unknown): Param | null {
  if (!isRecord(value) || typeof value.id !== "string" || value.id === "") return null;
  if (!finite(value.value)) return null;
  const options = stringList(value.options);
  return {
    id: value.id,
    name: typeof value.name === "string" && value.name !== "" ? value.name : value.id,
    value: clamp01(value.value),
    def: finite(value.def) ? clamp01(value.def) : clamp01(value.value),
    ...(options && options.length > 1 ? { options } : {}),
  };
}

// The "ui" query member: options for the page from the program. Unreadable
// text counts as none.
function readUiOptions(): Record<string, unknown> {
  const text = new URLSearchParams(location.search).get("ui");
  if (!text) return {};
  try {
    const options: unknown = JSON.parse(text);
    return isRecord(options) ? options : {};
  } catch {
    return {};
  }
}

function ignoreFailure(promise: Promise<unknown>): void {
  promise.catch(() => {});
}

// ---------------------------------------------------------------- layout

const ui = readUiOptions();
if (typeof ui.title === "string" && ui.title !== "") document.title = ui.title;
if (finite(ui.scale) && ui.scale >= 0.5 && ui.scale <= 3) document.documentElement.style.zoom = String(ui.scale);

const root = document.getElementById("panel") ?? document.body.appendChild(el("main", { id: "panel" }));

const connection = el("span", { class: "connection", role: "status", "data-connected": "false", text: "Connecting…" });
const kitName = el("span", { class: "kit-name", id: "kit-name", "aria-label": "Kit", text: "—" });
const playButton = el("button", { type: "button", "aria-pressed": "false", text: "Play" });
const stopButton = el("button", { type: "button", text: "Stop" });
const tempo = el("input", {
  type: "number",
  id: "tempo",
  min: 30,
  max: 300,
  step: 0.1,
  value: 120,
  "aria-label": "Tempo in BPM",
});
const message = el("p", { class: "message", role: "status", "aria-live": "polite", id: "message" });

const factorySelect = el("select", { id: "factory-kits", "aria-label": "Factory kits" });
const userSelect = el("select", { id: "user-kits", "aria-label": "User kits" });
const loadFactory = el("button", { type: "button", text: "Load", "aria-label": "Load factory kit" });
const loadUser = el("button", { type: "button", text: "Load", "aria-label": "Load user kit" });

const pads = PAD_LABELS.map((label, index) =>
  el("button", { type: "button", class: "pad", "aria-label": `Play ${label}`, "data-voice": index, text: label }),
);
const padFlashUntil = new Array<number>(PAD_LABELS.length).fill(0);

const meterFill = el("div", { class: "meter-fill" });
const meter = el(
  "div",
  { class: "meter", role: "meter", "aria-label": "Output level", "aria-valuemin": 0, "aria-valuemax": 1, "aria-valuenow": 0 },
  meterFill,
);

const voiceSelect = el(
  "select",
  { id: "sound-voice", "aria-label": "Voice to save" },
  ...PAD_LABELS.map((label, index) => el("option", { value: index, text: label })),
);
const barsSelect = el(
  "select",
  { id: "wav-bars", "aria-label": "Bars to render" },
  ...[1, 2, 4, 8].map((bars) => el("option", { value: bars, text: `${bars} bar${bars > 1 ? "s" : ""}` })),
);

const paramsBox = el("div", { class: "params", id: "params" }, el("p", { class: "empty", text: "Waiting for the program…" }));
const paramControls = new Map<string, ParamControl>();

function actionButton(text: string, call: () => Promise<unknown>): HTMLButtonElement {
  const button = el("button", { type: "button", text });
  button.addEventListener("click", () => void runAction(call));
  return button;
}

root.replaceChildren(
  el(
    "section",
    { "aria-label": "Transport" },
    el(
      "div",
      { class: "row" },
      el("h1", { text: "KORVO" }),
      connection,
      el("span", { class: "spacer" }),
      kitName,
      el("span", { class: "spacer" }),
      el("label", { for: "tempo", text: "Tempo" }),
      tempo,
      playButton,
      stopButton,
    ),
    meter,
  ),
  el(
    "section",
    { "aria-labelledby": "kits-heading" },
    el("h2", { id: "kits-heading", text: "Kits" }),
    el(
      "div",
      { class: "row" },
      factorySelect,
      loadFactory,
      userSelect,
      loadUser,
      el("span", { class: "spacer" }),
      actionButton("Save kit", () => kitsCall("save")),
      actionButton("Export kit…", () => kitsCall("export")),
      actionButton("Import kit…", () => kitsCall("import")),
    ),
  ),
  el("section", { "aria-labelledby": "pads-heading" }, el("h2", { id: "pads-heading", text: "Pads" }), el("div", { class: "pads" }, ...pads)),
  el(
    "section",
    { "aria-labelledby": "files-heading" },
    el("h2", { id: "files-heading", text: "Files" }),
    el(
      "div",
      { class: "row" },
      actionButton("Save preset…", () => callNative("exchange", "presetSave")),
      actionButton("Load preset…", () => callNative("exchange", "presetLoad")),
      voiceSelect,
      actionButton("Save sound…", () => callNative("exchange", "soundSave", Number(voiceSelect.value))),
      actionButton("Load sound…", () => callNative("exchange", "soundLoad")),
      actionButton("Export MIDI…", () => callNative("exchange", "midiExport")),
      actionButton("Import MIDI…", () => callNative("exchange", "midiImport")),
      barsSelect,
      actionButton("Render WAV…", () => callNative("exchange", "wav", Number(barsSelect.value))),
    ),
    message,
  ),
  el("section", { "aria-labelledby": "params-heading" }, el("h2", { id: "params-heading", text: "Parameters" }), paramsBox),
);

// ---------------------------------------------------------------- state

function showMessage(text: string): void {
  message.textContent = text;
}

function showReply(reply: unknown): void {
  if (isRecord(reply) && typeof reply.msg === "string") showMessage(reply.msg);
}

async function runAction(call: () => Promise<unknown>): Promise<void> {
  try {
    showReply(await call());
  } catch (error) {
    showMessage(error instanceof Error ? error.message : String(error));
  }
}

function fillKitSelect(select: HTMLSelectElement, names: string[], current: string | null): void {
  const previous = select.value;
  select.replaceChildren(...names.map((name) => el("option", { value: name, text: name })));
  if (names.length === 0) select.append(el("option", { value: "", text: "(none)" }));
  select.disabled = names.length === 0;
  if (current !== null && names.includes(current)) select.value = current;
  else if (names.includes(previous)) select.value = previous;
}

// Both the state's "kits" member and the replies of the kit calls.
function applyKits(kits: unknown): void {
  if (!isRecord(kits)) return;
  const name = typeof kits.name === "string" ? kits.name : null;
  if (name !== null) kitName.textContent = (name || "—") + (kits.edited === true ? " (edited)" : "");
  const factory = stringList(kits.factory);
  const mine = stringList(kits.mine);
  if (factory) fillKitSelect(factorySelect, factory, kits.src === "factory" ? name : null);
  if (mine) fillKitSelect(userSelect, mine, kits.src === "user" ? name : null);
  loadFactory.disabled = factorySelect.value === "";
  loadUser.disabled = userSelect.value === "";
}

async function kitsCall(...args: unknown[]): Promise<unknown> {
  const reply = await callNative("kits", ...args);
  applyKits(reply);
  return reply;
}

function applyPlaying(playing: unknown): void {
  if (typeof playing !== "boolean") return;
  playButton.setAttribute("aria-pressed", String(playing));
}

function applyTempo(bpm: unknown): void {
  if (!finite(bpm) || document.activeElement === tempo) return;
  tempo.value = String(Math.round(bpm * 10) / 10);
}

function paramText(param: Param, value: number): string {
  if (param.options) return param.options[Math.round(value * (param.options.length - 1))] ?? "";
  return value.toFixed(2);
}

function setControlValue(control: ParamControl, value: number): void {
  control.param.value = value;
  control.input.value = String(value);
  control.output.value = paramText(control.param, value);
  control.input.setAttribute("aria-valuetext", control.output.value);
}

function sendParam(control: ParamControl, value: number, withGesture: boolean): void {
  const id = control.param.id;
  if (withGesture) ignoreFailure(callNative("gesture", id, true));
  ignoreFailure(callNative("setParam", id, value));
  if (withGesture) ignoreFailure(callNative("gesture", id, false));
}

function endDrag(control: ParamControl): void {
  if (!control.dragging) return;
  control.dragging = false;
  ignoreFailure(callNative("gesture", control.param.id, false));
}

function makeParamControl(param: Param): ParamControl {
  const inputId = `param-${param.id}`;
  const input = el("input", {
    type: "range",
    id: inputId,
    min: 0,
    max: 1,
    step: param.options ? 1 / (param.options.length - 1) : 0.001,
    "data-param": param.id,
  });
  const output = el("output", { for: inputId });
  const control: ParamControl = { param, input, output, dragging: false };

  input.addEventListener("pointerdown", () => {
    if (control.dragging) return;
    control.dragging = true;
    ignoreFailure(callNative("gesture", param.id, true));
  });
  for (const type of ["pointerup", "pointercancel", "lostpointercapture", "blur"])
    input.addEventListener(type, () => endDrag(control));
  input.addEventListener("input", () => {
    const value = Number(input.value);
    setControlValue(control, value);
    // A drag holds one gesture; a key press is a gesture of its own.
    sendParam(control, value, !control.dragging);
  });
  input.addEventListener("dblclick", () => {
    endDrag(control);
    setControlValue(control, param.def);
    sendParam(control, param.def, true);
  });

  setControlValue(control, param.value);
  return control;
}

function applyParams(list: unknown): void {
  if (!Array.isArray(list)) return;
  const params = list.map(readParam).filter((param): param is Param => param !== null);
  for (const control of paramControls.values()) endDrag(control);
  paramControls.clear();
  const cells = params.map((param) => {
    const control = makeParamControl(param);
    paramControls.set(param.id, control);
    return el("div", { class: "param" }, el("label", { for: control.input.id, text: param.name }), control.output, control.input);
  });
  if (cells.length === 0) paramsBox.replaceChildren(el("p", { class: "empty", text: "No parameters." }));
  else paramsBox.replaceChildren(...cells);
}

function applyState(state: unknown): void {
  if (!isRecord(state)) return;
  applyKits(state.kits);
  const seq = isRecord(state.seq) ? state.seq : {};
  applyPlaying(seq.playing);
  applyTempo(seq.bpm);
  applyParams(state.params);
}

let meterLevel = 0;

function applyTick(tick: unknown): void {
  if (!isRecord(tick)) return;
  const now = performance.now();
  if (finite(tick.hits)) {
    for (let i = 0; i < pads.length; ++i) if ((tick.hits >>> i) & 1) padFlashUntil[i] = now + HIT_FLASH_MS;
  }
  const peaks = Array.isArray(tick.peak) ? tick.peak : [tick.peak];
  const peak = Math.max(0, ...peaks.filter(finite));
  meterLevel = Math.max(peak, meterLevel * 0.85);
  if (isRecord(tick.params)) {
    for (const [id, value] of Object.entries(tick.params)) {
      const control = paramControls.get(id);
      if (control && !control.dragging && finite(value)) setControlValue(control, clamp01(value));
    }
  }
  applyPlaying(tick.playing);
  applyTempo(tick.bpm);
  if (isRecord(tick.kit)) applyKits(tick.kit);
}

function drawMeterAndPads(): void {
  const now = performance.now();
  for (let i = 0; i < pads.length; ++i) pads[i].classList.toggle("hit", padFlashUntil[i] > now);
  const db = meterLevel > 0 ? 20 * Math.log10(meterLevel) : METER_FLOOR_DB;
  const fraction = clamp01(1 - db / METER_FLOOR_DB);
  meterFill.style.width = `${(fraction * 100).toFixed(1)}%`;
  meter.setAttribute("aria-valuenow", meterLevel.toFixed(3));
  requestAnimationFrame(drawMeterAndPads);
}

// ---------------------------------------------------------------- wiring

pads.forEach((pad, index) => {
  pad.addEventListener("pointerdown", () => ignoreFailure(callNative("audition", index)));
  pad.addEventListener("keydown", (event) => {
    if ((event.key === "Enter" || event.key === " ") && !event.repeat) {
      event.preventDefault();
      ignoreFailure(callNative("audition", index));
    }
  });
});

playButton.addEventListener("click", () => {
  applyPlaying(true);
  void runAction(() => callNative("transport", "play"));
});
stopButton.addEventListener("click", () => {
  applyPlaying(false);
  void runAction(() => callNative("transport", "stop"));
});
tempo.addEventListener("change", () => {
  const bpm = Number(tempo.value);
  if (finite(bpm) && bpm >= 30 && bpm <= 300) void runAction(() => callNative("seqBpm", bpm));
});
loadFactory.addEventListener("click", () => void runAction(() => kitsCall("load", "factory", factorySelect.value)));
loadUser.addEventListener("click", () => void runAction(() => kitsCall("load", "user", userSelect.value)));

onNativeEvent("reload", () => window.location.reload());

onNativeEvent("tick", (tick) => {
  try {
    applyTick(tick);
  } catch (error) {
    console.error("panel: unreadable tick", error);
  }
});

onConnection((connected) => {
  connection.dataset.connected = String(connected);
  connection.textContent = connected ? "Connected" : "Reconnecting…";
  if (!connected) {
    for (const control of paramControls.values()) control.dragging = false;
    return;
  }
  callNative("getState").then(
    (state) => {
      try {
        applyState(state);
      } catch (error) {
        console.error("panel: unreadable state", error);
      }
    },
    () => {},
  );
});

applyKits({ factory: [], mine: [] });
if (!location.host) connection.textContent = "Not connected";

installFileTransfer({ notify: showMessage });
requestAnimationFrame(drawMeterAndPads);
