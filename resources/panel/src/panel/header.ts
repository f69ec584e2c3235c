// The top of the panel: the display (kit, messages, connection), kits,
// transport, tempo, swing, accent, fill, the level meter, and the file and
// option sheets.

import { Choice, Toggle } from "../controls/choice";
import { askName, confirmAction } from "../controls/dialog";
import { Popover, menuItem } from "../controls/popover";
import { Readout } from "../controls/readout";
import { h, isRecord, setAttr, setText, stringList, toggleClass } from "../lib/dom";
import { readImportedPattern } from "../model/pattern";
import { FILL_EVERY, FILL_EVERY_BARS, VOICES } from "../model/voices";
import type { FileCommand, KitCommand } from "../nativeCalls";
import type { PanelHost } from "./host";
import { INTERFACE_NAMES, SKIN_NAMES, SKINS, type Iface, type Skin } from "./looks";
import { Meter } from "./meter";

export interface KitList {
  name: string;
  src: string;
  edited: boolean;
  factory: string[];
  mine: string[];
}

// What the header needs from the panel beyond the shared host.
export interface HeaderActions {
  applyImportedPattern(pattern: NonNullable<ReturnType<typeof readImportedPattern>>): void;
  refetchState(): void;
  saveUi(values: Record<string, unknown>): void;
  transport(play: boolean): void;
  // The interface and skin on show, the interfaces on offer, and a new choice.
  look(): Look;
  choose(choice: { iface?: Iface; skin?: Skin }): void;
}

export interface Look {
  iface: Iface;
  skin: Skin;
  offered: readonly Iface[];
}

const ZOOMS = [0.5, 0.75, 1, 1.25, 1.5, 1.75, 2];
const WIDTHS = [576, 864, 1152, 1440, 1728, 2304];

// The header's groups, each placed by the interface that shows it.
export interface HeaderParts {
  brand: HTMLElement;
  display: HTMLElement;
  kit: HTMLElement;
  transport: HTMLElement;
  tempo: HTMLElement;
  swing: HTMLElement;
  accent: HTMLElement;
  fill: HTMLElement;
  enabled: HTMLElement;
  meter: HTMLElement;
  sheets: HTMLElement;
}

export class Header {
  readonly parts: HeaderParts;
  readonly meter = new Meter();
  private readonly kitName: HTMLSpanElement;
  private readonly kitSource: HTMLSpanElement;
  private readonly message: HTMLSpanElement;
  private readonly connection: HTMLSpanElement;
  private readonly updateButton: HTMLButtonElement;
  private readonly play: Toggle;
  private readonly tempo: Readout;
  private readonly hostBadge: HTMLSpanElement;
  private readonly swing: Readout;
  private readonly accent: Readout;
  private readonly fill: HTMLButtonElement;
  private readonly every: Choice;
  private readonly enabled: Toggle;
  private readonly kits: Popover;
  private readonly files: Popover;
  private readonly options: Popover;
  private kitList: KitList = { name: "", src: "custom", edited: false, factory: [], mine: [] };
  private messageTimer = 0;
  private hostTempo = false;
  private wavBars = 4;
  private optionState: Record<string, unknown> = {};

  constructor(
    private readonly host: PanelHost,
    private readonly actions: HeaderActions,
  ) {
    this.kitName = h("span", { class: "lcd-kit", id: "kit-name", "aria-label": "Kit", text: "—" });
    this.kitSource = h("span", { class: "lcd-src", "aria-hidden": "true" });
    this.message = h("span", { class: "lcd-msg", id: "message", role: "status", "aria-live": "polite" });
    this.connection = h("span", { class: "lcd-link", role: "status", "data-connected": "false", text: "Connecting…" });
    this.updateButton = h("button", { type: "button", class: "update", hidden: true });
    this.updateButton.addEventListener("click", () => host.send("update"));
    const display = h(
      "div",
      { class: "lcd" },
      h("div", { class: "lcd-line" }, this.kitSource, this.kitName),
      h("div", { class: "lcd-line small" }, this.message, this.connection),
      this.updateButton,
    );

    const previous = h("button", { type: "button", class: "kit-step", "aria-label": "Previous kit", text: "◀" });
    const next = h("button", { type: "button", class: "kit-step", "aria-label": "Next kit", text: "▶" });
    previous.addEventListener("click", () => void this.kitCall("step", -1));
    next.addEventListener("click", () => void this.kitCall("step", 1));
    this.kits = new Popover("Kits", "Kits", "menu", "kits-sheet");
    this.kits.onOpen = () => this.fillKitSheet();

    this.play = new Toggle("Play", "Play", (on) => actions.transport(on), "play");
    const stop = h("button", { type: "button", class: "stop", "aria-label": "Stop" }, h("span", { class: "stop-mark", "aria-hidden": "true" }), h("span", { class: "toggle-text", text: "Stop" }));
    stop.addEventListener("click", () => actions.transport(false));

    this.tempo = new Readout({
      label: "Tempo",
      caption: "BPM",
      min: 30,
      max: 300,
      step: 1,
      fine: 0.1,
      pixelsPerStep: 4,
      format: (v) => v.toFixed(1),
      className: "tempo",
      onChange: (v) => {
        host.seq.bpm = v;
        host.send("seqBpm", v);
      },
    });
    this.hostBadge = h("span", { class: "host-badge", title: "The host sets the tempo", text: "HOST" });
    this.swing = new Readout({
      label: "Swing",
      caption: "Swing",
      min: 50,
      max: 75,
      step: 1,
      fine: 0.5,
      pixelsPerStep: 6,
      format: (v) => `${Math.round(v)}%`,
      parse: (text) => Number.parseFloat(text),
      onChange: (v) => {
        host.seq.swing = v / 100;
        host.send("seqSwing", v / 100);
      },
    });
    this.accent = new Readout({
      label: "Accent amount",
      caption: "Accent",
      min: 0,
      max: 100,
      step: 1,
      pixelsPerStep: 3,
      format: (v) => `${Math.round(v)}%`,
      onChange: (v) => {
        host.seq.accent = v / 100;
        host.send("seqAccent", v / 100);
      },
    });
    this.fill = h("button", { type: "button", class: "fill", "aria-label": "Fill", "data-fill": "0" }, h("span", { class: "lamp", "aria-hidden": "true" }), h("span", { class: "toggle-text", text: "Fill" }));
    this.fill.addEventListener("click", () => host.send("fillPress"));
    this.every = new Choice({
      label: "Fill every",
      caption: "Every",
      options: FILL_EVERY,
      className: "every",
      onChange: (index) => host.send("fillEvery", FILL_EVERY_BARS[index] ?? 0),
    });
    host.params.subscribe("fill_every", (v) => this.every.setIndex(Math.round(v * (FILL_EVERY.length - 1))));
    this.enabled = new Toggle("Sequencer on", "Seq", (on) => {
      this.enabled.setOn(on);
      host.seq.enabled = on;
      host.send("seqEnabled", on);
    }, "seq-on");

    this.files = new Popover("Files", "Files", "menu", "files-sheet");
    this.files.onOpen = () => this.fillFileSheet();
    this.options = new Popover("Options", "Options", "dialog", "options-sheet");
    this.options.onOpen = () => this.fillOptionSheet();

    this.parts = {
      brand: h("div", { class: "brand", "aria-label": "Korvo" }, h("span", { class: "brand-name", text: "KORVO" }), h("span", { class: "brand-sub", text: "rhythm synthesiser" })),
      display,
      kit: h("div", { class: "group kit-group", role: "group", "aria-label": "Kit" }, previous, next, this.kits.el),
      transport: h("div", { class: "group transport", role: "group", "aria-label": "Transport" }, this.play.el, stop),
      tempo: h("div", { class: "group tempo-group" }, this.tempo.el, this.hostBadge),
      swing: this.swing.el,
      accent: this.accent.el,
      fill: h("div", { class: "group fill-group", role: "group", "aria-label": "Fill" }, this.fill, this.every.el),
      enabled: this.enabled.el,
      meter: this.meter.el,
      sheets: h("div", { class: "group sheets" }, this.files.el, this.options.el),
    };
  }

  // ------------------------------------------------------------ values

  applySequence(): void {
    const seq = this.host.seq;
    if (!this.hostTempo) this.tempo.setValue(seq.bpm);
    this.swing.setValue(seq.swing * 100);
    this.accent.setValue(seq.accent * 100);
    this.enabled.setOn(seq.enabled);
    this.play.setOn(seq.playing);
  }

  setPlaying(playing: boolean): void {
    this.play.setOn(playing);
  }

  // The tempo that plays: the host's when it leads.
  setTempo(bpm: number, fromHost: boolean): void {
    if (fromHost !== this.hostTempo) {
      this.hostTempo = fromHost;
      toggleClass(this.hostBadge, "on", fromHost);
      this.tempo.disabled = fromHost;
      setAttr(this.tempo.el, "aria-label", fromHost ? "Tempo (from the host)" : "Tempo");
    }
    this.tempo.setValue(bpm);
  }

  setFillState(state: number): void {
    setAttr(this.fill, "data-fill", String(state));
  }

  setConnected(connected: boolean): void {
    this.connection.dataset.connected = String(connected);
    setText(this.connection, connected ? "Connected" : "Reconnecting…");
  }

  say(text: string): void {
    setText(this.message, text);
    clearTimeout(this.messageTimer);
    if (text) this.messageTimer = window.setTimeout(() => setText(this.message, ""), 8000);
  }

  setUpdate(version: string): void {
    this.updateButton.hidden = version === "";
    setText(this.updateButton, version ? `Update ${version}` : "");
    setAttr(this.updateButton, "aria-label", version ? `Get Korvo ${version}` : "Update");
  }

  // What the state says about the options sheet: ui settings, outputs, MIDI
  // out, standalone, zoom, note map.
  setOptionState(state: Record<string, unknown>): void {
    this.optionState = state;
    if (this.options.isOpen) this.fillOptionSheet();
  }

  // ------------------------------------------------------------ kits

  applyKits(value: unknown): void {
    if (!isRecord(value)) return;
    const list = this.kitList;
    if (typeof value.name === "string") list.name = value.name;
    if (typeof value.src === "string") list.src = value.src;
    if (typeof value.edited === "boolean") list.edited = value.edited;
    list.factory = stringList(value.factory) ?? list.factory;
    list.mine = stringList(value.mine) ?? list.mine;
    setText(this.kitName, (list.name || "—") + (list.edited ? " *" : ""));
    setAttr(this.kitName, "aria-label", `Kit ${list.name || "none"}${list.edited ? ", edited" : ""}`);
    setText(this.kitSource, list.src === "factory" ? "FACTORY" : list.src === "user" ? "YOURS" : "CUSTOM");
    toggleClass(this.kitName, "edited", list.edited);
    if (typeof value.msg === "string" && value.msg !== "") this.say(value.msg);
    if (this.kits.isOpen) this.fillKitSheet();
  }

  private async kitCall(...args: KitCommand): Promise<void> {
    const reply = await this.host.call("kits", ...args);
    this.applyKits(reply);
  }

  private fillKitSheet(): void {
    const list = this.kitList;
    const entry = (src: "factory" | "user", name: string) => {
      const current = list.src === src && list.name.toLowerCase() === name.toLowerCase();
      const item = menuItem(name, () => {
        this.kits.close();
        void this.kitCall("load", src, name);
      }, `Load ${src === "user" ? "your" : "factory"} kit ${name}`);
      toggleClass(item, "current", current);
      if (src !== "user") return item;
      const remove = menuItem("✕", () => {
        this.kits.close();
        void this.deleteKit(name);
      }, `Delete kit ${name}`);
      remove.classList.add("kit-delete");
      return h("div", { class: "kit-entry" }, item, remove);
    };
    const save = menuItem("Save", () => {
      this.kits.close();
      void this.kitCall("save");
    }, `Save kit ${list.name}`);
    save.disabled = list.src !== "user";
    this.kits.sheet.replaceChildren(
      h("div", { class: "sheet-cols" },
        h("div", { class: "sheet-col" }, h("h3", { text: "Factory" }), ...list.factory.map((name) => entry("factory", name))),
        h("div", { class: "sheet-col" }, h("h3", { text: "Your kits" }), ...(list.mine.length ? list.mine.map((name) => entry("user", name)) : [h("p", { class: "sheet-note", text: "None saved yet" })])),
      ),
      h("div", { class: "sheet-actions" },
        save,
        menuItem("Save as…", () => {
          this.kits.close();
          void this.saveKitAs();
        }),
        menuItem("Export…", () => {
          this.kits.close();
          void this.kitCall("export");
        }, "Export kit…"),
        menuItem("Import…", () => {
          this.kits.close();
          void this.kitCall("import");
        }, "Import kit…"),
      ),
    );
  }

  private async saveKitAs(): Promise<void> {
    const suggestion = this.kitList.src === "user" ? this.kitList.name : "";
    const name = await askName("Save kit as", "Kit name", suggestion);
    if (name) await this.kitCall("saveAs", name);
  }

  private async deleteKit(name: string): Promise<void> {
    if (await confirmAction("Delete kit", `Delete “${name}” from your kits? This can't be undone.`, "Delete")) await this.kitCall("delete", name);
  }

  // ------------------------------------------------------------ files

  private async exchange(...args: FileCommand): Promise<void> {
    const reply = await this.host.call("exchange", ...args);
    if (!isRecord(reply)) return;
    if (typeof reply.msg === "string" && reply.msg !== "") this.host.say(reply.msg);
    if (reply.reload === true) this.actions.refetchState();
    if (args[0] === "midiImport" && reply.seq !== undefined) {
      const pattern = readImportedPattern(reply.seq, this.host.seq.lanes);
      if (pattern) this.actions.applyImportedPattern(pattern);
      else this.host.say("The MIDI file gave no pattern");
    }
  }

  private fillFileSheet(): void {
    const voice = VOICES[this.host.view.voice];
    const item = (text: string, label: string | undefined, ...args: FileCommand) =>
      menuItem(text, () => {
        this.files.close();
        void this.exchange(...args);
      }, label);
    const bars = new Readout({
      label: "Bars to render",
      min: 1,
      max: 16,
      step: 1,
      pixelsPerStep: 8,
      format: (n) => `${n} bar${n === 1 ? "" : "s"}`,
      className: "bars",
      onChange: (n) => (this.wavBars = n),
    });
    bars.setValue(this.wavBars);
    const render = menuItem("Render WAV…", () => {
      this.files.close();
      void this.exchange("wav", this.wavBars);
    });
    const drag = menuItem("Drag MIDI", () => {}, "Drag the pattern as MIDI");
    drag.title = "Press and drag the pattern into another program";
    drag.addEventListener("pointerdown", (event) => {
      if (event.button !== 0) return;
      void this.host.call("dragMidi").then((started) => {
        if (started === false) {
          drag.disabled = true;
          this.host.say("MIDI drag needs the Korvo window");
        }
      });
    });
    this.files.sheet.replaceChildren(
      h("div", { class: "sheet-actions col" },
        h("h3", { text: "Preset (sound and pattern)" }),
        item("Save preset…", undefined, "presetSave"),
        item("Load preset…", undefined, "presetLoad"),
        h("h3", { text: `Sound of ${voice.name}` }),
        item(`Save ${voice.code} sound…`, `Save ${voice.name} sound…`, "soundSave", voice.index),
        item("Load sound…", undefined, "soundLoad"),
        h("h3", { text: "Pattern" }),
        item("Export MIDI…", undefined, "midiExport"),
        item("Import MIDI…", undefined, "midiImport"),
        drag,
        h("h3", { text: "Audio" }),
        h("div", { class: "render-row" }, bars.el, render),
      ),
    );
  }

  // ------------------------------------------------------------ options

  private fillOptionSheet(): void {
    const state = this.optionState;
    const ui = isRecord(state.ui) ? state.ui : {};
    const host = this.host;
    const rows: HTMLElement[] = [];
    const toggle = (label: string, on: boolean, act: (on: boolean) => void) => {
      const t = new Toggle(label, label, (next) => {
        t.setOn(next);
        act(next);
      }, "option");
      t.setOn(on);
      rows.push(t.el);
    };
    const look = this.actions.look();
    const ifaceChoice = new Choice({
      label: "Interface",
      caption: "Interface",
      options: look.offered.map((name) => INTERFACE_NAMES[name]),
      onChange: (i) => this.actions.choose({ iface: look.offered[i] }),
    });
    ifaceChoice.setIndex(look.offered.indexOf(look.iface));
    const skinChoice = new Choice({
      label: "Skin",
      caption: "Skin",
      options: SKINS.map((name) => SKIN_NAMES[name]),
      onChange: (i) => this.actions.choose({ skin: SKINS[i] }),
    });
    skinChoice.setIndex(SKINS.indexOf(look.skin));
    rows.push(h("div", { class: "option-row look-row" }, ifaceChoice.el, skinChoice.el));
    toggle("Start with the last state", ui.startLast !== false, (on) => {
      this.actions.saveUi({ startLast: on });
    });
    toggle("General MIDI note map", (host.params.get("note_map")?.value ?? 0) >= 0.5, (on) => host.send("appAction", on ? "gm:1" : "gm:0"));
    if (typeof state.outputs === "string")
      toggle("Separate outputs", state.outputs === "sep", (on) => {
        state.outputs = on ? "sep" : "main";
        host.send("appAction", on ? "outputs:sep" : "outputs:main");
      });
    if (typeof state.midiout === "boolean")
      toggle("MIDI out", state.midiout, (on) => {
        state.midiout = on;
        host.send("appAction", on ? "midiout:1" : "midiout:0");
      });
    const zoom = typeof state.zoom === "number" ? state.zoom : 1;
    const zoomChoice = new Choice({
      label: "Zoom",
      caption: "Zoom",
      options: ZOOMS.map((z) => `${Math.round(z * 100)}%`),
      onChange: (i) => {
        state.zoom = ZOOMS[i];
        host.send("appAction", `zoom:${ZOOMS[i]}`);
      },
    });
    zoomChoice.setIndex(ZOOMS.reduce((best, z, i) => (Math.abs(z - zoom) < Math.abs(ZOOMS[best] - zoom) ? i : best), 0));
    const sizeChoice = new Choice({
      label: "Window width",
      caption: "Width",
      options: WIDTHS.map((w) => `${w} × ${Math.round(w / 1.6)}`),
      onChange: (i) => {
        state.zoom = WIDTHS[i] / 1152;
        host.send("appAction", `size:${WIDTHS[i]}`);
      },
    });
    sizeChoice.setIndex(WIDTHS.reduce((best, w, i) => (Math.abs(w - zoom * 1152) < Math.abs(WIDTHS[best] - zoom * 1152) ? i : best), 0));
    rows.push(h("div", { class: "option-row" }, zoomChoice.el, sizeChoice.el));
    if (state.standalone === true) {
      const audio = h("button", { type: "button", class: "option-button", text: "Audio and MIDI settings…" });
      audio.addEventListener("click", () => {
        this.options.close();
        host.send("appAction", "audio");
      });
      rows.push(audio);
    }
    const reset = h("button", { type: "button", class: "option-button danger", text: "Reset everything…" });
    reset.addEventListener("click", async () => {
      this.options.close();
      if (await confirmAction("Reset Korvo", "Set every sound to its default and clear the pattern? The note map stays.", "Reset")) host.send("appAction", "reset");
    });
    rows.push(reset);
    this.options.sheet.replaceChildren(h("h3", { text: "Options" }), ...rows);
  }
}
