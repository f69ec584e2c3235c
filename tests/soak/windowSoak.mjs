// What the soaks of a window share: finding the window of a program once its
// page is up, clicking it at random, and the memory of every process of the
// window over time, which must stay flat after a warm-up.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";
import { processName, processTree, rssKiB } from "../support/processTree.mjs";

const run = promisify(execFile);
const randomInt = (n) => Math.floor(Math.random() * n);

// Longest wait for the window and its page, however busy the machine.
const WINDOW_DEADLINE_MS = 120_000;
// The warm-up of a window's processes, and the growth allowed after it as a
// share of each process's memory. A run needs twice the warm-up for the
// check to mean anything.
export const WINDOW_WARM_UP_S = 300;
const FLAT_SHARE = 0.05;

// Memory (RSS, KiB) by process name, the processes of one name together.
export function memoryByName(pids) {
  const byName = {};
  for (const pid of pids) {
    const name = processName(pid);
    byName[name] = (byName[name] ?? 0) + rssKiB(pid);
  }
  return byName;
}

// The processes under `root` (not itself), each as "name pid".
export const processesUnder = (root) =>
  processTree(root)
    .filter((pid) => pid !== root)
    .map((pid) => `${processName(pid)} ${pid}`);

// The visible window of process `pid` named `name`, once it shows and WebKit's
// page process under `pid` has started: its id and size.
export async function windowWithPage(pid, name) {
  const end = performance.now() + WINDOW_DEADLINE_MS;
  let window = null;
  while (performance.now() < end) {
    try {
      if (!window) {
        const { stdout } = await run("xdotool", ["search", "--pid", String(pid), "--onlyvisible", "--name", name]);
        const id = stdout.trim().split("\n")[0];
        const geometry = (await run("xdotool", ["getwindowgeometry", "--shell", id])).stdout;
        const size = (key) => Number(new RegExp(`^${key}=(\\d+)`, "m").exec(geometry)[1]);
        if (size("WIDTH") > 100 && size("HEIGHT") > 100) window = { id, width: size("WIDTH"), height: size("HEIGHT") };
      }
      if (window && processTree(pid).some((p) => processName(p).startsWith("WebKitWebProces"))) return window;
    } catch {}
    await sleep(200);
  }
  throw new Error(`no window "${name}" with its page within ${WINDOW_DEADLINE_MS / 1000} s`);
}

// Clicks, short drags (knobs, faders) and an Escape now and then (closing
// any dialog a click opened), at random points of the window, until `end`.
// Counts what was done in `counts.gestures` and `counts.refused`.
export async function clickAtRandom(window, end, counts) {
  while (performance.now() < end) {
    const move = ["mousemove", "--window", window.id, String(randomInt(window.width)), String(randomInt(window.height))];
    const gesture = randomInt(10);
    const drag = ["mousedown", "1", "mousemove_relative", "--", String(randomInt(41) - 20), String(randomInt(81) - 40), "mouseup", "1"];
    const args = gesture < 6 ? [...move, "click", "1"] : gesture < 9 ? [...move, ...drag] : ["key", "Escape"];
    try {
      await run("xdotool", args);
      counts.gestures++;
    } catch {
      counts.refused++;
    }
    await sleep(50 + randomInt(200));
  }
}

// Samples memoryByName(pids()) every `everyMs` until `end`, and once more at
// the end: [{s, kib: {name: KiB}}].
export async function memoryCurve(pids, end, everyMs) {
  const curve = [];
  const started = performance.now();
  const sample = () => curve.push({ s: Math.round((performance.now() - started) / 1000), kib: memoryByName(pids()) });
  while (performance.now() < end) {
    sample();
    await sleep(Math.min(everyMs, Math.max(0, end - performance.now())));
  }
  sample();
  return curve;
}

export function printCurve(curve) {
  for (const name of Object.keys(curve[curve.length - 1].kib))
    console.log(`memory of ${name} (RSS, KiB) by second:`, curve.map((p) => `${p.s}:${p.kib[name] ?? 0}`).join(" "));
}

// Each process's memory after `warmUpS` must not grow: the highest sample of
// the last third of the run against the highest of its first third, which may
// grow by `allowedKiB(before)` at most. A process that gives memory back only
// now and then (WebKit's page process does under memory pressure) rises and
// falls between the two; one that leaks raises the highest each time.
export function assertFlat(curve, warmUpS, allowedKiB) {
  const warm = curve.filter((p) => p.s >= warmUpS);
  const third = Math.max(1, Math.floor(warm.length / 3));
  const first = warm.length > 0 ? warm.slice(0, third) : [curve[0]];
  const last = curve.slice(-third);
  const highest = (points, name) => Math.max(...points.map((p) => p.kib[name] ?? 0));
  for (const name of Object.keys(curve[curve.length - 1].kib)) {
    const before = highest(first, name);
    const after = highest(last, name);
    console.log(
      `memory of ${name} at most ${before} KiB from ${first[0].s} to ${first[first.length - 1].s} s, ` +
        `at most ${after} KiB from ${last[0].s} to ${last[last.length - 1].s} s`,
    );
    assert.ok(after - before <= allowedKiB(before), `memory of ${name} grew by ${after - before} KiB after the warm-up`);
  }
}

// The check of a window's processes after a soak of `seconds`: none of them
// ended, and (for a run of twice the warm-up or longer) each stayed flat.
export function assertWindowHeld(root, processesAtStart, curve, seconds) {
  const atEnd = processesUnder(root);
  assert.deepEqual(
    processesAtStart.filter((p) => !atEnd.includes(p)),
    [],
    "processes of the window that ended",
  );
  if (seconds >= 2 * WINDOW_WARM_UP_S) assertFlat(curve, WINDOW_WARM_UP_S, (before) => FLAT_SHARE * before);
}
