// The whole panel: builds the parts, keeps the state the program sent, and
// applies ticks once per animation frame, touching only what changed.

import { callNative, onConnection, onNativeEvent } from "../bridge";
import { hideBubble } from "../controls/bubble";
import { Toggle } from "../controls/choice";
import { Readout } from "../controls/readout";
import { installPopoverDismiss } from "../controls/popover";
import { h, isRecord, setAttr, setPanelZoom } from "../lib/dom";
import { changeWords, patternIndex, patternNumber } from "../model/bank";
import { ParamStore } from "../model/params";
import {
  applyLaneChange,
  applySeedChange,
  cloneLane,
  defaultSequence,
  History,
  isBankChange,
  readSequence,
  setStep,
  setVelocity,
  type ImportedPattern,
  type LaneChange,
  type PatternChange,
} from "../model/pattern";
import { LANES, MAX_STEPS, PAGE_STEPS, VOICES } from "../model/voices";
import type { NativeArgs, NativeFunction, NativeResult } from "../nativeCalls";
import { paramKnob } from "./bind";
import { Edit } from "./edit";
import { Effects } from "./effects";
import { Header } from "./header";
import { DrawParts, paintsInSoftware } from "./drawParts";
import { HitFlashes } from "./hitFlashes";
import type { PanelHost, View } from "./host";
import { installKeys } from "./keys";
import { LearnMode } from "./learn";
import { LAYOUTS, type Layout, type Parts } from "./layouts";
import { readLook, type Iface, type Skin } from "./looks";
import { Pads } from "./pads";
import { PatternBank } from "./patternBank";
import { FollowFetch, PatternFollow, stateRevision } from "./patternFollow";
import { Radar } from "./radar";
import { Sequencer } from "./sequencer";
import { StateFetch } from "./stateFetch";
import { StepSender } from "./stepSender";
import { Strips } from "./strips";
import { TickFrames, type PendingTick } from "./tickFrames";
import { ViewMemory } from "./viewMemory";

const TRANSPORT_WAIT_MS = 1000;

// The shortest time between frames where the browser composites: every
// other frame of a 60 Hz display, with room for frames that come early.
const COMPOSITED_FRAME_MS = 25;

// The parts drawn in turn while playing.
const PART_GRID = 0;
const PART_PADS_METER = 1;
const PART_STRIPS = 2;

// The calls that change the pattern; after one, an answer asked for earlier
// no longer shows the page's pattern.
const PATTERN_EDITS: ReadonlySet<NativeFunction> = new Set<NativeFunction>(["seqSteps", "seqDetail", "seqFade", "seqSeed", "seqLane", "seqSolos", "seqBpm", "seqSwing", "seqAccent", "seqEnabled"]);

export interface PanelOptions {
  ui: Record<string, unknown>;
}

export class App implements PanelHost {
  readonly params = new ParamStore();
  readonly seq = defaultSequence();
  readonly history = new History();
  readonly openEdits = new Set<Edit>();
  readonly view: View = { voice: 0, page: 0, fill: false, area: "pattern" };
  readonly root: HTMLElement;
  private readonly bank: PatternBank;
  // The pattern of the bank whose lanes the editor has, and the calls
  // waiting for the editor to show a pattern.
  private shown = 0;
  private readonly shownWaiters = new Set<{ pattern: number; done: (shown: boolean) => void }>();
  private readonly learn: LearnMode;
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
  private fillPosition = -1;
  // Whether every repaint is drawn in software (the window's web view).
  private readonly inSoftware = paintsInSoftware(navigator.userAgent);
  private readonly flashes = new HitFlashes(() => {
    this.moving.mark(PART_GRID);
    this.moving.mark(PART_PADS_METER);
    this.moving.mark(PART_STRIPS);
  });
  // What moves while playing, one part per frame: the meter's part every
  // other frame, the step grid and the strips in the frames between.
  private readonly moving = new DrawParts(
    [() => this.drawGrid(), (now) => this.drawPadsAndMeter(now), () => this.drawStrips()],
    [PART_PADS_METER, PART_GRID, PART_PADS_METER, PART_STRIPS],
    this.inSoftware,
  );
  // Each frame applies the ticks that came since the last one, then moves
  // the flashes and draws the next part that changed. A browser that pays
  // per frame draws at most 30 frames a second, every part at once: enough
  // for the meter, and every step and flash is still shown. Painted in
  // software, the parts take turns in frames as often as they come.
  private readonly ticks = new TickFrames(
    (tick, now) => this.applyTick(tick, now),
    (now) => {
      const lit = this.flashes.fade(now);
      return this.moving.drawNext(now) || lit;
    },
    this.inSoftware ? 0 : COMPOSITED_FRAME_MS,
  );
  private readonly stepsToSend = new StepSender(
    (voice) => this.seq.lanes[voice],
    {
      steps: (...args) => this.send("seqSteps", ...args),
      detail: (...args) => this.send("seqDetail", ...args),
      fade: (...args) => this.send("seqFade", ...args),
    },
    () => this.sequencer.renderHistory(),
  );
  private readonly viewMemory = new ViewMemory(this.view, (text) => this.send("viewState", text));
  // The pattern as the program has it, fetched again whenever a tick tells
  // of a change made anywhere, with the bank (which says which of its
  // patterns that is) and the song: getPattern's answer, far lighter than
  // the whole state the page fetches at its start.
  private readonly followFetch = new FollowFetch(
    () => callNative("getPattern"),
    () => callNative("getState"),
  );
  private readonly follow = new PatternFollow(
    () =>
      this.followFetch.fetch().then((answer) => {
        if (isRecord(answer)) this.bank.applyState(answer.bank, answer.song);
        return answer;
      }),
    (answer) => this.applyFollowed(answer),
    stateRevision,
  );
  private readonly stateFetch = new StateFetch(
    (state, olderUi, patternMark) => {
      try {
        this.applyState(state, olderUi, patternMark);
      } catch {
        this.say("Couldn't read the program's state");
      }
    },
    () => this.follow.mark(),
  );
  private haveState = false;
  private stateOptions: Record<string, unknown> = {};
  private readonly areaSwitch: HTMLElement;
  // What the musician asked of the transport, until the ticks agree: ticks
  // built before the program heard it must not flip the buttons back.
  private transportWish: { playing: boolean; until: number } | null = null;

  constructor(root: HTMLElement, options: PanelOptions) {
    this.root = root;
    root.classList.add("korvo", "offline");
    // Where every repaint is drawn in software, what moves by itself moves
    // in steps (see interfaces.css).
    if (this.inSoftware) root.dataset.paint = "software";
    const look = readLook(options.ui);
    this.stateOptions.ui = { ...options.ui };

    this.learn = new LearnMode(root, {
      call: (name, ...args) => this.call(name, ...args),
      say: (text) => this.say(text),
      hint: (text) => this.header.setHint(text),
      paramName: (id) => this.params.get(id)?.name ?? null,
    });
    this.header = new Header(this, {
      learn: this.learn,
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
    this.bank = new PatternBank({
      call: (name, ...args) => this.call(name, ...args),
      say: (text) => this.say(text),
      history: this.history,
      historyChanged: () => this.sequencer.renderHistory(),
      flushEdits: () => this.stepsToSend.flushNow(),
      refetch: () => this.follow.stale(),
      whenShown: (pattern, ms) => this.whenShown(pattern, ms),
    });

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
      bank: this.bank,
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
    this.sequencer.detailsShown = this.layout.details;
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
    installKeys({
      playing: () => this.seq.playing,
      transport: (play) => this.transport(play),
      undo: () => this.undo(),
      redo: () => this.redo(),
      wantKeys: (wanted) => this.send("appAction", wanted ? "keys:1" : "keys:0"),
    });
    onNativeEvent("reload", () => this.reload());
    onNativeEvent("tick", (payload) => this.ticks.take(payload));
    // A hidden page draws nothing, so it asks for few ticks until it shows.
    document.addEventListener("visibilitychange", () => this.send("pageShown", !document.hidden));
    onConnection((connected) => {
      if (connected && document.hidden) this.send("pageShown", false);
      this.header.setConnected(connected);
      this.root.classList.toggle("offline", !connected);
      this.follow.reset();
      this.followFetch.reset();
      if (connected) this.fetchState();
      else hideBubble();
    });
    if (!location.host) this.header.say("Not connected");
  }

  // Loads the page again with the panel settings it has now in its address:
  // the interface and skin chosen since it opened, not the first ones.
  private reload(): void {
    const query = new URLSearchParams(window.location.search);
    query.set("ui", JSON.stringify(isRecord(this.stateOptions.ui) ? this.stateOptions.ui : {}));
    window.history.replaceState(null, "", `${window.location.pathname}?${query}`);
    window.location.reload();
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
    if (PATTERN_EDITS.has(name)) this.follow.edited();
    callNative(name, ...args).catch(() => {});
  }

  say(text: string): void {
    this.header.say(text);
  }

  fetchState(): void {
    this.stateFetch.fetch();
  }

  private applyState(state: unknown, olderUi: boolean, patternMark: number): void {
    if (!isRecord(state)) return;
    if (olderUi) state.ui = this.stateOptions.ui;
    this.params.load(state.params);
    this.bank.applyState(state.bank, state.song);
    this.follow.arrived(state, patternMark);
    const seq = readSequence(state.seq, this.seq);
    this.seq.bpm = seq.bpm;
    this.seq.playing = seq.playing;
    this.stateOptions = state;
    this.followLook(state.ui);
    if (!this.haveState) {
      this.haveState = true;
      const area = this.viewMemory.restore(state.view);
      if (area !== null) this.showArea(area);
    }
    this.header.applyKits(state.kits);
    this.header.applySequence();
    this.header.setOptionState(state);
    if (typeof state.update === "string") this.header.setUpdate(state.update);
    this.learn.apply(state.learn, true);
    this.renderPattern();
    this.strips.select(this.view.voice);
    this.pads.select(this.view.voice);
    this.root.classList.add("ready");
  }

  // A followed pattern (or a state's), the lanes of the bank's pattern it
  // names.
  private applyFollowed(followed: Record<string, unknown>): void {
    if (!isRecord(followed.seq)) return;
    this.applyPattern(followed.seq);
    const selected = isRecord(followed.bank) ? patternIndex(followed.bank.selected) : null;
    if (selected !== null) this.shown = selected;
    for (const waiter of this.shownWaiters) if (waiter.pattern === this.shown) waiter.done(true);
  }

  // Resolves with whether the editor came to show `pattern` within `ms`.
  private whenShown(pattern: number, ms: number): Promise<boolean> {
    if (this.shown === pattern && this.bank.selected === pattern) return Promise.resolve(true);
    return new Promise((resolve) => {
      const waiter = {
        pattern,
        done: (shown: boolean) => {
          clearTimeout(timer);
          this.shownWaiters.delete(waiter);
          resolve(shown);
        },
      };
      const timer = setTimeout(() => waiter.done(false), ms);
      this.shownWaiters.add(waiter);
    });
  }

  get shownPattern(): number {
    return this.shown;
  }

  // The program's pattern, from a state or a pattern answer; the tempo and
  // the transport follow the ticks.
  private applyPattern(value: Record<string, unknown>): void {
    const seq = readSequence(value, this.seq);
    for (const edit of this.openEdits) for (const voice of edit.before.keys()) edit.rebase(voice, this.seq.lanes[voice], seq.lanes[voice]);
    // The lanes change in place: views and edits may hold them.
    seq.lanes.forEach((lane, voice) => {
      Object.assign(this.seq.lanes[voice], lane);
      this.stepsToSend.programHas(voice, lane);
    });
    Object.assign(this.seq, { ...seq, lanes: this.seq.lanes, bpm: this.seq.bpm, playing: this.seq.playing });
    this.header.applySettings();
    this.renderMutes();
    this.renderPattern();
  }

  private saveUi(values: Record<string, unknown>): void {
    this.stateFetch.uiChanged();
    const ui = isRecord(this.stateOptions.ui) ? this.stateOptions.ui : {};
    Object.assign(ui, values);
    this.stateOptions.ui = ui;
    this.send("appAction", `ui:${JSON.stringify(values)}`);
  }

  // ------------------------------------------------------------ ticks

  private applyTick(t: PendingTick, now: number): void {
    for (const [id, value] of t.params) this.params.set(id, value);
    if (t.rev !== null) this.follow.heard(t.rev);
    if (t.pos) {
      this.positions.set(t.pos);
      this.fillPosition = t.fpos ?? -1;
      this.moving.mark(PART_GRID);
    }
    if (t.playing !== null) {
      const wish = this.transportWish;
      if (wish && (wish.playing === t.playing || now > wish.until)) this.transportWish = null;
      if (!this.transportWish) {
        this.seq.playing = t.playing;
        this.header.setPlaying(t.playing);
      }
    }
    if (t.bpm !== null) this.header.setTempo(t.bpm, t.host === true, t.sync ?? (t.host ? "host" : "internal"), t.peers);
    if (t.fill !== null) this.header.setFillState(t.fill);
    if (t.peak > 0) {
      this.header.meter.peak(t.peak, now);
      this.moving.mark(PART_PADS_METER);
    }
    if (t.hits) this.flashes.hit(t.hits, now);
    if (t.kit !== undefined) this.header.applyKits(t.kit);
    if (t.upd !== null) this.header.setUpdate(t.upd);
    if (t.learn !== undefined) this.learn.apply(t.learn);
    if (t.pattern !== null || t.queued !== null || t.entry !== null) this.bank.tick(t.pattern, t.queued, t.entry);
  }

  // The lit steps and the hit flashes of the lane names or rings.
  private drawGrid(): boolean {
    const lit = this.flashes.litMask;
    if (this.layout.grid) this.sequencer.setPositions(this.positions, this.fillPosition);
    if (this.layout.rings) this.radar?.setPositions(this.positions);
    for (let voice = 0; voice < LANES; ++voice) {
      const on = ((lit >>> voice) & 1) === 1;
      if (this.layout.grid) this.sequencer.flash(voice, on);
      if (this.layout.rings) this.radar?.flash(voice, on);
    }
    return false;
  }

  private drawPadsAndMeter(now: number): boolean {
    const lit = this.flashes.litMask;
    for (let voice = 0; voice < LANES; ++voice) this.pads.flash(voice, ((lit >>> voice) & 1) === 1);
    return this.header.meter.frame(now);
  }

  private drawStrips(): boolean {
    const lit = this.flashes.litMask;
    for (let voice = 0; voice < LANES; ++voice) this.strips.flash(voice, ((lit >>> voice) & 1) === 1);
    return false;
  }

  transport(play: boolean): void {
    this.seq.playing = play;
    this.header.setPlaying(play);
    this.transportWish = { playing: play, until: performance.now() + TRANSPORT_WAIT_MS };
    this.send("transport", play ? "play" : "stop");
  }

  // ------------------------------------------------------------ pattern edits

  laneEdited(voice: number): void {
    this.follow.edited();
    this.sequencer.renderLane(voice);
    this.radar?.renderLane(voice);
    this.stepsToSend.add(voice);
  }

  // Undo, redo and imports, on the lanes and the seed as they are now.
  private applyChanges(changes: PatternChange, which: "before" | "after"): void {
    for (const change of changes.lanes) {
      applyLaneChange(this.seq.lanes[change.voice], change, which);
      this.laneEdited(change.voice);
    }
    if (changes.seed) this.setSeed(applySeedChange(this.seq.seed, changes.seed, which));
    this.sequencer.renderHistory();
  }

  private setSeed(seed: number): void {
    if (seed === this.seq.seed) return;
    this.seq.seed = seed;
    this.send("seqSeed", seed);
    this.sequencer.renderSeed();
  }

  newVariation(): void {
    const seeds = new Uint32Array(1);
    do crypto.getRandomValues(seeds);
    while (seeds[0] === this.seq.seed);
    this.history.record([], { before: this.seq.seed, after: seeds[0] }, this.shown);
    this.setSeed(seeds[0]);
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

  // Undo and redo wait their turn behind the bank's edits. A pattern edit
  // made on another pattern of the bank brings that pattern into the editor
  // first, so that the musician sees what is taken back.
  undo(): void {
    void this.bank.run(() => this.historyStep("undo"));
  }

  redo(): void {
    void this.bank.run(() => this.historyStep("redo"));
  }

  private async historyStep(which: "undo" | "redo"): Promise<void> {
    const entry = which === "undo" ? this.history.undo() : this.history.redo();
    if (!entry) return;
    const side = which === "undo" ? "before" : "after";
    const done = which === "undo" ? "Undid" : "Redid";
    let ok: boolean;
    if (isBankChange(entry)) {
      ok = await this.bank.applyChange(entry, side);
      if (ok) this.say(`${done} the ${changeWords(entry)}`);
    } else {
      const pattern = entry.pattern ?? this.shown;
      const here = pattern === this.shown && this.bank.selected === pattern;
      ok = here || (await this.bank.show(pattern));
      if (ok) this.applyChanges(entry, side);
      if (ok && !here) this.say(`${done} an edit of pattern ${patternNumber(pattern)}`);
    }
    if (!ok) {
      this.history.failed(which);
      this.say(`Couldn't ${which}: the program refused`);
    }
    this.sequencer.renderHistory();
  }

  private applyImport(pattern: ImportedPattern): void {
    const changes: LaneChange[] = pattern.lanes.map((lane, voice) => ({ voice, before: cloneLane(this.seq.lanes[voice]), after: cloneLane(lane) }));
    this.history.record(changes, null, this.shown);
    this.applyChanges({ lanes: changes, seed: null }, "after");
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
    if (this.layout.grid) {
      this.sequencer.selectLane(voice);
      this.sequencer.renderAll();
    }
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
    this.viewMemory.changed();
  }
}
