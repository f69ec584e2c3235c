// The whole panel: builds the parts, keeps the state the program sent, and
// applies ticks once per animation frame, touching only what changed.

import { callNative, onConnection, onNativeEvent } from "../bridge";
import { hideBubble } from "../controls/bubble";
import { Toggle } from "../controls/choice";
import { Readout } from "../controls/readout";
import { installPopoverDismiss } from "../controls/popover";
import { finite, h, isRecord, isTextEntry, setAttr, setPanelZoom } from "../lib/dom";
import { ParamStore } from "../model/params";
import {
  cloneLane,
  defaultSequence,
  History,
  laneArguments,
  readSequence,
  setStep,
  setVelocity,
  type ImportedPattern,
  type LaneChange,
} from "../model/pattern";
import { LANES, MAX_STEPS, PAGE_STEPS, VOICES } from "../model/voices";
import type { NativeArgs, NativeFunction, NativeResult } from "../nativeCalls";
import { paramKnob } from "./bind";
import { Edit } from "./edit";
import { Effects } from "./effects";
import { Header } from "./header";
import type { PanelHost, View } from "./host";
import { LAYOUTS, type Layout, type Parts } from "./layouts";
import { readLook, type Iface, type Skin } from "./looks";
import { Pads } from "./pads";
import { Radar } from "./radar";
import { Sequencer } from "./sequencer";
import { Strips } from "./strips";

const HIT_FLASH_MS = 110;
const TRANSPORT_WAIT_MS = 1000;
const VIEW_SAVE_MS = 400;
const VIEW_TEXT_LIMIT = 512;

// A tick as it waits for the next frame: several ticks in one frame add up
// (hits and peaks gather, the newest positions and values win).
interface PendingTick {
  pos: number[] | null;
  playing: boolean | null;
  fill: number | null;
  fpos: number | null;
  host: boolean | null;
  bpm: number | null;
  peak: number;
  hits: number;
  params: Map<string, number>;
  kit: unknown;
  upd: string | null;
}

function emptyTick(): PendingTick {
  return { pos: null, playing: null, fill: null, fpos: null, host: null, bpm: null, peak: 0, hits: 0, params: new Map(), kit: undefined, upd: null };
}

export interface PanelOptions {
  ui: Record<string, unknown>;
}

export class App implements PanelHost {
  readonly params = new ParamStore();
  readonly seq = defaultSequence();
  readonly history = new History();
  readonly view: View = { voice: 0, page: 0, fill: false, area: "pattern" };
  readonly root: HTMLElement;
  private readonly header: Header;
  private readonly sequencer: Sequencer;
  private readonly strips: Strips;
  private readonly pads: Pads;
  private readonly effects: Effects;
  private readonly parts: Parts;
  private radar: Radar | null = null;
  private layout: Layout;
  private iface: Iface;
  private skin: Skin;
  private readonly positions = new Int32Array(LANES).fill(-1);
  private recording = false;
  private recordStep = 0; // where a stopped transport records, 0-based
  private readonly recordToggle: Toggle;
  private pending: PendingTick | null = null;
  private frameRequested = false;
  private readonly flashUntil = new Float64Array(LANES);
  private flashing = 0; // lanes lit now, as a mask
  private meterMoving = false;
  private readonly sendLanes = new Set<number>();
  private sendTimer = 0;
  private viewTimer = 0;
  private lastViewText = "";
  private haveState = false;
  private fetching = 0;
  // The last state fetch asked for before the panel settings last changed
  // here: its settings are older than the page's own.
  private uiChangedAfter = 0;
  private keysWanted = false;
  private stateOptions: Record<string, unknown> = {};
  private readonly areaSwitch: HTMLElement;
  // What the musician asked of the transport, until the ticks agree: ticks
  // built before the program heard it must not flip the buttons back.
  private transportWish: { playing: boolean; until: number } | null = null;

  constructor(root: HTMLElement, options: PanelOptions) {
    this.root = root;
    root.classList.add("korvo", "offline");
    const look = readLook(options.ui);
    this.stateOptions.ui = { ...options.ui };

    this.header = new Header(this, {
      applyImportedPattern: (pattern) => this.applyImport(pattern),
      // A preset replaced the whole pattern: earlier edits no longer undo.
      refetchState: () => {
        this.history.clear();
        this.fetchState();
      },
      saveUi: (values) => this.saveUi(values),
      transport: (play) => this.transport(play),
      look: () => ({ iface: this.iface, skin: this.skin, offered: readLook(this.stateOptions.ui).offered }),
      choose: (choice) => this.choose(choice),
    });
    this.sequencer = new Sequencer(this);
    this.strips = new Strips(this);
    this.pads = new Pads(this);
    this.effects = new Effects(this);

    for (const voice of VOICES)
      this.params.subscribe(`mute_${voice.id}`, (value) => {
        const bit = 1 << voice.index;
        const mutes = value >= 0.5 ? this.seq.mutes | bit : this.seq.mutes & ~bit;
        if (mutes === this.seq.mutes) return;
        this.seq.mutes = mutes;
        this.renderMutes();
      });

    this.areaSwitch = h("div", { class: "seg-group area-switch", role: "group", "aria-label": "Part shown" });

    this.recordToggle = new Toggle("Step record", "Rec", (on) => {
      this.recording = on;
      this.recordToggle.setOn(on);
    }, "rec");
    const recordAt = new Readout({
      label: "Record step (while stopped)",
      caption: "Step",
      min: 1,
      max: MAX_STEPS,
      step: 1,
      pixelsPerStep: 6,
      format: (n) => String(n),
      className: "rec-step",
      onChange: (n) => (this.recordStep = n - 1),
    });
    recordAt.setValue(1);

    this.parts = {
      header: this.header.parts,
      sequencer: this.sequencer,
      strips: this.strips,
      pads: this.pads,
      effects: this.effects,
      areaSwitch: this.areaSwitch,
      recorder: h("div", { class: "group recorder", role: "group", "aria-label": "Step recording" }, this.recordToggle.el, recordAt.el),
      volume: h("div", { class: "solo-volume" }, paramKnob(this, "volume", "Volume", "Master volume", { size: "l" }).el),
      radar: () => (this.radar ??= new Radar(this)),
    };
    this.iface = look.iface;
    this.skin = look.skin;
    this.layout = LAYOUTS[this.iface];
    this.showSkin(this.skin);
    this.showInterface(this.iface);
  }

  // ------------------------------------------------------------ interface and skin

  // Arranges the parts for an interface and brings its views up to date.
  private showInterface(iface: Iface): void {
    const focused = document.activeElement;
    this.iface = iface;
    this.layout = LAYOUTS[iface];
    this.root.dataset.iface = iface;
    this.areaSwitch.replaceChildren(
      ...this.layout.areas.map(([area, text, label]) => {
        const button = h("button", { type: "button", class: "seg", "aria-label": label, "aria-pressed": "false", text });
        button.dataset.area = area;
        button.addEventListener("click", () => this.showArea(area));
        return button;
      }),
    );
    this.showArea(this.view.area, false);
    this.root.replaceChildren(...this.layout.build(this.parts));
    // Pads record only where the record switch can be seen.
    if (this.recording && !this.parts.recorder.isConnected) {
      this.recording = false;
      this.recordToggle.setOn(false);
    }
    this.fit();
    if (this.layout.grid) {
      this.sequencer.afterViewChange();
      this.sequencer.setPositions(this.positions, -1);
    }
    if (this.layout.rings && this.radar) {
      this.radar.renderAll();
      this.radar.setPositions(this.positions);
    }
    this.strips.select(this.view.voice);
    this.pads.select(this.view.voice);
    // The chooser lives in the options sheet, which every interface shows.
    if (focused instanceof HTMLElement && focused.isConnected) focused.focus({ preventScroll: true });
  }

  private showSkin(skin: Skin): void {
    this.skin = skin;
    this.root.dataset.skin = skin;
    // Sheets, bubbles and questions live outside the panel's element.
    document.body.dataset.skin = skin;
  }

  private choose(choice: { iface?: Iface; skin?: Skin }): void {
    const look = readLook({ ...this.stateOptions.ui as Record<string, unknown>, ...choice });
    const values: Record<string, unknown> = {};
    if (choice.iface && look.iface === choice.iface && choice.iface !== this.iface) {
      values.iface = choice.iface;
      this.showInterface(choice.iface);
    }
    if (choice.skin && look.skin === choice.skin && choice.skin !== this.skin) {
      values.skin = choice.skin;
      this.showSkin(choice.skin);
    }
    if (Object.keys(values).length) this.saveUi(values);
  }

  // The settings the program holds win over the page's address, which may
  // be older than the last choice.
  private followLook(ui: unknown): void {
    const look = readLook(ui);
    if (look.skin !== this.skin) this.showSkin(look.skin);
    if (look.iface !== this.iface) this.showInterface(look.iface);
  }

  // ------------------------------------------------------------ start

  start(): void {
    installPopoverDismiss();
    this.fit();
    window.addEventListener("resize", () => this.fit());
    document.addEventListener("keydown", (e) => this.globalKey(e));
    document.addEventListener("keyup", (e) => {
      if (e.key === " " && !isTextEntry(e.target) && !(e.target instanceof HTMLSelectElement)) e.preventDefault();
    });
    document.addEventListener("focusin", () => this.trackFocus());
    document.addEventListener("focusout", () => queueMicrotask(() => this.trackFocus()));
    window.addEventListener("blur", () => this.trackFocus());
    onNativeEvent("reload", () => window.location.reload());
    onNativeEvent("tick", (payload) => this.takeTick(payload));
    onConnection((connected) => {
      this.header.setConnected(connected);
      this.root.classList.toggle("offline", !connected);
      if (connected) this.fetchState();
      else hideBubble();
    });
    if (!location.host) this.header.say("Not connected");
  }

  // Draws the interface at its design size, zoomed to fit the window.
  private fit(): void {
    const frame = this.layout.frame(window.innerWidth, window.innerHeight);
    this.root.dataset.layout = frame.compact ? "compact" : "desk";
    this.root.style.width = `${frame.width}px`;
    this.root.style.height = `${frame.height}px`;
    const zoom = Math.min(window.innerWidth / frame.width, window.innerHeight / frame.height);
    const z = Number.isFinite(zoom) && zoom > 0 ? zoom : 1;
    this.root.style.zoom = String(z);
    document.documentElement.style.setProperty("--zoom", String(z));
    setPanelZoom(z);
  }

  // ------------------------------------------------------------ the program

  call<K extends NativeFunction>(name: K, ...args: NativeArgs<K>): Promise<NativeResult<K> | undefined> {
    return callNative(name, ...args).catch((error: unknown) => {
      this.say(error instanceof Error ? error.message : String(error));
      return undefined;
    });
  }

  send<K extends NativeFunction>(name: K, ...args: NativeArgs<K>): void {
    callNative(name, ...args).catch(() => {});
  }

  say(text: string): void {
    this.header.say(text);
  }

  fetchState(): void {
    const ticket = ++this.fetching;
    callNative("getState").then(
      (state) => {
        if (ticket !== this.fetching) return;
        try {
          this.applyState(state, ticket);
        } catch {
          this.say("Couldn't read the program's state");
        }
      },
      () => {},
    );
  }

  private applyState(state: unknown, ticket: number): void {
    if (!isRecord(state)) return;
    if (ticket <= this.uiChangedAfter) state.ui = this.stateOptions.ui;
    this.params.load(state.params);
    const seq = readSequence(state.seq, this.seq);
    Object.assign(this.seq, seq);
    this.stateOptions = state;
    this.followLook(state.ui);
    if (!this.haveState) {
      this.haveState = true;
      this.restoreView(state.view);
    }
    this.header.applyKits(state.kits);
    this.header.applySequence();
    this.header.setOptionState(state);
    if (typeof state.update === "string") this.header.setUpdate(state.update);
    this.renderPattern();
    this.strips.select(this.view.voice);
    this.pads.select(this.view.voice);
    this.root.classList.add("ready");
  }

  private saveUi(values: Record<string, unknown>): void {
    this.uiChangedAfter = this.fetching;
    const ui = isRecord(this.stateOptions.ui) ? this.stateOptions.ui : {};
    Object.assign(ui, values);
    this.stateOptions.ui = ui;
    this.send("appAction", `ui:${JSON.stringify(values)}`);
  }

  // ------------------------------------------------------------ ticks

  private takeTick(payload: unknown): void {
    if (!isRecord(payload)) return;
    try {
      const t = (this.pending ??= emptyTick());
      const pos = payload.pos;
      if (Array.isArray(pos) && pos.length === LANES && pos.every((p) => finite(p))) t.pos = pos as number[];
      if (typeof payload.playing === "boolean") t.playing = payload.playing;
      if (finite(payload.fill)) t.fill = payload.fill;
      if (finite(payload.fpos)) t.fpos = payload.fpos;
      if (typeof payload.host === "boolean") t.host = payload.host;
      if (finite(payload.bpm)) t.bpm = payload.bpm;
      if (finite(payload.peak) && payload.peak > t.peak) t.peak = payload.peak;
      if (finite(payload.hits)) t.hits |= payload.hits & 0xffff;
      if (isRecord(payload.params)) for (const [id, value] of Object.entries(payload.params)) if (finite(value)) t.params.set(id, value);
      if (isRecord(payload.kit)) t.kit = payload.kit;
      if (typeof payload.upd === "string") t.upd = payload.upd;
    } catch {
      return;
    }
    this.requestFrame();
  }

  private requestFrame(): void {
    if (this.frameRequested) return;
    this.frameRequested = true;
    requestAnimationFrame((now) => this.frame(now));
  }

  private frame(now: number): void {
    this.frameRequested = false;
    const t = this.pending;
    this.pending = null;
    if (t) {
      const started = performance.now();
      try {
        this.applyTick(t, now);
      } catch {
        // A tick that cannot be applied is skipped; the next one carries on.
      }
      const times = (window as { __korvoTickTimes?: number[] }).__korvoTickTimes;
      if (times) times.push(performance.now() - started);
    }
    // Flashes go out and the meter falls.
    if (this.flashing) {
      for (let voice = 0; voice < LANES; ++voice)
        if ((this.flashing >>> voice) & 1 && this.flashUntil[voice] <= now) {
          this.flashing &= ~(1 << voice);
          this.flash(voice, false);
        }
    }
    this.meterMoving = this.header.meter.frame(now);
    if (this.flashing || this.meterMoving) this.requestFrame();
  }

  private applyTick(t: PendingTick, now: number): void {
    for (const [id, value] of t.params) this.params.set(id, value);
    if (t.pos) {
      this.positions.set(t.pos);
      if (this.layout.grid) this.sequencer.setPositions(t.pos, t.fpos ?? -1);
      if (this.layout.rings) this.radar?.setPositions(t.pos);
    }
    if (t.playing !== null) {
      const wish = this.transportWish;
      if (wish && (wish.playing === t.playing || now > wish.until)) this.transportWish = null;
      if (!this.transportWish) {
        this.seq.playing = t.playing;
        this.header.setPlaying(t.playing);
      }
    }
    if (t.bpm !== null) this.header.setTempo(t.bpm, t.host === true);
    if (t.fill !== null) this.header.setFillState(t.fill);
    if (t.peak > 0) this.header.meter.peak(t.peak, now);
    if (t.hits) {
      for (let voice = 0; voice < LANES; ++voice)
        if ((t.hits >>> voice) & 1) {
          this.flashUntil[voice] = now + HIT_FLASH_MS;
          if (!((this.flashing >>> voice) & 1)) {
            this.flashing |= 1 << voice;
            this.flash(voice, true);
          }
        }
    }
    if (t.kit !== undefined) this.header.applyKits(t.kit);
    if (t.upd !== null) this.header.setUpdate(t.upd);
  }

  private flash(voice: number, on: boolean): void {
    this.pads.flash(voice, on);
    this.strips.flash(voice, on);
    if (this.layout.grid) this.sequencer.flash(voice, on);
    if (this.layout.rings) this.radar?.flash(voice, on);
  }

  transport(play: boolean): void {
    this.seq.playing = play;
    this.header.setPlaying(play);
    this.transportWish = { playing: play, until: performance.now() + TRANSPORT_WAIT_MS };
    this.send("transport", play ? "play" : "stop");
  }

  // ------------------------------------------------------------ pattern edits

  laneEdited(voice: number): void {
    this.sequencer.renderLane(voice);
    this.radar?.renderLane(voice);
    this.sendLanes.add(voice);
    if (!this.sendTimer) this.sendTimer = window.setTimeout(() => this.flushLanes(), 0);
  }

  private flushLanes(): void {
    this.sendTimer = 0;
    for (const voice of this.sendLanes) this.send("seqLane", ...laneArguments(voice, this.seq.lanes[voice]));
    this.sendLanes.clear();
    this.sequencer.renderHistory();
  }

  private applyChanges(changes: LaneChange[], which: "before" | "after"): void {
    for (const change of changes) {
      this.seq.lanes[change.voice] = cloneLane(change[which]);
      this.laneEdited(change.voice);
    }
    this.sequencer.renderHistory();
  }

  // The whole pattern again, in the views on show.
  private renderPattern(): void {
    if (this.layout.grid) this.sequencer.afterViewChange();
    if (this.layout.rings) this.radar?.renderAll();
  }

  private renderMutes(): void {
    this.sequencer.renderMutes();
    this.radar?.renderMutes();
  }

  setMuted(voice: number, on: boolean): void {
    const mask = on ? this.seq.mutes | (1 << voice) : this.seq.mutes & ~(1 << voice);
    this.seq.mutes = mask;
    this.renderMutes();
    this.send("seqMutes", mask);
  }

  setSoloed(voice: number, on: boolean): void {
    const mask = on ? this.seq.solos | (1 << voice) : this.seq.solos & ~(1 << voice);
    this.seq.solos = mask;
    this.renderMutes();
    this.send("seqSolos", mask);
  }

  // With step recording on, a pad hit becomes a step at its velocity: the
  // step its lane is playing, or the record step while stopped.
  padHit(voice: number, vel: number): void {
    if (!this.recording) return;
    const lane = this.seq.lanes[voice];
    const playing = this.positions[voice];
    const step = this.seq.playing && playing >= 0 ? playing : this.recordStep;
    if (step >= lane.length) {
      this.say(`${VOICES[voice].name} has no step ${step + 1}`);
      return;
    }
    const edit = new Edit(this);
    setStep(edit.lane(voice), step, true);
    setVelocity(edit.lane(voice), step, vel);
    this.laneEdited(voice);
    edit.finish();
  }

  undo(): void {
    const changes = this.history.undo();
    if (changes) this.applyChanges(changes, "before");
  }

  redo(): void {
    const changes = this.history.redo();
    if (changes) this.applyChanges(changes, "after");
  }

  private applyImport(pattern: ImportedPattern): void {
    const changes: LaneChange[] = pattern.lanes.map((lane, voice) => ({ voice, before: cloneLane(this.seq.lanes[voice]), after: cloneLane(lane) }));
    this.history.record(changes);
    this.applyChanges(changes, "after");
    if (pattern.bpm !== null) {
      this.seq.bpm = pattern.bpm;
      this.header.applySequence();
      this.send("seqBpm", pattern.bpm);
    }
  }

  // ------------------------------------------------------------ the view

  selectVoice(voice: number): void {
    if (voice === this.view.voice) return;
    this.view.voice = voice;
    // The desk's small frame shows the strip of the voice chosen.
    if (this.view.area === "voices1" || this.view.area === "voices2") this.showArea(voice < 8 ? "voices1" : "voices2");
    if (this.layout.grid) this.sequencer.renderAll();
    if (this.layout.rings) this.radar?.select(voice);
    this.strips.select(voice);
    this.pads.select(voice);
    this.saveView();
  }

  showPage(page: number): void {
    this.view.page = Math.max(0, Math.min(MAX_STEPS / PAGE_STEPS - 1, page));
    this.view.fill = false;
    if (this.layout.grid) this.sequencer.afterViewChange();
    this.saveView();
  }

  showFill(fill: boolean): void {
    if (fill === this.view.fill) return;
    this.view.fill = fill;
    if (this.layout.grid) this.sequencer.afterViewChange();
    this.saveView();
  }

  // A part the interface has, else its first.
  showArea(area: string, save = true): void {
    const areas = this.layout.areas;
    const shown = areas.some(([id]) => id === area) ? area : (areas[0]?.[0] ?? area);
    this.view.area = shown;
    this.root.dataset.area = shown;
    for (const button of this.areaSwitch.querySelectorAll<HTMLElement>("[data-area]")) setAttr(button, "aria-pressed", String(button.dataset.area === shown));
    if (save) this.saveView();
  }

  private saveView(): void {
    clearTimeout(this.viewTimer);
    this.viewTimer = window.setTimeout(() => {
      const text = JSON.stringify({ voice: this.view.voice, page: this.view.page, fill: this.view.fill, area: this.view.area });
      if (text === this.lastViewText || text.length > VIEW_TEXT_LIMIT) return;
      this.lastViewText = text;
      this.send("viewState", text);
    }, VIEW_SAVE_MS);
  }

  private restoreView(text: unknown): void {
    if (typeof text !== "string") return;
    let view: unknown;
    try {
      view = JSON.parse(text);
    } catch {
      return;
    }
    if (!isRecord(view)) return;
    this.lastViewText = text;
    if (finite(view.voice) && view.voice >= 0 && view.voice < LANES) this.view.voice = Math.floor(view.voice);
    if (finite(view.page) && view.page >= 0 && view.page < MAX_STEPS / PAGE_STEPS) this.view.page = Math.floor(view.page);
    if (typeof view.fill === "boolean") this.view.fill = view.fill;
    if (typeof view.area === "string") this.showArea(view.area);
  }

  // ------------------------------------------------------------ keys and focus

  private globalKey(event: KeyboardEvent): void {
    if (event.defaultPrevented || isTextEntry(event.target) || document.querySelector(".modal-backdrop")) return;
    if (event.key === " " && !event.ctrlKey && !event.metaKey && !event.altKey) {
      if (event.target instanceof HTMLSelectElement) return;
      event.preventDefault();
      if (!event.repeat) this.transport(!this.seq.playing);
      return;
    }
    if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === "z") {
      event.preventDefault();
      if (event.shiftKey) this.redo();
      else this.undo();
      return;
    }
    if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === "y") {
      event.preventDefault();
      this.redo();
    }
  }

  // The program takes the keyboard from its host only while a control of
  // the panel has focus.
  private trackFocus(): void {
    const active = document.activeElement;
    const wanted = document.hasFocus() && active !== null && active !== document.body && active !== document.documentElement;
    if (wanted === this.keysWanted) return;
    this.keysWanted = wanted;
    this.send("appAction", wanted ? "keys:1" : "keys:0");
  }
}
