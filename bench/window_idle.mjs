// The standalone window's own cost, under Xvfb: the application with its
// view helper and WebKit's processes, idle with the panel open and while a
// busy pattern plays (% of one core over a window of time), the helper's and
// WebKit's memory (proportional set size), and the time from launch until
// the window shows the drawn panel.
//
//   xvfb-run -a -s "-screen 0 1280x800x24" node bench/window_idle.mjs [seconds] [interface] [skin]
//
// KORVO_BINARY names the program (default: the Release build's).

import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { connect, startKorvo } from "../tests/panel/e2e/korvoClient.mjs";
import { writeUiSettings } from "../tests/panel/e2e/korvoProgram.mjs";

const binary = process.env.KORVO_BINARY ?? new URL("../build/Korvo_artefacts/Release/Standalone/Korvo", import.meta.url).pathname;
const seconds = Number(process.argv[2] ?? 30);
const [iface = "full", skin = "trinitron"] = process.argv.slice(3);
const TICKS_PER_SECOND = 100; // USER_HZ on Linux

// The process and every descendant, from /proc.
function tree(root) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const all = [];
  const walk = (pid) => {
    all.push(pid);
    for (const child of children.get(pid) ?? []) walk(child);
  };
  walk(root);
  return all;
}

function name(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "?";
  }
}

// utime + stime in clock ticks.
function cpuTicks(pid) {
  try {
    const fields = readFileSync(`/proc/${pid}/stat`, "utf8").slice(0).split(") ")[1].split(" ");
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return 0;
  }
}

function pssKiB(pid) {
  try {
    const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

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

const home = mkdtempSync(path.join(tmpdir(), "korvo-bench-window-"));
writeUiSettings({ uiSettingsFile: path.join(home, ".config", "Halden Works", "Korvo", "UI.settings") },
  JSON.stringify({ iface, skin, radar: iface === "radar" }));
const started = performance.now();
const korvo = await startKorvo(binary, { headless: false, env: { HOME: home } });
let drawnMs = null;
while (performance.now() - started < 60_000) {
  if (colours() > 40) {
    drawnMs = performance.now() - started;
    break;
  }
  await sleep(50);
}
const client = await connect(korvo.url);
await sleep(3000); // past the first layout and load

const root = korvo.process.pid;
const idle = await cpuPercent(root, seconds * 1000);
const memory = {};
for (const pid of tree(root)) if (pid !== root) memory[name(pid)] = (memory[name(pid)] ?? 0) + pssKiB(pid);

for (let lane = 0; lane < 16; ++lane) await client.call("seqLane", lane, 0x5555 | (1 << lane % 16), 0, 16, 3);
await client.call("transport", "play");
await sleep(1000);
const playing = await cpuPercent(root, seconds * 1000);
await client.call("transport", "stop");

console.log(`${iface} in ${skin}`);
console.log(`launch to drawn panel: ${drawnMs === null ? "not within 60 s" : `${(drawnMs / 1000).toFixed(2)} s`}`);
console.log(`idle, panel open, ${seconds} s: ${idle.total} % of one core`, JSON.stringify(idle.parts));
console.log(`playing 16 lanes, ${seconds} s: ${playing.total} % of one core`, JSON.stringify(playing.parts));
console.log(
  `memory (PSS): application ${(pssKiB(root) / 1024).toFixed(1)} MiB;`,
  Object.entries(memory)
    .map(([k, v]) => `${k} ${(v / 1024).toFixed(1)} MiB`)
    .join(", "),
);
await client.close();
await korvo.stop();
rmSync(home, { recursive: true, force: true });
