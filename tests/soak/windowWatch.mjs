// Watches the window of a running program (a plug-in host, say) for a soak:
// waits for its window and WebKit's page process, clicks the window at random
// for SECONDS, samples the memory of every process under PID, and checks
// that none of them ended and (for a run of ten minutes or more) that each
// stayed flat after the warm-up. Prints the memory curve.
//
//   node tests/soak/windowWatch.mjs PID NAME SECONDS
//
// NAME is the window's title (a regular expression, as xdotool takes it).

import assert from "node:assert/strict";
import { processTree } from "../support/processTree.mjs";
import { assertWindowHeld, clickAtRandom, memoryCurve, printCurve, processesUnder, windowWithPage } from "./windowSoak.mjs";

const [pid, name, secondsText] = process.argv.slice(2);
const root = Number(pid);
const seconds = Number(secondsText);
assert.ok(root > 0 && name && seconds > 0, "usage: windowWatch.mjs PID NAME SECONDS");

const window = await windowWithPage(root, name);
const processesAtStart = processesUnder(root);
console.log("processes of the window:", processesAtStart.join(", "));
const end = performance.now() + seconds * 1000;
const gestures = { gestures: 0, refused: 0 };
const [curve] = await Promise.all([
  memoryCurve(() => processTree(root), end, Math.min(10_000, (seconds * 1000) / 20)),
  clickAtRandom(window, end, gestures),
]);
printCurve(curve);
console.log(`window: ${gestures.gestures} clicks, drags and keys (${gestures.refused} not made)`);
assert.ok(gestures.gestures > 0, "no click reached the window");
assertWindowHeld(root, processesAtStart, curve, seconds);
console.log("the window held");
