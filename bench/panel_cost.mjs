// What drawing the panel costs while Korvo plays: CPU per process (% of one
// core over a window of time), idle with the panel open and with a busy
// pattern on all sixteen lanes, the memory of the drawing processes
// (proportional set size), and for the window the time from launch until
// it shows the drawn panel.
//
//   xvfb-run -a -s "-screen 0 1280x800x24" node bench/panel_cost.mjs [seconds] [interface] [skin] [where]
//
// `where` is "window" (the standalone in its window: the application, its
// view helper and WebKit's processes; the default), "chromium" (Korvo
// headless, the panel in Debian's Chromium on the display) or
// "chromium-headless". KORVO_BINARY names the program (default: the
// Release build's).

import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { connect, startKorvo } from "../tests/panel/e2e/korvoClient.mjs";
import { writeUiSettings } from "../tests/panel/e2e/korvoProgram.mjs";
import { cpuTicks, processName as name, processTree as tree, pssKiB } from "../tests/support/processTree.mjs";

const binary = process.env.KORVO_BINARY ?? new URL("../build/Korvo_artefacts/Release/Standalone/Korvo", import.meta.url).pathname;
const seconds = Number(process.argv[2] ?? 30);
const [iface = "full", skin = "trinitron", where = "window"] = process.argv.slice(3);
const TICKS_PER_SECOND = 100; // USER_HZ on Linux

async function cpuPercent(root, ms) {
  const before = new Map(tree(root).map((pid) => [pid, cpuTicks(pid)]));
  await sleep(ms);
  const byName = {};
  let total = 0;
  for (const pid of tree(root)) {
    const used = cpuTicks(pid) - (before.get(pid) ?? 0);
    total += used;
    byName[name(pid)] = (byName[name(pid)] ?? 0) + used;
  }
  const percent = (ticks) => ((100 * ticks) / TICKS_PER_SECOND / (ms / 1000)).toFixed(2);
  return { total: percent(total), parts: Object.fromEntries(Object.entries(byName).map(([k, v]) => [k, percent(v)])) };
}

function colours() {
  try {
    return Number(execFileSync("sh", ["-c", "import -window root png:- | convert png:- -format %k info:"], { encoding: "utf8" }));
  } catch {
    return 0;
  }
}

// The program runs headless if the display does not answer yet.
for (let i = 0; i < 100; ++i) {
  try {
    execFileSync("xwininfo", ["-root"], { stdio: "ignore" });
    break;
  } catch {
    await sleep(100);
  }
}

const home = mkdtempSync(path.join(tmpdir(), "korvo-bench-panel-"));
writeUiSettings({ uiSettingsFile: path.join(home, ".config", "Halden Works", "Korvo", "UI.settings") },
  JSON.stringify({ iface, skin, radar: iface === "radar" }));
const inWindow = where === "window";
const started = performance.now();
const korvo = await startKorvo(binary, { headless: !inWindow, env: { HOME: home } });
let drawnMs = null;
let browser = null;
if (inWindow) {
  while (performance.now() - started < 60_000) {
    if (colours() > 40) {
      drawnMs = performance.now() - started;
      break;
    }
    await sleep(50);
  }
} else {
  const { chromium } = await import("playwright-core");
  browser = await chromium.launch({ executablePath: process.env.KORVO_CHROMIUM ?? "/usr/bin/chromium", headless: where !== "chromium", args: ["--no-sandbox"] });
  const page = await browser.newPage({ viewport: { width: 1152, height: 720 } });
  await page.goto(korvo.url);
}
const client = await connect(korvo.url);
await sleep(3000); // past the first layout and load

// The window's processes descend from the program; the browser's from this
// script, beside the program.
const root = inWindow ? korvo.process.pid : process.pid;
const drawing = (pid) => (inWindow ? pid !== root : name(pid).startsWith("chromium"));
const measure = async (ms) => {
  const all = await cpuPercent(root, ms);
  if (!inWindow) all.parts = { Korvo: all.parts.Korvo, ...Object.fromEntries(Object.entries(all.parts).filter(([k]) => k.startsWith("chromium"))) };
  all.total = Object.values(all.parts).reduce((sum, v) => sum + Number(v), 0).toFixed(2);
  return all;
};
const idle = await measure(seconds * 1000);
const memory = {};
for (const pid of tree(root)) if (drawing(pid)) memory[name(pid)] = (memory[name(pid)] ?? 0) + pssKiB(pid);

for (let lane = 0; lane < 16; ++lane) await client.call("seqLane", lane, 0x5555 | (1 << lane % 16), 0, 16, 3);
await client.call("transport", "play");
await sleep(1000);
const playing = await measure(seconds * 1000);
// The window minimised (unmapped; Xvfb has no window manager to iconify it).
let hidden = null;
if (inWindow) {
  const windows = execFileSync("xdotool", ["search", "--pid", String(root), "--onlyvisible", "--name", "Korvo"], { encoding: "utf8" }).trim().split("\n");
  for (const id of windows) execFileSync("xdotool", ["windowunmap", id]);
  await sleep(1000);
  hidden = await measure(seconds * 1000);
  for (const id of windows) execFileSync("xdotool", ["windowmap", id]);
}
await client.call("transport", "stop");

console.log(`${iface} in ${skin}, ${where}`);
if (inWindow) console.log(`launch to drawn panel: ${drawnMs === null ? "not within 60 s" : `${(drawnMs / 1000).toFixed(2)} s`}`);
console.log(`idle, panel open, ${seconds} s: ${idle.total} % of one core`, JSON.stringify(idle.parts));
console.log(`playing 16 lanes, ${seconds} s: ${playing.total} % of one core`, JSON.stringify(playing.parts));
if (hidden) console.log(`playing, window hidden, ${seconds} s: ${hidden.total} % of one core`, JSON.stringify(hidden.parts));
const totalMiB = Object.values(memory).reduce((sum, v) => sum + v, 0) / 1024;
console.log(
  `memory (PSS): Korvo ${(pssKiB(korvo.process.pid) / 1024).toFixed(1)} MiB; drawing ${totalMiB.toFixed(1)} MiB:`,
  Object.entries(memory)
    .map(([k, v]) => `${k} ${(v / 1024).toFixed(1)} MiB`)
    .join(", "),
);
await browser?.close();
await client.close();
await korvo.stop();
rmSync(home, { recursive: true, force: true });
