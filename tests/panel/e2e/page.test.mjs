// The built panel in Debian's Chromium, served by the fake panel server under
// the real Content-Security-Policy: the bridge, the browser file dialogs and
// the working page.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { NO_ANSWER, startFakeNative } from "./fakeNative.mjs";

const CHROMIUM = process.env.KORVO_CHROMIUM ?? "/usr/bin/chromium";
const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const CHUNK = 512 * 1024;
const MAX_OPEN = 16 * 1024 * 1024;

const STATE = {
  kits: { name: "Studio", src: "factory", edited: false, factory: ["Studio", "Dry", "Room"], mine: ["Mine 1"] },
  seq: { rev: 0, bpm: 120, playing: false },
  standalone: true,
  ui: { iface: "full", skin: "trinitron" },
  params: [
    { id: "bd_level", name: "BD Level", value: 0.5, def: 0.8 },
    { id: "bd_dist_type", name: "BD Distortion", value: 0, def: 0.5, options: ["Short", "Mid", "Long"] },
    { id: "broken", value: "not a number" },
  ],
};

function handlers() {
  let kit = STATE.kits.name;
  return {
    getState: () => STATE,
    kits: (args) => {
      if (args[0] === "load") kit = args[2];
      return { ...STATE.kits, name: kit, msg: `${args[0]} ${kit}` };
    },
    exchange: (args) => ({ msg: `done: ${args.join(" ")}` }),
    transport: () => null,
  };
}

// The bound of every wait: only a page that never gets there reaches it.
const DEADLINE_MS = 60_000;

// Calls the page makes by itself as focus and the view change.
const BACKGROUND = (call) => call.name === "viewState" || (call.name === "appAction" && /^keys:/.test(call.args[0]));

describe("panel page", { skip: !existsSync(CHROMIUM) && `no browser at ${CHROMIUM}` }, () => {
  let outDir;
  let html;
  let browser;
  let server;
  let context;
  let page;
  let problems;

  before(async () => {
    outDir = mkdtempSync(path.join(tmpdir(), "korvo-panel-"));
    const built = spawnSync(process.execPath, [path.join(ROOT, "resources/panel/build.mjs"), "--outDir", outDir], {
      cwd: ROOT,
      encoding: "utf8",
      env: { ...process.env, INIT_CWD: ROOT },
    });
    assert.equal(built.status, 0, built.stderr + built.stdout);
    html = readFileSync(path.join(outDir, "index.html"), "utf8");
    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ["--no-sandbox"] });
  });

  after(async () => {
    await browser?.close();
    rmSync(outDir, { recursive: true, force: true });
  });

  beforeEach(async () => {
    server = await startFakeNative({ page: html, handlers: handlers() });
    context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1152, height: 720 } });
    context.setDefaultTimeout(DEADLINE_MS);
    context.setDefaultNavigationTimeout(DEADLINE_MS);
    page = await context.newPage();
    problems = [];
    page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
    page.on("console", (message) => {
      if (message.type() === "error" && /Content.Security.Policy|Refused to/i.test(message.text()))
        problems.push(message.text());
    });
    page.on("request", (request) => {
      const url = new URL(request.url());
      if (!["data:", "blob:"].includes(url.protocol) && url.pathname !== "/index.html")
        problems.push(`request for ${request.url()}`);
    });
    await page.goto(server.url);
    await server.waitForCall((call) => call.name === "getState");
    await page.getByText("Connected", { exact: true }).waitFor();
  });

  afterEach(async () => {
    await context.close();
    await server.close();
    assert.deepEqual(problems, []);
  });

  const callsAfter = (start, end = server.calls.length) =>
    server.calls
      .slice(start, end)
      .filter((call) => !BACKGROUND(call))
      .map((call) => [call.name, ...call.args]);
  // Shows that the page has sent everything it was going to before now: a
  // file request, cancelled at once, that the page answers on the same socket
  // behind any call it made before. Resolves with the answer's place in
  // server.calls.
  let marks = 1000;
  const mark = async () => {
    const req = ++marks;
    server.emitAll("fileOpen", { req, title: `Mark ${req}`, accept: "" });
    await page.locator(`input[type=file][data-file-request="${req}"]`).dispatchEvent("cancel");
    const answer = await server.waitForCall((call) => call.name === "fileOpened" && call.args[0] === req);
    return server.calls.indexOf(answer);
  };
  const menu = async (name, item) => {
    await page.getByRole("button", { name, exact: true }).click();
    await page.getByRole("menuitem", { name: item, exact: true }).click();
  };

  test("shows the state and sends what the controls do", async () => {
    assert.equal(await page.locator("#kit-name").textContent(), "Studio");
    assert.equal(await page.getByRole("slider", { name: "Bass drum level" }).getAttribute("aria-valuenow"), "64");
    assert.equal(await page.getByLabel("Bass drum distortion").inputValue(), "0");
    assert.deepEqual(await page.getByLabel("Bass drum distortion").locator("option").allTextContents(), ["Short", "Mid", "Long"]);
    assert.equal(await page.locator("[data-param='broken']").count(), 0, "an unreadable parameter is left out");

    const cases = [
      { what: "pad", act: () => page.getByRole("button", { name: "Play Snare drum" }).click(), call: ["audition", 1] },
      { what: "play", act: () => page.getByRole("button", { name: "Play", exact: true }).click(), call: ["transport", "play"] },
      {
        what: "tempo",
        act: async () => {
          await page.getByRole("spinbutton", { name: "Tempo" }).dblclick();
          await page.getByRole("textbox", { name: "Tempo" }).fill("133.5");
          await page.getByRole("textbox", { name: "Tempo" }).press("Enter");
        },
        call: ["seqBpm", 133.5],
      },
      { what: "factory kit", act: () => menu("Kits", "Load factory kit Room"), call: ["kits", "load", "factory", "Room"], shows: "load Room" },
      { what: "sound save", act: () => menu("Files", "Save Snare drum sound…"), call: ["exchange", "soundSave", 1], shows: "done: soundSave 1" },
      { what: "state save", act: () => menu("Files", "Save the whole state…"), call: ["exchange", "stateSave"], shows: "done: stateSave" },
      { what: "state load", act: () => menu("Files", "Load a whole state…"), call: ["exchange", "stateLoad"], shows: "done: stateLoad" },
      {
        what: "render",
        act: async () => {
          await page.getByRole("button", { name: "Files", exact: true }).click();
          await page.getByRole("spinbutton", { name: "Bars to render" }).focus();
          await page.keyboard.press("ArrowUp");
          await page.getByRole("menuitem", { name: "Render WAV…" }).click();
        },
        call: ["exchange", "wav", 5],
        shows: "done: wav 5",
      },
      { what: "kit export", act: () => menu("Kits", "Export kit…"), call: ["kits", "export"] },
      {
        what: "start with the last state",
        act: async () => {
          await page.getByRole("button", { name: "Options", exact: true }).click();
          assert.equal(await page.getByRole("button", { name: "Separate outputs" }).count(), 0, "no outputs option without outputs in the state");
          assert.equal(await page.getByRole("button", { name: "MIDI out" }).count(), 0, "no MIDI out option without it in the state");
          await page.getByRole("button", { name: "Start with the last state", pressed: true }).click();
        },
        call: ["appAction", 'ui:{"startLast":false}'],
      },
      { what: "note map", act: () => page.getByRole("button", { name: "General MIDI note map" }).first().click(), call: ["appAction", "gm:1"] },
      { what: "audio settings", act: () => page.getByRole("button", { name: "Audio and MIDI settings…" }).click(), call: ["appAction", "audio"] },
      {
        what: "the update",
        act: async () => {
          server.emitAll("tick", { upd: "2.1.0", params: {} });
          await page.getByRole("button", { name: "Get Korvo 2.1.0" }).click();
        },
        call: ["update"],
      },
    ];
    for (const c of cases) {
      const start = server.calls.length;
      await c.act();
      await server.waitForCall((call, index) => index >= start && call.name === c.call[0]);
      assert.deepEqual(callsAfter(start, await mark()), [c.call], c.what);
      if (c.shows) await page.locator("#message").getByText(c.shows).waitFor();
    }
    assert.equal(await page.locator("#kit-name").textContent(), "Room", "a kit reply updates the kit shown");
  });

  test("Drag MIDI: a click earns a hint; a press held where no drag can start turns the item off", async () => {
    let answer;
    server.handlers.dragMidi = () => new Promise((resolve) => (answer = resolve));
    await page.getByRole("button", { name: "Files", exact: true }).click();
    const item = page.getByRole("menuitem", { name: "Drag the pattern as MIDI" });
    const box = await item.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);

    let start = server.calls.length;
    await page.mouse.down();
    await server.waitForCall((call, index) => index >= start && call.name === "dragMidi");
    await page.mouse.up();
    answer(false);
    await page.locator("#message").getByText("Press and drag the pattern into another program").waitFor();
    assert.equal(await item.isDisabled(), false, "a click does not turn the drag off");

    start = server.calls.length;
    await page.mouse.down();
    await server.waitForCall((call, index) => index >= start && call.name === "dragMidi");
    answer(false);
    await page.locator("#message").getByText("MIDI drag needs the Korvo window").waitFor();
    assert.equal(await item.isDisabled(), true);
    await page.mouse.up();
  });

  test("ticks flash pads, move the meter and the parameters; unreadable messages change nothing", async () => {
    // Every pad that lights up, however briefly, even if the pads are built
    // anew meanwhile, and the meter's highest reading: the meter falls again
    // at its own pace, however late the test looks.
    await page.evaluate(() => {
      window.flashed = new Set();
      window.meterHighest = -Infinity;
      new MutationObserver((records) => {
        for (const record of records) {
          const target = record.target;
          if (record.attributeName === "class" && target.closest(".pads") && target.classList.contains("hit")) window.flashed.add(target.getAttribute("aria-label"));
          if (record.attributeName === "aria-valuenow" && target.getAttribute("role") === "meter")
            window.meterHighest = Math.max(window.meterHighest, Number(target.getAttribute("aria-valuenow")));
        }
      }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ["class", "aria-valuenow"] });
    });
    const garbage = ["{", "[1,2]", "null", '"text"', '{"id":"1","result":1}', '{"event":7}', '{"event":"tick","payload":"x"}'];
    for (const frame of garbage) server.sendRawAll(frame);
    server.emitAll("tick", { hits: "all", peak: "loud", params: [0.1] });
    server.emitAll("tick", { hits: 1 << 13, peak: 0.5, params: { bd_level: 0.25, unknown: 1, bd_dist_type: "x" } });

    // A peak of 0.5 is about -6 dB.
    await page.waitForFunction(() => window.meterHighest > -10);
    await page.waitForFunction(() => window.flashed.size > 0);
    await page.waitForFunction(() => document.querySelector("[data-param='bd_level']").getAttribute("aria-valuenow") === "32");
    assert.equal(await page.getByLabel("Bass drum distortion").inputValue(), "0");
    await page.waitForFunction(() => document.querySelectorAll(".pad.hit").length === 0);
    assert.deepEqual(await page.evaluate(() => [...window.flashed]), ["Play Closed hat"]);
  });

  test("a readout whose drag loses the pointer ends the drag and shows the program's values again", async () => {
    const tempo = page.getByRole("spinbutton", { name: "Tempo" });
    const box = await tempo.boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 12, { steps: 3 });
    await page.waitForFunction(() => document.querySelector("[role=spinbutton][aria-label=Tempo]").classList.contains("active"));
    // The page loses the pointer with the button still down, as when another
    // window takes it.
    await tempo.evaluate((el) => el.dispatchEvent(new PointerEvent("lostpointercapture", { pointerId: 1 })));
    server.emitAll("tick", { bpm: 133.5 });
    await page.waitForFunction(() => document.querySelector("[role=spinbutton][aria-label=Tempo]").getAttribute("aria-valuetext") === "133.5");
    await page.mouse.up();
  });

  test("a knob drag is one gesture; a double click restores the default", async () => {
    const knob = page.getByRole("slider", { name: "Bass drum level" });
    const box = await knob.boundingBox();
    let start = server.calls.length;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 20, { steps: 5 });
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 40, { steps: 5 });
    await page.mouse.up();
    await server.waitForCall((call, index) => index >= start && call.name === "gesture" && call.args[1] === false);
    const drag = callsAfter(start);
    assert.deepEqual(drag[0], ["gesture", "bd_level", true]);
    assert.deepEqual(drag.at(-1), ["gesture", "bd_level", false]);
    const middle = drag.slice(1, -1);
    assert.ok(middle.length > 1 && middle.every((call) => call[0] === "setParam" && call[1] === "bd_level"), JSON.stringify(drag));
    const values = middle.map((call) => call[2]);
    assert.ok(values.every((v, i) => i === 0 || v > values[i - 1]), `up is more: ${values}`);
    assert.ok(values.at(-1) > 0.6 && values.at(-1) < 0.9, `a quarter turn up: ${values.at(-1)}`);

    start = server.calls.length;
    await knob.dispatchEvent("dblclick");
    await server.waitForCall((call, index) => index >= start && call.name === "gesture" && call.args[1] === false);
    assert.deepEqual(callsAfter(start), [
      ["gesture", "bd_level", true],
      ["setParam", "bd_level", Math.round(0.8 * 127) / 127],
      ["gesture", "bd_level", false],
    ]);
    assert.equal(await knob.getAttribute("aria-valuenow"), String(Math.round(0.8 * 127)));
  });

  test("after the server drops, calls in flight fail, calls made meanwhile wait, and the state is fetched again", async () => {
    server.handlers.exchange = () => NO_ANSWER;
    const inFlight = server.calls.length;
    await menu("Files", "Load preset…");
    await server.waitForCall((call, index) => index >= inFlight && call.name === "exchange");

    server.setRefusing(true);
    server.dropAll();
    await page.getByText("Reconnecting…").waitFor();
    await page.locator("#message").getByText("connection lost before the answer").waitFor();
    const whileDown = server.calls.length;
    await page.getByRole("button", { name: "Stop" }).click();
    // The page tries again after the call was made, and is refused.
    const tries = server.upgrades.length;
    await server.waitForUpgrade((upgrade) => server.upgrades.indexOf(upgrade) >= tries && upgrade.refused === 503);
    assert.deepEqual(callsAfter(whileDown), [], "nothing reaches a server that refuses");

    server.setRefusing(false);
    await page.getByText("Connected", { exact: true }).waitFor();
    await server.waitForCall((call, index) => index >= whileDown && call.name === "getState");
    const afterReconnect = callsAfter(whileDown).map((call) => call[0]);
    assert.ok(afterReconnect.includes("transport"), "the waiting call was sent once connected");
    assert.deepEqual(callsAfter(whileDown).find((call) => call[0] === "transport"), ["transport", "stop"]);
  });

  async function requestFile(req, title = "Open preset", accept = ".korvo") {
    server.emitAll("fileOpen", { req, title, accept });
    await page.getByRole("dialog", { name: title }).waitFor();
  }

  function fileOpenedCalls(req) {
    return server.callsNamed("fileOpened").filter((call) => call.args[0] === req);
  }

  test("a chosen file goes back in pieces of at most 512 KiB, each awaited, the last one marked", async () => {
    const sizes = [0, 1, CHUNK, CHUNK + 1, 2 * CHUNK + 777];
    let req = 40;
    let inFlight = 0;
    let mostInFlight = 0;
    server.handlers.fileOpened = async () => {
      mostInFlight = Math.max(mostInFlight, ++inFlight);
      await sleep(20);
      --inFlight;
      return null;
    };
    for (const size of sizes) {
      ++req;
      const bytes = randomBytes(size);
      await requestFile(req);
      assert.equal(await page.locator("input[type=file][data-file-request]").getAttribute("accept"), ".korvo");
      await page.locator("input[type=file][data-file-request]").setInputFiles({
        name: `Kit ${size}.korvo`,
        mimeType: "application/octet-stream",
        buffer: bytes,
      });
      await server.waitForCall((call) => call.name === "fileOpened" && call.args[0] === req && call.args[3] === true);
      await page.getByRole("dialog").waitFor({ state: "detached" });

      const pieces = fileOpenedCalls(req).map((call) => call.args);
      const decoded = pieces.map(([, , data]) => Buffer.from(data, "base64"));
      assert.ok(pieces.every(([, name]) => name === `Kit ${size}.korvo`), `${size}: names`);
      assert.deepEqual(pieces.map(([, , , last]) => last), pieces.map((_, i) => i === pieces.length - 1), `${size}: last`);
      assert.ok(decoded.every((piece) => piece.length <= CHUNK), `${size}: piece sizes`);
      assert.ok(decoded.slice(0, -1).every((piece) => piece.length === CHUNK), `${size}: only the last piece is short`);
      assert.ok(Buffer.concat(decoded).equals(bytes), `${size}: bytes`);
      if (size === 0) assert.deepEqual(pieces, [[req, "Kit 0.korvo", "", true]]);
    }
    assert.equal(mostInFlight, 1, "each piece waits for the answer to the one before");
  });

  test("cancelling answers the request with nothing more", async () => {
    const cases = [
      { what: "Cancel button", act: () => page.getByRole("button", { name: "Cancel" }).click() },
      { what: "Escape", act: () => page.keyboard.press("Escape") },
      {
        what: "picker dismissed",
        act: () => page.locator("input[type=file][data-file-request]").dispatchEvent("cancel"),
      },
      {
        what: "file over 16 MiB",
        act: () =>
          page.locator("input[type=file][data-file-request]").setInputFiles({
            name: "huge.korvo",
            mimeType: "application/octet-stream",
            buffer: Buffer.alloc(MAX_OPEN + 1),
          }),
        shows: "larger than 16 MiB",
      },
    ];
    let req = 10;
    for (const c of cases) {
      ++req;
      await requestFile(req);
      await c.act();
      await server.waitForCall((call) => call.name === "fileOpened" && call.args[0] === req);
      await page.getByRole("dialog").waitFor({ state: "detached" });
      await mark();
      assert.deepEqual(fileOpenedCalls(req).map((call) => call.args), [[req]], c.what);
      if (c.shows) await page.locator("#message").getByText(c.shows).waitFor();
    }
  });

  test("a newer request takes the modal's place and the older one is answered as cancelled", async () => {
    await requestFile(1, "Open preset");
    await requestFile(2, "Import kit", ".kit,.korvo");
    await server.waitForCall((call) => call.name === "fileOpened" && call.args[0] === 1);
    assert.equal(await page.getByRole("dialog").count(), 1);
    assert.equal(await page.locator("input[type=file][data-file-request]").getAttribute("data-file-request"), "2");
    await page.locator("input[type=file][data-file-request]").setInputFiles({
      name: "a.kit",
      mimeType: "application/octet-stream",
      buffer: Buffer.from("kit"),
    });
    await server.waitForCall((call) => call.name === "fileOpened" && call.args[0] === 2);
    assert.deepEqual(fileOpenedCalls(1).map((call) => call.args), [[1]]);
    assert.deepEqual(fileOpenedCalls(2).map((call) => call.args), [[2, "a.kit", Buffer.from("kit").toString("base64"), true]]);
  });

  test("a file sent for saving is offered as a download with its name and bytes", async () => {
    const cases = [
      { name: "Korvo 120 BPM.korvo", bytes: randomBytes(70_000) },
      { name: "Empty.mid", bytes: Buffer.alloc(0) },
    ];
    for (const [index, c] of cases.entries()) {
      const download = page.waitForEvent("download");
      server.emitAll("fileSave", { req: index, name: c.name, data: c.bytes.toString("base64") });
      const saved = await download;
      assert.equal(saved.suggestedFilename(), c.name);
      assert.ok(readFileSync(await saved.path()).equals(c.bytes), c.name);
    }
  });
});
