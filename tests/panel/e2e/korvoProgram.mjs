// The real program for the end-to-end tests: each run gets a home folder and
// a kits folder of its own (settings, kits and the single-instance lock live
// there), talks to the panel over its socket, and is stopped and cleaned up
// by the test that started it.

import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { connect, startKorvo } from "./korvoClient.mjs";

const DEFAULT_BINARY = "/work/main/build/Korvo_artefacts/Release/Standalone/Korvo";

export const KORVO_BINARY = process.env.KORVO_BINARY || DEFAULT_BINARY;

// For describe(..., { skip }): a run that names no program and finds none at
// the usual place is skipped; a named program that is missing fails.
export const skipWithoutProgram =
  !process.env.KORVO_BINARY && !existsSync(KORVO_BINARY) && `no Korvo program at ${KORVO_BINARY} (set KORVO_BINARY)`;

// A home folder and a kits folder, both temporary.
export function makePlace(prefix = "korvo-e2e-") {
  const root = mkdtempSync(path.join(tmpdir(), prefix));
  const home = path.join(root, "home");
  const kits = path.join(root, "kits");
  mkdirSync(home);
  mkdirSync(kits);
  return {
    root,
    home,
    kits,
    env: { HOME: home, HALDEN_KITS_FOLDER: kits },
    appSettingsFile: path.join(home, ".config", "Korvo.settings"),
    uiSettingsFile: path.join(home, ".config", "Halden Works", "Korvo", "UI.settings"),
    remove: () => rmSync(root, { recursive: true, force: true }),
  };
}

function escapeXml(text) {
  return text.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

function unescapeXml(text) {
  return text
    .replace(/&quot;/g, '"')
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&apos;/g, "'")
    .replace(/&amp;/g, "&");
}

// Writes the panel settings file with `uiText` as the "ui" value, as the
// program itself writes it.
export function writeUiSettings(place, uiText) {
  mkdirSync(path.dirname(place.uiSettingsFile), { recursive: true });
  writeFileSync(
    place.uiSettingsFile,
    `<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="ui" val="${escapeXml(uiText)}"/>\n</PROPERTIES>\n`,
  );
}

// The values of a settings file by name, or {} when there is no file.
export function readSettingsValues(file) {
  if (!existsSync(file)) return {};
  const values = {};
  for (const match of readFileSync(file, "utf8").matchAll(/<VALUE name="([^"]*)" val="([^"]*)"\s*\/>/g))
    values[unescapeXml(match[1])] = unescapeXml(match[2]);
  return values;
}

// Starts the program in `place` (a new one when not given) and connects one
// page. stop() closes the page, stops the program and removes the place
// unless it was given.
export async function startSession({ place, args = [] } = {}) {
  const ownPlace = !place;
  const where = place ?? makePlace();
  let korvo;
  try {
    korvo = await startKorvo(KORVO_BINARY, { env: where.env, args });
  } catch (error) {
    if (ownPlace) where.remove();
    throw error;
  }
  let client;
  try {
    client = await connect(korvo.url);
  } catch (error) {
    await korvo.stop().catch(() => {});
    if (ownPlace) where.remove();
    throw error;
  }
  const pages = [client];
  let stopped = null;
  return {
    korvo,
    client,
    place: where,
    // Another page on the same program, closed by stop().
    async openPage(options) {
      const page = await connect(korvo.url, options);
      pages.push(page);
      return page;
    },
    // Closes the pages and stops the program; resolves with its exit status.
    stop() {
      stopped ??= (async () => {
        for (const page of pages) await page.close();
        try {
          return await korvo.stop();
        } finally {
          if (ownPlace) where.remove();
        }
      })();
      return stopped;
    },
  };
}

// The promise's value, or a rejection naming `what` after timeoutMs.
export function within(promise, timeoutMs, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: not within ${timeoutMs} ms`)), timeoutMs);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// The exit status {code, signal} of a started process, once it has exited;
// rejects when it is still running after timeoutMs.
export function exitOf(child, timeoutMs) {
  if (child.exitCode !== null || child.signalCode !== null)
    return Promise.resolve({ code: child.exitCode, signal: child.signalCode });
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  return within(exited, timeoutMs, "the program's exit");
}

// Polls `read` until `accept` takes its value; resolves with that value or
// rejects after timeoutMs with the last value seen. The default deadline only
// matters when the value never comes: a slow build on a busy machine still
// gets there well within it.
export async function waitFor(read, accept, { timeoutMs = 60_000, intervalMs = 20, what = "the condition" } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await read();
    if (accept(last)) return last;
    if (Date.now() >= deadline)
      throw new Error(`${what} did not come within ${timeoutMs} ms; last seen: ${JSON.stringify(last)?.slice(0, 400)}`);
    await sleep(intervalMs);
  }
}

// The sequencer part of the state object after a fresh start or a reset (at
// revision `rev`: a fresh start's is 0, a reset is a change like any other).
export function defaultSequencer(rev = 0) {
  const sixteen = (value) => new Array(16).fill(value);
  return {
    lo: sixteen(0),
    hi: sixteen(0),
    length: sixteen(16),
    rate: sixteen(3),
    mutes: 0,
    solos: 0,
    bpm: 120,
    swing: 0.5,
    alo: sixteen(0),
    ahi: sixteen(0),
    accent: 0.5,
    vel: sixteen("6e".repeat(64)),
    enabled: true,
    playing: false,
    fill: sixteen(0),
    facc: sixteen(0),
    fvel: sixteen("6e".repeat(16)),
    // Every step plays always, in its place, once (timings come plus 50).
    chance: sixteen("64".repeat(64)),
    cond: sixteen("00".repeat(64)),
    timing: sixteen("32".repeat(64)),
    repeats: sixteen("01".repeat(64)),
    fchance: sixteen("64".repeat(16)),
    fcond: sixteen("00".repeat(16)),
    ftiming: sixteen("32".repeat(16)),
    frepeats: sixteen("01".repeat(16)),
    fade: sixteen(100),
    seed: 0,
    every: 0,
    rev,
  };
}

// The state's parameter values by id.
export function parameterValues(state) {
  return Object.fromEntries(state.params.map((p) => [p.id, p.value]));
}

export function parameter(state, id) {
  const found = state.params.find((p) => p.id === id);
  if (!found) throw new Error(`no parameter "${id}" in the state`);
  return found;
}

// Parameter values are single-precision numbers.
export function assertNear(actual, expected, what, tolerance = 1e-6) {
  if (!(Math.abs(actual - expected) <= tolerance))
    throw new assert.AssertionError({ message: `${what}: ${actual} is not ${expected}`, actual, expected, operator: "near" });
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Records a page's events `name` until `enough` accepts the recorder
// ({payloads, times}); resolves with it (bounded by the client's deadline
// for events).
export async function recordUntil(client, name, enough) {
  const recorder = client.events(name);
  try {
    if (!enough(recorder)) await client.nextEvent(name, () => enough(recorder));
  } finally {
    recorder.stop();
  }
  return recorder;
}

// The intervals between consecutive arrival times.
export function intervals(times) {
  return times.slice(1).map((time, i) => time - times[i]);
}
