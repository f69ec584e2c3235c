// Korvo's editor in a host application's window (the framework's VST3
// hosting, under Xvfb), as a musician works in a host: the host's key
// shortcuts reach the host while the panel is open but not editing, also
// after a click on the panel; while a text entry of the panel has focus its
// keys go to the panel, and the host has them back once the entry closes.
// And the pattern dragged as MIDI out of the editor drops onto another
// program.

import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { chromium } from "playwright-core";
import { connect } from "../panel/e2e/korvoClient.mjs";
import { makePlace, waitFor } from "../panel/e2e/korvoProgram.mjs";
import { DROP_TARGET, assertDroppedPattern, dragPatternOut } from "./dragOut.mjs";

const HOST = process.env.KORVO_VST3_WINDOW_HOST;
const CHROMIUM = process.env.KORVO_CHROMIUM ?? "/usr/bin/chromium";
const skip = (!HOST && "no window host (KORVO_VST3_WINDOW_HOST)") || (!process.env.DISPLAY && "no display (run under xvfb-run)");

// Every wait is for an event; its deadline only matters when the event never
// comes, however slow the build and busy the machine.
const DEADLINE_MS = 60_000;
const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8", timeout: DEADLINE_MS }).trim();
const colours = () => Number(execFileSync("bash", ["-c", "import -window root png:- | convert png:- -format %k info:"], { encoding: "utf8" }));

// The address of the page the editor's view helper shows (its --url).
function helperUrl(hostPid) {
  let helper = "";
  try {
    helper = execFileSync("pgrep", ["-P", String(hostPid), "-f", "korvo-webview"], { encoding: "utf8" }).trim().split("\n")[0];
  } catch {
    return undefined; // none yet
  }
  const args = readFileSync(`/proc/${helper}/cmdline`, "utf8").split("\0");
  return args[args.indexOf("--url") + 1];
}

test("the host keeps its shortcuts while the panel is not editing; the pattern drags out as MIDI", { skip, timeout: 300_000 }, async () => {
  const place = makePlace("korvo-keys-");
  const host = spawn(HOST, [], { env: { ...process.env, ...place.env }, stdio: ["pipe", "pipe", "inherit"] });
  const lines = [];
  host.stdout.on("data", (data) => lines.push(...data.toString().split("\n").filter(Boolean)));
  const keys = () => lines.filter((line) => line.startsWith("host key "));
  let browser;
  let client;
  try {
    await waitFor(() => lines, (seen) => seen.includes("ready"), { what: "the host's window" });
    const url = await waitFor(() => helperUrl(host.pid), Boolean, { intervalMs: 100, what: "the editor's view helper" });
    client = await connect(url);
    await waitFor(colours, (count) => count > 40, { intervalMs: 250, what: "the panel drawn in the host's window" });

    // Where the panel draws a plain label and the tempo, at the editor's size.
    const id = xdotool("search", "--name", "^Korvo host$").split("\n")[0];
    const geometry = Object.fromEntries(xdotool("getwindowgeometry", "--shell", id).split("\n").map((line) => line.split("=")));
    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ["--no-sandbox"], timeout: DEADLINE_MS });
    const page = await browser.newPage({ viewport: { width: +geometry.WIDTH, height: +geometry.HEIGHT } });
    await page.goto(url);
    const at = async (locator) => {
      const box = await locator.boundingBox();
      return [String(Math.round(+geometry.X + box.x + box.width / 2)), String(Math.round(+geometry.Y + box.y + box.height / 2))];
    };
    const label = await at(page.getByText("Velocity", { exact: true }));
    const tempo = await at(page.getByRole("spinbutton", { name: "Tempo" }));
    await page.close();

    const spaceReachesHost = async (what) => {
      const before = keys().length;
      xdotool("key", "space");
      await waitFor(keys, (seen) => seen.length > before, { what: `the host's space ${what}` });
      assert.equal(keys().at(-1), "host key space", what);
    };
    await spaceReachesHost("before the panel was touched");
    // A click on the panel where nothing is edited leaves the keys with the host.
    xdotool("mousemove", ...label, "click", "1");
    await client.call("getState");
    await spaceReachesHost("after a click on the panel");
    assert.equal((await client.call("getState")).seq.playing, false, "the panel took the space");

    // Typing a tempo: the keys go to the panel's entry, none to the host.
    const before = keys().length;
    const hostFocus = xdotool("getwindowfocus");
    xdotool("mousemove", ...tempo, "click", "--repeat", "2", "1");
    // The entry asks for the keys and the X focus moves into the panel.
    await waitFor(() => xdotool("getwindowfocus"), (focus) => focus !== hostFocus, { intervalMs: 50, what: "the keys given to the panel's entry" });
    xdotool("type", "--delay", "20", "133");
    xdotool("key", "Return");
    await waitFor(async () => (await client.call("getState")).seq.bpm, (bpm) => bpm === 133, { intervalMs: 100, what: "the tempo typed into the panel" });
    assert.deepEqual(keys().slice(before), [], "keys typed into the panel reached the host");
    await spaceReachesHost("after the entry closed");

    assert.ok(DROP_TARGET, "no drop target program (KORVO_XDND_TARGET)");
    await client.call("seqLane", 0, 0x1111, 0, 16, 3);
    const window = { x: +geometry.X, y: +geometry.Y, width: +geometry.WIDTH, height: +geometry.HEIGHT };
    // The other program below the host's window.
    assertDroppedPattern(await dragPatternOut({ browser, url, window, targetArea: [0, 730, 600, 60], folder: place.home }));
  } finally {
    await client?.close();
    await browser?.close();
    host.stdin.end();
    await new Promise((resolve) => (host.exitCode !== null || host.signalCode !== null ? resolve() : host.once("exit", resolve)));
    place.remove();
  }
});
