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
  playing: false,
  seqBpm: 120,
  params: [
    { id: "bdLevel", name: "BD Level", value: 0.5, def: 0.8 },
    { id: "bdMode", name: "BD Mode", value: 0, def: 0.5, options: ["Short", "Mid", "Long"] },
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

  const callsAfter = (start) => server.calls.slice(start).map((call) => [call.name, ...call.args]);

  test("shows the state and sends what the controls do", async () => {
    assert.equal(await page.locator("#kit-name").textContent(), "Studio");
    assert.deepEqual(await page.getByLabel("Factory kits").locator("option").allTextContents(), ["Studio", "Dry", "Room"]);
    assert.equal(await page.getByLabel("BD Level").inputValue(), "0.5");
    assert.equal(await page.locator("output[for='param-bdMode']").textContent(), "Short");
    assert.equal(await page.locator("[data-param='broken']").count(), 0, "an unreadable parameter is left out");

    const cases = [
      { what: "pad", act: () => page.getByRole("button", { name: "Play SD" }).click(), call: ["audition", 1] },
      { what: "play", act: () => page.getByRole("button", { name: "Play", exact: true }).click(), call: ["transport", "play"] },
      {
        what: "tempo",
        act: async () => {
          await page.getByLabel("Tempo in BPM").fill("133.5");
          await page.getByLabel("Tempo in BPM").press("Enter");
        },
        call: ["seqBpm", 133.5],
      },
      {
        what: "factory kit",
        act: async () => {
          await page.getByLabel("Factory kits").selectOption("Room");
          await page.getByRole("button", { name: "Load factory kit" }).click();
        },
        call: ["kits", "load", "factory", "Room"],
        shows: "load Room",
      },
      {
        what: "sound save",
        act: async () => {
          await page.getByLabel("Voice to save").selectOption({ label: "CY" });
          await page.getByRole("button", { name: "Save sound…" }).click();
        },
        call: ["exchange", "soundSave", 15],
        shows: "done: soundSave 15",
      },
      {
        what: "render",
        act: async () => {
          await page.getByLabel("Bars to render").selectOption("4");
          await page.getByRole("button", { name: "Render WAV…" }).click();
        },
        call: ["exchange", "wav", 4],
        shows: "done: wav 4",
      },
      { what: "kit export", act: () => page.getByRole("button", { name: "Export kit…" }).click(), call: ["kits", "export"] },
    ];
    for (const c of cases) {
      const start = server.calls.length;
      await c.act();
      await server.waitForCall((call, index) => index >= start && call.name === c.call[0]);
      await sleep(50);
      assert.deepEqual(callsAfter(start), [c.call], c.what);
      if (c.shows) await page.locator("#message").getByText(c.shows).waitFor();
    }
    assert.equal(await page.locator("#kit-name").textContent(), "Room", "a kit reply updates the kit shown");
  });

  test("ticks flash pads, move the meter and the parameters; unreadable messages change nothing", async () => {
    // Every pad that lights up, however briefly.
    await page.evaluate(() => {
      window.flashed = new Set();
      new MutationObserver((records) => {
        for (const record of records) if (record.target.classList.contains("hit")) window.flashed.add(record.target.textContent);
      }).observe(document.querySelector(".pads"), { subtree: true, attributes: true, attributeFilter: ["class"] });
    });
    const garbage = ["{", "[1,2]", "null", '"text"', '{"id":"1","result":1}', '{"event":7}', '{"event":"tick","payload":"x"}'];
    for (const frame of garbage) server.sendRawAll(frame);
    server.emitAll("tick", { hits: "all", peak: "loud", params: [0.1] });
    server.emitAll("tick", { hits: 1 << 13, peak: 0.5, params: { bdLevel: 0.25, unknown: 1, bdMode: "x" } });

    await page.waitForFunction(() => window.flashed.size > 0, null, { timeout: 2000 });
    assert.equal(await page.getByLabel("BD Level").inputValue(), "0.25");
    assert.equal(await page.getByLabel("BD Mode").inputValue(), "0");
    assert.ok(Number(await page.getByRole("meter").getAttribute("aria-valuenow")) > 0.4);
    await page.waitForFunction(() => document.querySelectorAll(".pad.hit").length === 0, null, { timeout: 2000 });
    assert.deepEqual(await page.evaluate(() => [...window.flashed]), ["CH"]);
  });

  test("a slider drag is one gesture; a double click restores the default", async () => {
    const slider = page.getByLabel("BD Level");
    const box = await slider.boundingBox();
    let start = server.calls.length;
    await page.mouse.move(box.x + box.width * 0.5, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.7, box.y + box.height / 2, { steps: 5 });
    await page.mouse.move(box.x + box.width * 0.9, box.y + box.height / 2, { steps: 5 });
    await page.mouse.up();
    await server.waitForCall((call, index) => index >= start && call.name === "gesture" && call.args[1] === false);
    const drag = callsAfter(start);
    assert.deepEqual(drag[0], ["gesture", "bdLevel", true]);
    assert.deepEqual(drag.at(-1), ["gesture", "bdLevel", false]);
    const middle = drag.slice(1, -1);
    assert.ok(middle.length > 0 && middle.every((call) => call[0] === "setParam" && call[1] === "bdLevel"), JSON.stringify(drag));
    assert.ok(Math.abs(middle.at(-1)[2] - 0.9) < 0.05, `ends near 0.9: ${middle.at(-1)[2]}`);

    start = server.calls.length;
    await slider.dispatchEvent("dblclick");
    await server.waitForCall((call, index) => index >= start && call.name === "gesture" && call.args[1] === false);
    assert.deepEqual(callsAfter(start), [
      ["gesture", "bdLevel", true],
      ["setParam", "bdLevel", 0.8],
      ["gesture", "bdLevel", false],
    ]);
    assert.equal(await slider.inputValue(), "0.8");
  });

  test("after the server drops, calls in flight fail, calls made meanwhile wait, and the state is fetched again", async () => {
    server.handlers.exchange = () => NO_ANSWER;
    const inFlight = server.calls.length;
    await page.getByRole("button", { name: "Load preset…" }).click();
    await server.waitForCall((call, index) => index >= inFlight && call.name === "exchange");

    server.setRefusing(true);
    server.dropAll();
    await page.getByText("Reconnecting…").waitFor();
    await page.locator("#message").getByText("connection lost before the answer").waitFor();
    const whileDown = server.calls.length;
    await page.getByRole("button", { name: "Stop" }).click();
    await sleep(600);
    assert.deepEqual(callsAfter(whileDown), [], "nothing reaches a server that refuses");

    server.setRefusing(false);
    await page.getByText("Connected", { exact: true }).waitFor({ timeout: 5000 });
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
      await sleep(50);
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
