// The header's option sheet: interface and skin, starting with the last
// state, the note map, outputs, MIDI out, the standalone's sync and MIDI
// clock, zoom and window width, the audio settings and resetting everything.

import { Choice, Toggle } from "../controls/choice";
import { confirmAction } from "../controls/dialog";
import { Popover } from "../controls/popover";
import { h, isRecord } from "../lib/dom";
import type { PanelHost } from "./host";
import { INTERFACE_NAMES, SKIN_NAMES, SKINS, type Iface, type Skin } from "./looks";
import type { SyncState } from "../nativeCalls";

const SYNC_NAMES: Record<string, string> = { internal: "Internal", jack: "JACK", clock: "MIDI clock", link: "Link" };

// The state's "sync", when it has one that reads.
function readSync(value: unknown): SyncState | null {
  if (!isRecord(value) || typeof value.choice !== "string" || !Array.isArray(value.options)) return null;
  const options = value.options.filter((o): o is string => typeof o === "string" && o in SYNC_NAMES);
  return options.length > 0 ? { choice: value.choice, options, sendClock: value.sendClock === true } : null;
}

// What the option sheet needs from the panel beyond the shared host.
export interface OptionSheetActions {
  saveUi(values: Record<string, unknown>): void;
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

export class OptionSheet {
  private readonly options: Popover;
  private optionState: Record<string, unknown> = {};

  constructor(
    private readonly host: PanelHost,
    private readonly actions: OptionSheetActions,
  ) {
    this.options = new Popover("Options", "Options", "dialog", "options-sheet");
    this.options.onOpen = () => this.fillOptionSheet();
  }

  get el(): HTMLElement {
    return this.options.el;
  }

  // What the state says about the options sheet: ui settings, outputs, MIDI
  // out, standalone, zoom, note map.
  setState(state: Record<string, unknown>): void {
    this.optionState = state;
    if (this.options.isOpen) this.fillOptionSheet();
  }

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
    const sync = readSync(state.sync);
    if (sync) {
      const options = sync.options;
      const syncChoice = new Choice({
        label: "Keep time with",
        caption: "Sync",
        options: options.map((o) => SYNC_NAMES[o]),
        onChange: (i) => {
          sync.choice = options[i];
          state.sync = sync;
          host.send("appAction", `sync:${options[i]}`);
        },
      });
      // "jack" stands for Korvo's own clock where the device is not JACK's.
      const shown = options.includes(sync.choice) ? sync.choice : "internal";
      syncChoice.setIndex(Math.max(0, options.indexOf(shown)));
      rows.push(h("div", { class: "option-row" }, syncChoice.el));
      toggle("Send MIDI clock", sync.sendClock, (on) => {
        sync.sendClock = on;
        state.sync = sync;
        host.send("appAction", on ? "sendClock:1" : "sendClock:0");
      });
    }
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
