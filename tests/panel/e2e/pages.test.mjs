// Two pages on one real program, as in the window and a browser at once:
// every page shows the pattern the program plays, whoever changed it, and an
// edit in a page that has not yet seen a change made elsewhere keeps that
// change; a page follows a change to the lanes or the bank made elsewhere
// with the pattern answer alone, never the whole state.

import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { parameter, skipWithoutProgram, startSession, waitFor } from "./korvoProgram.mjs";
import { CHROMIUM, buildPanel, launchBrowser, menu, openPanel, startPageServer, step } from "./panelPage.mjs";

const skip = skipWithoutProgram || (!existsSync(CHROMIUM) && `no browser at ${CHROMIUM}`);

let html;
let browser;

// A program with pages A and B open on it, and a connection that reads the
// program back.
async function startPages(prepare = async () => {}) {
  const session = await startSession();
  await prepare(session.client);
  const pageServer = await startPageServer(html, session.korvo);
  const a = await openPanel(browser, pageServer);
  const b = await openPanel(browser, pageServer);
  return {
    a,
    b,
    client: session.client,
    state: () => session.client.call("getState"),
    async stop() {
      await a.context.close();
      await b.context.close();
      await pageServer.close();
      await session.stop();
    },
  };
}

// Steps 1..16 of a lane as the page shows them, as a mask.
function shownMask(page, voice) {
  return page.evaluate((voice) => {
    let mask = 0;
    for (let n = 1; n <= 16; ++n) {
      const button = document.querySelector(`[aria-label="${voice} step ${n}"]`);
      if (button?.getAttribute("aria-pressed") === "true") mask |= 1 << (n - 1);
    }
    return mask;
  }, voice);
}

const shows = (page, voice, mask, what) => waitFor(() => shownMask(page, voice), (shown) => shown === mask, { what });

// Holds the page's animation frames, in which it takes its ticks: the page
// then learns of no change made elsewhere until release().
async function holdFrames(page) {
  await page.evaluate(() => {
    const request = window.requestAnimationFrame.bind(window);
    const held = [];
    window.__korvoHeldFrames = { request, held };
    window.requestAnimationFrame = (callback) => (held.push(callback), 0);
  });
  return () =>
    page.evaluate(() => {
      const { request, held } = window.__korvoHeldFrames;
      window.requestAnimationFrame = request;
      for (const callback of held) request(callback);
    });
}

describe("two pages on the real program", { skip }, () => {
  before(async () => {
    html = buildPanel();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  test("steps made in one page show in the other; an edit in a page that had not seen them keeps them", async () => {
    const pages = await startPages();
    const { a, b, state } = pages;
    try {
      // While A hears nothing, B makes steps 1, 5, 9 and 13; A, still
      // showing an empty lane, then turns on step 2.
      const release = await holdFrames(a.page);
      for (const n of [1, 5, 9, 13]) await step(b.page, "Bass drum", n).click();
      await waitFor(state, (s) => s.seq.lo[0] === 0x1111, { what: "B's four steps" });
      assert.equal(await shownMask(a.page, "Bass drum"), 0, "A has not seen them");
      await step(a.page, "Bass drum", 2).click();
      await waitFor(state, (s) => s.seq.lo[0] === 0x1113, { what: "all five steps in the program" });
      await release();
      await shows(a.page, "Bass drum", 0x1113, "all five steps in A");
      await shows(b.page, "Bass drum", 0x1113, "all five steps in B");

      // The same while both pages follow: one page's edits show in the other.
      await step(a.page, "Snare drum", 3).click();
      await shows(b.page, "Snare drum", 0x4, "A's step in B");
      await step(b.page, "Snare drum", 3).click({ modifiers: ["Shift"] });
      await waitFor(state, (s) => s.seq.alo[1] === 0x4, { what: "B's accent" });
      await waitFor(() => step(a.page, "Snare drum", 3).getAttribute("class"), (c) => /\bacc\b/.test(c ?? ""), { what: "B's accent in A" });

      // Swing changed in one page shows in the other.
      const swing = b.page.getByRole("spinbutton", { name: "Swing" });
      await swing.focus();
      await b.page.keyboard.press("ArrowUp");
      await waitFor(state, (s) => s.seq.swing > 0.5, { what: "B's swing" });
      const swung = Math.round((await state()).seq.swing * 100);
      await waitFor(() => a.page.getByRole("spinbutton", { name: "Swing" }).getAttribute("aria-valuenow"), (v) => Number(v) === swung, { what: "B's swing in A" });
      assert.deepEqual(a.problems, []);
      assert.deepEqual(b.problems, []);
    } finally {
      await pages.stop();
    }
  });

  test("a rename and a step made in one page show in the other, which follows them with the pattern answer alone", async () => {
    const pages = await startPages();
    const { a, b } = pages;
    try {
      const start = b.frames.length;
      await a.page.getByRole("button", { name: "Pattern tools" }).click();
      await a.page.getByRole("menuitem", { name: "Rename pattern 1", exact: true }).click();
      const dialog = a.page.getByRole("dialog");
      await dialog.getByRole("textbox", { name: "Name" }).fill("Chorus");
      await dialog.getByRole("button", { name: "Rename" }).click();
      await b.page.locator('.bank-row .bank-pad[data-pattern="0"] .bank-name').getByText("Chorus", { exact: true }).waitFor();
      await step(a.page, "Low tom", 7).click();
      await shows(b.page, "Low tom", 0x40, "A's step in B");
      const follows = b.frames.slice(start).filter((f) => f.name === "getPattern" || f.name === "getState");
      assert.deepEqual([...new Set(follows.map((f) => f.name))], ["getPattern"]);
      assert.deepEqual(a.problems, []);
      assert.deepEqual(b.problems, []);
    } finally {
      await pages.stop();
    }
  });

  test("undo in a page takes back its own edit only, and never another page's", async () => {
    const pages = await startPages();
    const { a, b, state } = pages;
    try {
      await step(a.page, "Snare drum", 3).click();
      await shows(b.page, "Snare drum", 0b100, "A's step in B");
      await step(b.page, "Snare drum", 4).click();
      await shows(a.page, "Snare drum", 0b1100, "B's step in A");

      const cases = [
        { page: a.page, keys: "Control+z", lo: 0b1000, what: "A's undo takes back A's step 3" },
        { page: b.page, keys: "Control+z", lo: 0b0000, what: "B's undo takes back B's step 4" },
        { page: a.page, keys: "Control+Shift+z", lo: 0b0100, what: "A's redo" },
        { page: a.page, keys: "Control+z", lo: 0b0000, what: "A's undo again" },
        { page: b.page, keys: "Control+Shift+z", lo: 0b1000, what: "B's redo" },
      ];
      for (const c of cases) {
        await c.page.keyboard.press(c.keys);
        await waitFor(state, (s) => s.seq.lo[1] === c.lo, { what: c.what });
        await shows(a.page, "Snare drum", c.lo, `${c.what}, in A`);
        await shows(b.page, "Snare drum", c.lo, `${c.what}, in B`);
      }
      assert.deepEqual(a.problems, []);
      assert.deepEqual(b.problems, []);
    } finally {
      await pages.stop();
    }
  });

  test("a MIDI import, a kit load and a preset load in one page show in the other", async () => {
    const pages = await startPages(async (client) => {
      await client.call("seqLane", 0, 0x1111, 0, 16, 3);
      await client.call("seqLane", 13, 0xaaaa, 0, 16, 3);
    });
    const { a, b, client, state } = pages;
    try {
      // The pattern as MIDI and as a preset, then changed from outside the pages.
      let download = a.page.waitForEvent("download");
      await menu(a.page, "Files", "Export MIDI…");
      const midi = await (await download).path();
      download = a.page.waitForEvent("download");
      await menu(a.page, "Files", "Save preset…");
      const preset = await (await download).path();
      await a.page.locator("#message").getByText(/^Downloading .*\.korvopreset$/).waitFor();
      await client.call("seqLane", 0, 0, 0, 16, 3);
      await client.call("seqLane", 13, 0x1, 0, 16, 3);
      await shows(a.page, "Bass drum", 0, "a change from another connection, in A");
      await shows(b.page, "Closed hat", 0x1, "a change from another connection, in B");

      await menu(a.page, "Files", "Import MIDI…");
      await a.page.locator("input[type=file][data-file-request]").setInputFiles(midi);
      await a.page.locator("#message").getByText("Imported").waitFor();
      await waitFor(state, (s) => s.seq.lo[0] === 0x1111 && s.seq.lo[13] === 0xaaaa, { what: "the import" });
      await shows(b.page, "Bass drum", 0x1111, "the imported kick in B");
      await shows(b.page, "Closed hat", 0xaaaa, "the imported hat in B");

      await client.call("seqLane", 0, 0x3, 0, 16, 3);
      await shows(b.page, "Bass drum", 0x3, "another change, in B");
      await menu(a.page, "Files", "Load preset…");
      await a.page.getByRole("dialog", { name: "Load preset" }).waitFor();
      await a.page.locator("input[type=file][data-file-request]").setInputFiles(preset);
      await a.page.locator("#message").getByText("Loaded").waitFor();
      await shows(b.page, "Bass drum", 0x1111, "the preset's kick in B");

      const first = await state();
      const other = first.kits.factory.find((name) => name !== first.kits.name);
      await menu(a.page, "Kits", `Load factory kit ${other}`);
      const loaded = await waitFor(state, (s) => s.kits.name === other, { what: "the kit" });
      await b.page.locator("#kit-name").getByText(other).waitFor();
      // Every knob the kit moved, at the kit's value in B.
      const moved = loaded.params.filter((p) => !p.options && Math.round(p.value * 127) !== Math.round(parameter(first, p.id).value * 127));
      assert.ok(moved.length > 0, "the kit moves some knob");
      const knobValues = () =>
        b.page.evaluate(() => Object.fromEntries([...document.querySelectorAll("[role=slider][data-param]")].map((k) => [k.dataset.param, Number(k.getAttribute("aria-valuenow"))])));
      await waitFor(knobValues, (values) => moved.every((p) => !(p.id in values) || values[p.id] === Math.round(p.value * 127)), {
        what: "the kit's knobs in B",
      });
      assert.deepEqual(a.problems, []);
      assert.deepEqual(b.problems, []);
    } finally {
      await pages.stop();
    }
  });
});
