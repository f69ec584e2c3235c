// The top of the panel: the display (kit, messages, connection), kits,
// transport, tempo and tap tempo, swing, accent, fill, the level meter, and
// the MIDI, file and option sheets.

import { Choice, Toggle } from "../controls/choice";
import { Readout } from "../controls/readout";
import { h, setAttr, setText, toggleClass } from "../lib/dom";
import { FILL_EVERY, FILL_EVERY_BARS } from "../model/voices";
import { FileSheet, type FileSheetActions } from "./fileSheet";
import type { PanelHost } from "./host";
import { KitSheet } from "./kitSheet";
import { learnable, type LearnMode } from "./learn";
import { LearnSheet } from "./learnSheet";
import { Meter } from "./meter";
import { OptionSheet, type OptionSheetActions } from "./optionSheet";

// The badge beside the tempo for what gives it.
export function syncBadge(source: string, peers: number | null): { text: string; title: string } {
  switch (source) {
    case "jack":
      return { text: "JACK", title: "JACK's transport sets the tempo" };
    case "clock":
      return { text: "CLOCK", title: "The MIDI clock sets the tempo" };
    case "link": {
      const others = peers ?? 0;
      return {
        text: others > 0 ? `LINK ${others}` : "LINK",
        title: others === 1 ? "In time with 1 Link peer" : `In time with ${others} Link peers`,
      };
    }
    default:
      return { text: "HOST", title: "The host sets the tempo" };
  }
}

// What the header needs from the panel beyond the shared host.
export interface HeaderActions extends FileSheetActions, OptionSheetActions {
  transport(play: boolean): void;
  readonly learn: LearnMode;
}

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
  private readonly kitSheet: KitSheet;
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
  private readonly fileSheet: FileSheet;
  private readonly optionSheet: OptionSheet;
  private readonly learnSheet: LearnSheet;
  private messageTimer = 0;
  private hintText = "";
  private hostTempo = false;
  private badgeKey = "";

  constructor(
    private readonly host: PanelHost,
    actions: HeaderActions,
  ) {
    this.kitSheet = new KitSheet(host, (text) => this.say(text));
    this.message = h("span", { class: "lcd-msg", id: "message", role: "status", "aria-live": "polite" });
    this.connection = h("span", { class: "lcd-link", role: "status", "data-connected": "false", text: "Connecting…" });
    this.updateButton = h("button", { type: "button", class: "update", hidden: true });
    this.updateButton.addEventListener("click", () => host.send("update"));
    const display = h(
      "div",
      { class: "lcd" },
      h("div", { class: "lcd-line" }, this.kitSheet.source, this.kitSheet.name),
      h("div", { class: "lcd-line small" }, this.message, this.connection),
      this.updateButton,
    );

    this.play = new Toggle("Play", "Play", (on) => actions.transport(on), "play");
    const stop = h("button", { type: "button", class: "stop", "aria-label": "Stop" }, h("span", { class: "stop-mark", "aria-hidden": "true" }), h("span", { class: "toggle-text", text: "Stop" }));
    stop.addEventListener("click", () => actions.transport(false));
    learnable(this.play.el, "play", "Play");
    learnable(stop, "stop", "Stop");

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
    const tap = h("button", { type: "button", class: "tap", "aria-label": "Tap tempo", title: "Tap the tempo", text: "Tap" });
    tap.addEventListener("click", () => host.send("tapTempo"));
    learnable(tap, "tap", "Tap tempo");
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
    learnable(this.tempo.el, "tempo", "Tempo");
    learnable(this.swing.el, "swing", "Swing");
    learnable(this.accent.el, "accent", "Accent amount");
    this.fill = h("button", { type: "button", class: "fill", "aria-label": "Fill", "data-fill": "0" }, h("span", { class: "lamp", "aria-hidden": "true" }), h("span", { class: "toggle-text", text: "Fill" }));
    this.fill.addEventListener("click", () => host.send("fillPress"));
    learnable(this.fill, "fill", "Fill");
    this.every = new Choice({
      label: "Fill every",
      caption: "Every",
      options: FILL_EVERY,
      className: "every",
      onChange: (index) => host.send("fillEvery", FILL_EVERY_BARS[index] ?? 0),
    });
    host.params.subscribe("fill_every", (v) => this.every.setIndex(Math.round(v * (FILL_EVERY.length - 1))));
    learnable(this.every.el, "fill_every", "Fill every", { focus: this.every.select });
    this.enabled = new Toggle("Sequencer on", "Seq", (on) => {
      this.enabled.setOn(on);
      host.seq.enabled = on;
      host.send("seqEnabled", on);
    }, "seq-on");

    this.fileSheet = new FileSheet(host, actions);
    this.optionSheet = new OptionSheet(host, actions);
    this.learnSheet = new LearnSheet(actions.learn);

    this.parts = {
      brand: h("div", { class: "brand", "aria-label": "Korvo" }, h("span", { class: "brand-name", text: "KORVO" }), h("span", { class: "brand-sub", text: "rhythm synthesiser" })),
      display,
      kit: this.kitSheet.group,
      transport: h("div", { class: "group transport", role: "group", "aria-label": "Transport" }, this.play.el, stop),
      tempo: h("div", { class: "group tempo-group" }, h("span", { class: "tempo-box" }, this.tempo.el, this.hostBadge), tap),
      swing: this.swing.el,
      accent: this.accent.el,
      fill: h("div", { class: "group fill-group", role: "group", "aria-label": "Fill" }, this.fill, this.every.el),
      enabled: this.enabled.el,
      meter: this.meter.el,
      sheets: h("div", { class: "group sheets" }, this.learnSheet.el, this.fileSheet.el, this.optionSheet.el),
    };
  }

  // ------------------------------------------------------------ values

  applySequence(): void {
    const seq = this.host.seq;
    if (!this.hostTempo) this.tempo.setValue(seq.bpm);
    this.applySettings();
    this.play.setOn(seq.playing);
  }

  // The pattern's own settings; the tempo and the transport follow the ticks.
  applySettings(): void {
    const seq = this.host.seq;
    this.swing.setValue(seq.swing * 100);
    this.accent.setValue(seq.accent * 100);
    this.enabled.setOn(seq.enabled);
  }

  setPlaying(playing: boolean): void {
    this.play.setOn(playing);
  }

  // The tempo that plays: the host's when it leads.
  // fromHost: something outside Korvo gives the tempo, `source` says what
  // ("host", "jack", "clock", "link"). A Link session's tempo stays Korvo's
  // to change too; the others are only shown.
  setTempo(bpm: number, fromHost: boolean, source = fromHost ? "host" : "internal", peers: number | null = null): void {
    const badge = fromHost ? syncBadge(source, peers) : null;
    const key = badge ? `${badge.text}|${badge.title}` : "";
    if (fromHost !== this.hostTempo || key !== this.badgeKey) {
      this.hostTempo = fromHost;
      this.badgeKey = key;
      toggleClass(this.hostBadge, "on", fromHost);
      if (badge) {
        setText(this.hostBadge, badge.text);
        setAttr(this.hostBadge, "title", badge.title);
      }
      const locked = fromHost && source !== "link";
      this.tempo.disabled = locked;
      setAttr(this.tempo.el, "aria-label", fromHost ? `Tempo (${badge?.title ?? "from the host"})` : "Tempo");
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

  // A message for a while; then the hint again, if there is one.
  say(text: string): void {
    clearTimeout(this.messageTimer);
    this.messageTimer = 0;
    setText(this.message, text || this.hintText);
    if (text)
      this.messageTimer = window.setTimeout(() => {
        this.messageTimer = 0;
        setText(this.message, this.hintText);
      }, 8000);
  }

  // What the display says while nothing else is said, until it changes.
  setHint(text: string): void {
    if (text === this.hintText) return;
    this.hintText = text;
    if (!this.messageTimer) setText(this.message, text);
  }

  setUpdate(version: string): void {
    this.updateButton.hidden = version === "";
    setText(this.updateButton, version ? `Update ${version}` : "");
    setAttr(this.updateButton, "aria-label", version ? `Get Korvo ${version}` : "Update");
  }

  // ------------------------------------------------------------ sheets

  // What the state says about the options sheet: ui settings, outputs, MIDI
  // out, standalone, zoom, note map.
  setOptionState(state: Record<string, unknown>): void {
    this.optionSheet.setState(state);
    this.fileSheet.setStandalone(state.standalone === true);
  }

  applyKits(value: unknown): void {
    this.kitSheet.apply(value);
  }
}
