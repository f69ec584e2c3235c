// The Korvo panel. The program serves this document with its settings in
// the "ui" query member; the panel then talks to it over the bridge.

import "./style.css";
import "./interfaces.css";
import "./skins/trinitron.css";
import "./skins/section9.css";
import { installFileTransfer } from "./fileTransfer";
import { h, isRecord } from "./lib/dom";
import { App } from "./panel/app";

// The "ui" query member: the panel settings. Unreadable text counts as none.
function readUi(): Record<string, unknown> {
  const text = new URLSearchParams(location.search).get("ui");
  if (!text) return {};
  try {
    const ui: unknown = JSON.parse(text);
    return isRecord(ui) ? ui : {};
  } catch {
    return {};
  }
}

const root = document.getElementById("panel") ?? document.body.appendChild(h("main", { id: "panel" }));
const app = new App(root, { ui: readUi() });
installFileTransfer({ notify: (text) => app.say(text) });
app.start();
