// A soak of the program: a busy pattern plays while four panel clients call
// native functions at random as fast as they are answered, for a bounded
// time, on loopback only. It checks that every call is answered, that no
// client goes without ticks (a fast caller must not starve the others), that
// memory stays flat after the warm-up, and that SIGTERM ends the program
// cleanly with its state saved. It prints the memory curve.
//
//   node tests/soak/soak.mjs [SECONDS] [--window]       (default 600)
//
// Headless, the warm-up is the first minute (or the first fifth of a shorter
// run) and the program's memory may grow by 4 MiB after it. With --window
// (under a display: xvfb-run) the program runs in its window and xdotool
// clicks, drags and presses Escape at random points of the page besides the
// clients; every process of the window (the program, the view helper and
// WebKit's processes) must live to the end, and after a warm-up of five
// minutes each may grow by 5 % at most, the highest of the run's last third
// against the highest of its first (runs shorter than ten minutes check
// everything but memory). KORVO_BINARY names the program (default: the
// Release build's).

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { connect, startKorvo } from "../panel/e2e/korvoClient.mjs";
import { KORVO_BINARY, makePlace, readSettingsValues, waitFor } from "../panel/e2e/korvoProgram.mjs";
import { assertFlat, assertWindowHeld, clickAtRandom, memoryCurve, printCurve, processesUnder, windowWithPage } from "./windowSoak.mjs";
import { processTree } from "../support/processTree.mjs";

const inWindow = process.argv.includes("--window");
const seconds = Number(process.argv.slice(2).find((arg) => !arg.startsWith("--")) ?? 600);
const CLIENTS = 4;
const SAMPLE_MS = Math.min(10_000, (seconds * 1000) / 20);
// Longest stretch a client may go without a tick while the pattern plays:
// long enough for a busy machine, short enough for a stalled message
// thread. How often ticks come is measured by bench/panel/tick-pace.mjs.
const LONGEST_TICK_GAP_MS = 5000;
// Growth of the headless program's memory allowed after its warm-up, in KiB.
const FLAT_KIB = 4096;

const PARAMETERS = ["bd_decay", "bd_tune", "sd_snappy", "ch_decay", "cp_level", "master_volume", "rev_decay", "dly_fdbk"];
const pick = (list) => list[Math.floor(Math.random() * list.length)];
const randomInt = (n) => Math.floor(Math.random() * n);

// The program's own audio and MIDI settings window, by its id while shown.
function settingsWindows() {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Audio\\/MIDI Settings$"], { encoding: "utf8" }).split("\n").filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

// The first time the settings window opens, the program loads the fonts and
// glyph caches it draws with, about 1.5 MB that stays. The clicks may open it
// at any time of the run, so it opens and closes once before the run: what
// the memory check sees after the warm-up is then growth, not that one step.
async function openSettingsOnce(client) {
  await client.call("appAction", "audio");
  const [id] = await waitFor(settingsWindows, (ids) => ids.length > 0, { what: "the settings window" });
  execFileSync("xdotool", ["windowfocus", id]);
  await waitFor(() => execFileSync("xdotool", ["getwindowfocus"], { encoding: "utf8" }).trim(), (focus) => focus === id, { what: "the settings window focused" });
  execFileSync("xdotool", ["key", "Escape"]);
  await waitFor(settingsWindows, (ids) => ids.length === 0, { what: "Escape closing the settings window" });
}

// One random call with its arguments: edits, transport, auditions, reads.
function randomCall() {
  switch (randomInt(10)) {
    case 0:
      return ["setParam", pick(PARAMETERS), Math.random()];
    case 1:
      return ["seqLane", randomInt(16), randomInt(0x10000), 0, 16, 3];
    case 2:
      return ["seqBpm", 60 + randomInt(180)];
    case 3:
      return ["seqSwing", 0.5 + Math.random() / 4];
    case 4:
      return ["audition", randomInt(16)];
    case 5:
      return ["fillPress", Math.random() < 0.5];
    case 6:
      return ["seqAccent", Math.random()];
    case 7:
      return ["seqMutes", randomInt(0x10000) & randomInt(0x10000) & randomInt(0x10000)];
    case 8:
      return ["transport", "play"];
    default:
      return ["getState"];
  }
}

const place = makePlace(inWindow ? "korvo-window-soak-" : "korvo-soak-");
const korvo = await startKorvo(KORVO_BINARY, { env: place.env, headless: !inWindow });
const root = korvo.process.pid;
let window = null;
if (inWindow) {
  try {
    window = await windowWithPage(root, "Korvo");
  } catch (error) {
    await korvo.stop();
    throw error;
  }
}
const clients = [];
for (let i = 0; i < CLIENTS; ++i) clients.push(await connect(korvo.url));

try {
  if (inWindow) await openSettingsOnce(clients[0]);
  // Every lane busy, then play.
  for (let lane = 0; lane < 16; ++lane) await clients[0].call("seqLane", lane, 0x5555 | (0x1111 << lane % 4), 0, 16, 3);
  await clients[0].call("seqBpm", 140);
  await clients[0].call("transport", "play");

  const ticks = clients.map((client) => client.events("tick"));
  const end = performance.now() + seconds * 1000;
  const counts = clients.map(() => ({ sent: 0, answered: 0, refused: 0 }));
  const failures = [];

  const callers = clients.map(async (client, index) => {
    while (performance.now() < end) {
      const [name, ...args] = randomCall();
      counts[index].sent++;
      try {
        await client.call(name, ...args);
        counts[index].answered++;
      } catch (error) {
        // A refusal is an answer; a missing answer is a failure.
        if (/no result|closed|timed out/i.test(String(error.message))) {
          failures.push(`${name}: ${error.message}`);
        } else {
          counts[index].answered++;
          counts[index].refused++;
        }
      }
    }
  });

  const processesAtStart = processesUnder(root);
  const gestures = { gestures: 0, refused: 0 };
  const clicker = inWindow ? clickAtRandom(window, end, gestures) : null;
  const memory = memoryCurve(() => (inWindow ? processTree(root) : [root]), end, SAMPLE_MS);

  await Promise.all([...callers, clicker]);
  const curve = await memory;
  for (const t of ticks) t.stop();

  printCurve(curve);
  if (inWindow) console.log(`window: ${gestures.gestures} clicks, drags and keys (${gestures.refused} not made)`);
  console.log("calls per client:", counts.map((c) => `${c.answered}/${c.sent} answered (${c.refused} refused)`).join(", "));
  const gaps = ticks.map((t) => {
    let longest = 0;
    for (let i = 1; i < t.times.length; ++i) longest = Math.max(longest, t.times[i] - t.times[i - 1]);
    return { count: t.times.length, longest: Math.round(longest) };
  });
  console.log("ticks per client:", gaps.map((g) => `${g.count} (longest gap ${g.longest} ms)`).join(", "));

  assert.deepEqual(failures, [], "calls without an answer");
  for (const c of counts) assert.equal(c.answered, c.sent, "every call answered");
  for (const g of gaps) {
    assert.ok(g.count >= seconds, `a client got only ${g.count} ticks in ${seconds} s`);
    assert.ok(g.longest <= LONGEST_TICK_GAP_MS, `a client went ${g.longest} ms without a tick`);
  }
  if (inWindow) {
    assert.ok(gestures.gestures > 0, "no click reached the window");
    assertWindowHeld(root, processesAtStart, curve, seconds);
  } else {
    assertFlat(curve, Math.min(60, seconds / 5), () => FLAT_KIB);
  }
} finally {
  for (const client of clients) await client.close();
}

const status = await korvo.stop();
assert.equal(status.code, 0, `exit status on SIGTERM: ${JSON.stringify(status)}`);
// Clicks in the window may have turned "start where I stopped" off; the
// state is saved on quit exactly when it is on.
const startLast = JSON.parse(readSettingsValues(place.uiSettingsFile).ui ?? "{}").startLast !== false;
assert.equal(Boolean(readSettingsValues(place.appSettingsFile).filterState), startLast, "state saved on quit as the setting says");
place.remove();
console.log("soak passed");
