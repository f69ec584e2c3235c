// The kits in the header: the kit's name and where it comes from on the
// display, stepping to the previous or next kit, and the sheet that loads,
// saves, deletes, exports and imports kits.

import { askName, confirmAction } from "../controls/dialog";
import { Popover, menuItem } from "../controls/popover";
import { h, isRecord, setAttr, setText, stringList, toggleClass } from "../lib/dom";
import type { KitCommand } from "../nativeCalls";
import type { PanelHost } from "./host";
import { learnable } from "./learn";

export interface KitList {
  name: string;
  src: string;
  edited: boolean;
  factory: string[];
  mine: string[];
}

export class KitSheet {
  readonly name: HTMLSpanElement; // on the display
  readonly source: HTMLSpanElement; // on the display
  readonly group: HTMLElement; // previous, next and the sheet
  private readonly kits: Popover;
  private kitList: KitList = { name: "", src: "custom", edited: false, factory: [], mine: [] };

  constructor(
    private readonly host: PanelHost,
    private readonly say: (text: string) => void,
  ) {
    this.name = h("span", { class: "lcd-kit", id: "kit-name", "aria-label": "Kit", text: "—" });
    this.source = h("span", { class: "lcd-src", "aria-hidden": "true" });
    const previous = h("button", { type: "button", class: "kit-step", "aria-label": "Previous kit", text: "◀" });
    const next = h("button", { type: "button", class: "kit-step", "aria-label": "Next kit", text: "▶" });
    previous.addEventListener("click", () => void this.kitCall("step", -1));
    next.addEventListener("click", () => void this.kitCall("step", 1));
    learnable(previous, "kit_prev", "Previous kit");
    learnable(next, "kit_next", "Next kit");
    this.kits = new Popover("Kits", "Kits", "menu", "kits-sheet");
    this.kits.onOpen = () => this.fillKitSheet();
    this.group = h("div", { class: "group kit-group", role: "group", "aria-label": "Kit" }, previous, next, this.kits.el);
  }

  // A kit list from the state, a tick or the answer to a kit command.
  apply(value: unknown): void {
    if (!isRecord(value)) return;
    const list = this.kitList;
    if (typeof value.name === "string") list.name = value.name;
    if (typeof value.src === "string") list.src = value.src;
    if (typeof value.edited === "boolean") list.edited = value.edited;
    list.factory = stringList(value.factory) ?? list.factory;
    list.mine = stringList(value.mine) ?? list.mine;
    setText(this.name, (list.name || "—") + (list.edited ? " *" : ""));
    setAttr(this.name, "aria-label", `Kit ${list.name || "none"}${list.edited ? ", edited" : ""}`);
    setText(this.source, list.src === "factory" ? "FACTORY" : list.src === "user" ? "YOURS" : "CUSTOM");
    toggleClass(this.name, "edited", list.edited);
    if (typeof value.msg === "string" && value.msg !== "") this.say(value.msg);
    if (this.kits.isOpen) this.fillKitSheet();
  }

  private async kitCall(...args: KitCommand): Promise<void> {
    const reply = await this.host.call("kits", ...args);
    this.apply(reply);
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
}
