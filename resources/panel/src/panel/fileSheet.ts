// The header's file sheet: presets, the selected voice's sound, the pattern
// as MIDI (saved, read, or dragged into another program), the loop rendered
// as WAV and, in the standalone program, the whole state.

import { menuItem, Popover } from "../controls/popover";
import { Readout } from "../controls/readout";
import { h, isRecord } from "../lib/dom";
import { readImportedPattern, type ImportedPattern } from "../model/pattern";
import { VOICES } from "../model/voices";
import type { FileCommand } from "../nativeCalls";
import type { PanelHost } from "./host";

// What the file sheet needs from the panel beyond the shared host.
export interface FileSheetActions {
  applyImportedPattern(pattern: ImportedPattern): void;
  refetchState(): void;
}

export class FileSheet {
  private readonly files: Popover;
  private wavBars = 4;
  private standalone = false;

  constructor(
    private readonly host: PanelHost,
    private readonly actions: FileSheetActions,
  ) {
    this.files = new Popover("Files", "Files", "menu", "files-sheet");
    this.files.onOpen = () => this.fillFileSheet();
  }

  get el(): HTMLElement {
    return this.files.el;
  }

  // The standalone program saves and loads its whole state here; in a
  // plug-in the host keeps it.
  setStandalone(standalone: boolean): void {
    if (standalone === this.standalone) return;
    this.standalone = standalone;
    if (this.files.isOpen) this.fillFileSheet();
  }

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
    // The drag goes on from the press; a press let go before the drag could
    // start was a click, which only earns the hint.
    let held = false;
    drag.addEventListener("pointerup", () => (held = false));
    drag.addEventListener("pointerdown", (event) => {
      if (event.button !== 0) return;
      held = true;
      void this.host.call("dragMidi").then((started) => {
        if (started !== false) return;
        if (!held) {
          this.host.say("Press and drag the pattern into another program");
          return;
        }
        drag.disabled = true;
        this.host.say("MIDI drag needs the Korvo window");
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
        ...(this.standalone
          ? [
              h("h3", { text: "Whole state" }),
              item("Save state…", "Save the whole state…", "stateSave"),
              item("Load state…", "Load a whole state…", "stateLoad"),
            ]
          : []),
      ),
    );
  }
}
