// The standalone application in its window under Xvfb, as a musician uses
// it across launches: a pad clicked in the window sounds, the audio and MIDI
// settings window opens once and stores the device set-up when it closes, a
// second launch hands over and exits while one from another home opens its
// own window, and quitting keeps or forgets the
// session as the "start with the last state" setting says, with the window
// at its last size either way. And the pattern dragged as MIDI out of the
// window drops onto another program, and the sequencer plays on while the
// view helper is killed again and again.

import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { spawn, execFileSync } from "node:child_process";
import { after, before, describe, test } from "node:test";
import { chromium } from "playwright-core";
import { connect, startKorvo } from "../panel/e2e/korvoClient.mjs";
import { DROP_TARGET, assertDroppedPattern, dragPatternOut } from "./dragOut.mjs";
import {
  KORVO_BINARY,
  assertNear,
  exitOf,
  makePlace,
  parameter,
  readSettingsValues,
  skipWithoutProgram,
  waitFor,
} from "../panel/e2e/korvoProgram.mjs";

const CHROMIUM = process.env.KORVO_CHROMIUM ?? "/usr/bin/chromium";
const skip = skipWithoutProgram || (!process.env.DISPLAY && "no display (run under xvfb-run)");

// Every wait is for an event; its deadline only matters when the event never
// comes, however slow the build and busy the machine.
const DEADLINE_MS = 60_000;
const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8", timeout: DEADLINE_MS }).trim();
const LAUNCH = { timeout: 300_000 }; // each launch's steps are bounded; this bounds the whole

// Visible top-level windows whose title is exactly `title`, with their
// geometry. A window that closes between the search and the reading of its
// geometry is left out.
function windowsNamed(title) {
  let ids = [];
  try {
    ids = xdotool("search", "--onlyvisible", "--name", `^${title.replace(/[/]/g, "\\/")}$`).split("\n").filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
  return ids.flatMap((id) => {
    let geometry;
    try {
      geometry = xdotool("getwindowgeometry", "--shell", id);
    } catch {
      return [];
    }
    const shell = Object.fromEntries(geometry.split("\n").map((line) => line.split("=")));
    return [{ id, x: +shell.X, y: +shell.Y, width: +shell.WIDTH, height: +shell.HEIGHT }];
  });
}

async function mainWindow() {
  let found = [];
  await waitFor(
    () => (found = windowsNamed("Korvo")),
    (list) => list.length > 0 && list[0].width > 0,
    { timeoutMs: 2 * DEADLINE_MS, intervalMs: 200, what: "the Korvo window" },
  );
  return found[0];
}

async function startWindowed(place) {
  const korvo = await startKorvo(KORVO_BINARY, { env: place.env, headless: false });
  try {
    const client = await connect(korvo.url);
    const window = await mainWindow();
    return { korvo, client, window };
  } catch (error) {
    await korvo.stop().catch(() => {});
    throw error;
  }
}

async function quit({ korvo, client }) {
  await client.close();
  return korvo.stop(DEADLINE_MS);
}

// Where the first pad is on a page of the window's size, measured by laying
// the same document out in Chromium.
async function firstPadCentre(browser, url, width, height) {
  const page = await browser.newPage({ viewport: { width, height } });
  try {
    await page.goto(url);
    const pad = page.locator('button.pad[aria-label^="Play "]').first();
    await pad.waitFor({ timeout: DEADLINE_MS });
    const box = await pad.boundingBox();
    return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
  } finally {
    await page.close();
  }
}

// A click with the mouse where the panel draws the bass drum pad, made again
// every second and a half until the view has loaded the panel: true when a
// hit from any of the clicks is heard.
async function padClickSounds({ korvo, client, window }, browser) {
  const pad = await firstPadCentre(browser, korvo.url, window.width, window.height);
  for (const until = Date.now() + 2 * DEADLINE_MS; Date.now() < until; ) {
    const hit = client.nextEvent("tick", (tick) => (tick.hits & 1) !== 0, 1500).then(
      () => true,
      () => false,
    );
    xdotool("mousemove", String(window.x + pad.x), String(window.y + pad.y), "click", "1");
    if (await hit) return true;
  }
  return false;
}

describe("the standalone window across launches", { skip }, () => {
  let place;
  let browser;

  before(async () => {
    // The application runs headless if the display does not answer yet.
    await waitFor(
      () => {
        try {
          execFileSync("xwininfo", ["-root"], { stdio: "ignore" });
          return true;
        } catch {
          return false;
        }
      },
      (up) => up,
      { timeoutMs: DEADLINE_MS, intervalMs: 100, what: "the display" },
    );
    place = makePlace("korvo-window-");
    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ["--no-sandbox"], timeout: DEADLINE_MS });
  });
  // The device set-up is stored as an element of its own, not a plain value.
  const storesAudioSetup = () =>
    existsSync(place.appSettingsFile) && readFileSync(place.appSettingsFile, "utf8").includes('name="audioSetup"');

  after(async () => {
    await browser?.close();
    place?.remove();
  });

  test("first launch: a pad clicked in the window sounds, the settings window, one instance, quit keeps the session", LAUNCH, async () => {
    const session = await startWindowed(place);
    const { client, window } = session;
    try {
      assert.ok(await padClickSounds(session, browser), "a click on the bass drum pad in the window produced no bass drum hit");

      // The settings window: one, however often the panel asks; sized for a
      // 1280 x 800 screen; Escape closes it and the device set-up is stored.
      assert.ok(!storesAudioSetup(), "audioSetup stored before the settings window closed");
      await client.call("appAction", "audio");
      await client.call("appAction", "audio");
      // Both actions were carried out on the message thread before their
      // answers; one more answer from there comes after the window shows.
      await waitFor(() => windowsNamed("Audio/MIDI Settings"), (list) => list.length > 0, { what: "the settings window" });
      await client.call("getState");
      const settingsWindows = windowsNamed("Audio/MIDI Settings");
      assert.equal(settingsWindows.length, 1, "two \"audio\" actions opened more than one settings window");
      const settings = settingsWindows[0];
      assert.equal(settings.width, 500);
      assert.ok(settings.height >= 240 && settings.height <= 800 - 40, `settings window height ${settings.height}`);
      assert.ok(settings.x >= 0 && settings.y >= 0 && settings.x + settings.width <= 1280 && settings.y + settings.height <= 800);
      xdotool("windowfocus", settings.id);
      await waitFor(() => xdotool("getwindowfocus"), (id) => id === settings.id, { what: "the settings window focused" });
      xdotool("key", "Escape");
      await waitFor(() => windowsNamed("Audio/MIDI Settings"), (list) => list.length === 0, {
        what: "Escape closing the settings window",
      });
      await waitFor(storesAudioSetup, (stored) => stored, {
        what: "audioSetup stored when the settings window closed",
      });

      // "Done" closes it too.
      await client.call("appAction", "audio");
      await waitFor(() => windowsNamed("Audio/MIDI Settings"), (list) => list.length === 1, { what: "reopening" });
      const again = windowsNamed("Audio/MIDI Settings")[0];
      // The button: 96 wide, 16 from the right edge, 10 below the list, in a 52-high footer.
      xdotool("mousemove", String(again.x + again.width - 16 - 48), String(again.y + again.height - 52 + 10 + 16), "click", "1");
      await waitFor(() => windowsNamed("Audio/MIDI Settings"), (list) => list.length === 0, {
        what: "\"Done\" closing the settings window",
      });

      // A second launch hands over to this one and exits; this one plays on.
      const second = spawn(KORVO_BINARY, [], { env: { ...process.env, ...place.env }, stdio: "ignore" });
      let secondExit;
      try {
        secondExit = await exitOf(second, DEADLINE_MS);
      } finally {
        if (second.exitCode === null && second.signalCode === null) second.kill("SIGKILL");
      }
      assert.equal(secondExit.code, 0, "the second launch's exit status");
      assert.equal(session.korvo.process.exitCode, null, "the first instance ended");
      assert.equal(windowsNamed("Korvo").length, 1, "Korvo windows after a second launch");

      // A launch from another home, as another user's would be, opens a
      // window of its own beside this one.
      const other = makePlace("korvo-window-other-");
      try {
        const beside = await startWindowed(other);
        try {
          await waitFor(() => windowsNamed("Korvo"), (list) => list.length === 2, {
            timeoutMs: 2 * DEADLINE_MS,
            what: "a window for the other home beside the first",
          });
        } finally {
          const otherStatus = await quit(beside);
          assert.equal(otherStatus.code, 0, "the other home's exit status on SIGTERM");
        }
      } finally {
        other.remove();
      }

      // Something to come back to.
      await client.call("seqLane", 0, 0x1111, 0, 16, 3);
      await client.call("setParam", "bd_decay", 32 / 127);
    } finally {
      const status = await quit(session);
      assert.equal(status.code, 0, "exit status on SIGTERM");
    }
    assert.ok(readSettingsValues(place.appSettingsFile).filterState, "quit stored no filterState");
  });

  test("second launch restores the session; turning \"start with the last state\" off forgets it", LAUNCH, async () => {
    const session = await startWindowed(place);
    const { client } = session;
    try {
      const state = await client.call("getState");
      assert.equal(state.seq.lo[0], 0x1111, "the bass drum lane");
      assertNear(parameter(state, "bd_decay").value, 32 / 127, "bd_decay");

      // A smaller window, then the setting off: the state goes at once.
      await client.call("appAction", "size:800");
      await waitFor(() => windowsNamed("Korvo")[0], (w) => w?.width === 800 && w?.height === 500, {
        what: "the window at 800 x 500",
      });
      await client.call("appAction", 'ui:{"startLast":false}');
      await waitFor(() => readSettingsValues(place.appSettingsFile), (values) => values.filterState === undefined, {
        what: "filterState removed",
      });
    } finally {
      const status = await quit(session);
      assert.equal(status.code, 0, "exit status on SIGTERM");
    }
    assert.equal(readSettingsValues(place.appSettingsFile).filterState, undefined, "quit stored a filterState");
  });

  test("third launch starts from defaults, in a window of the last size", LAUNCH, async () => {
    const session = await startWindowed(place);
    try {
      const state = await session.client.call("getState");
      assert.equal(state.seq.lo[0], 0, "the bass drum lane after a launch without the last state");
      const decay = parameter(state, "bd_decay");
      assert.notEqual(decay.value, 32 / 127, "bd_decay kept without the last state");
      const window = await mainWindow();
      assert.deepEqual([window.width, window.height], [800, 500], "window size from winW and winH");
    } finally {
      await quit(session);
    }
  });
});

// Runs `work` with the program in a window of its own, from a fresh home,
// and a browser to lay its panel out; the program must quit cleanly after.
async function inFreshWindow(prefix, work) {
  const place = makePlace(prefix);
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ["--no-sandbox"], timeout: DEADLINE_MS });
  let session;
  try {
    session = await startWindowed(place);
    await work({ session, browser, place });
  } finally {
    if (session) {
      const status = await quit(session);
      assert.equal(status.code, 0, "exit status on SIGTERM");
    }
    await browser.close();
    place.remove();
  }
}

describe("the pattern dragged out of the window", { skip: skip || (!DROP_TARGET && "no drop target (KORVO_XDND_TARGET)") }, () => {
  test("drops \"Korvo pattern.mid\" with the pattern on another program; the window plays on", LAUNCH, () =>
    inFreshWindow("korvo-drag-", async ({ session, browser, place }) => {
      const { korvo, client, window } = session;
      await client.call("seqLane", 0, 0x1111, 0, 16, 3);
      assert.ok(await padClickSounds(session, browser), "the window's panel never took a click");

      // The other program over the lower left of the window, away from the
      // Files button and its sheet.
      assertDroppedPattern(
        await dragPatternOut({ browser, url: korvo.url, window, targetArea: [0, 560, 320, 240], folder: place.home }),
      );

      // The view takes clicks as before.
      assert.ok(await padClickSounds(session, browser), "a pad click after the drop produced no hit");
    }));
});

// The program's view helper, when one runs.
function viewHelper(programPid) {
  try {
    return execFileSync("pgrep", ["-P", String(programPid), "-f", "korvo-webview"], { encoding: "utf8" }).trim().split("\n")[0];
  } catch {
    return ""; // pgrep exits 1 when none runs
  }
}

// Pixels of the Korvo window brighter than mid-grey: words on the dark
// background, none in a blank window.
function brightPixels() {
  const [window] = windowsNamed("Korvo");
  if (!window) return 0;
  return Number(
    execFileSync("bash", ["-c", `import -window ${window.id} png:- | convert png:- -colorspace Gray -threshold 50% -format '%[fx:round(mean*w*h)]' info:`], {
      encoding: "utf8",
    }),
  );
}

describe("the view helper killed while playing", { skip }, () => {
  test("the panel is rebuilt three times, then the window says it stopped; the sequencer plays on throughout", LAUNCH, () =>
    inFreshWindow("korvo-helper-", async ({ session, browser }) => {
      const { korvo, client } = session;
      // The snare drum plays every step; the bass drum sounds only from its pad.
      await client.call("seqLane", 1, 0xffff, 0, 16, 3);
      await client.call("transport", "play");
      const playsOn = (what) =>
        client.nextEvent("tick", (tick) => (tick.hits & 2) !== 0, DEADLINE_MS).catch(() => assert.fail(`no snare drum ${what}`));
      await playsOn("once playing");

      let helper = "";
      for (let round = 1; round <= 4; round++) {
        // A panel that showed (its pad takes a click) is rebuilt when its helper ends.
        assert.ok(await padClickSounds(session, browser), `the panel took no click before kill ${round}`);
        helper = viewHelper(korvo.process.pid);
        process.kill(Number(helper), "SIGKILL");
        if (round <= 3)
          await waitFor(() => viewHelper(korvo.process.pid), (next) => next !== "" && next !== helper, {
            intervalMs: 100,
            what: `a new view helper after kill ${round}`,
          });
        await playsOn(`after kill ${round}`);
      }
      // Given up after the fourth: the window says so, and no helper comes back.
      // On a busy machine the killed helper may still wait to be reaped under
      // its number after the words are drawn; any other number is a fifth
      // helper.
      await waitFor(brightPixels, (bright) => bright > 2000, { intervalMs: 250, what: "the window saying that the panel stopped" });
      await waitFor(
        () => viewHelper(korvo.process.pid),
        (seen) => {
          assert.ok(seen === "" || seen === helper, `a fifth view helper (${seen}; the fourth was ${helper})`);
          return seen === "";
        },
        { intervalMs: 100, what: "the fourth view helper reaped" },
      );
      assert.equal((await client.call("getState")).seq.playing, true, "the sequencer stopped");
      await playsOn("after the panel stopped");
    }));
});
