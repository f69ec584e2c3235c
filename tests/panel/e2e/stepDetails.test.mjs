// The desk's step editor in Chromium against the real headless program: the
// chance, condition, timing and repeats of the focused step, the lane's
// repeat fade and the pattern's seed go to the program as the calls that
// name them, come back after a reload, mark their steps, undo and redo; a
// right click or a held touch brings a step in without toggling it; and
// with the editor open the desk stays laid out cleanly in both skins.

import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { isDeepStrictEqual } from "node:util";
import { skipWithoutProgram, startSession, waitFor } from "./korvoProgram.mjs";
import { CHROMIUM, buildPanel, controlBoxes, launchBrowser, layoutFaults, openPanel, saveScreenshot, startPageServer, step } from "./panelPage.mjs";

const skip = skipWithoutProgram || (!existsSync(CHROMIUM) && `no browser at ${CHROMIUM}`);
const SNARE = 1;
const CLOSED_HAT = 13;

let html;
let browser;

async function startPanel(prepare = async () => {}, size) {
  const session = await startSession();
  await prepare(session.client);
  const pageServer = await startPageServer(html, session.korvo);
  const opened = await openPanel(browser, pageServer, size);
  return {
    ...opened,
    session,
    pageServer,
    client: session.client,
    state: () => session.client.call("getState"),
    async stop() {
      await opened.context.close();
      await pageServer.close();
      await session.stop();
    },
  };
}

// One byte of a per-lane hexadecimal text of the state.
const byte = (text, at) => parseInt(text.substr(at * 2, 2), 16);

// Step `n` (from 1) of `lane` in the state, with its timing back in -50..50.
function detailOf(seq, lane, n, fill = false) {
  const f = fill ? "f" : "";
  return {
    chance: byte(seq[`${f}chance`][lane], n - 1),
    condition: byte(seq[`${f}cond`][lane], n - 1),
    timing: byte(seq[`${f}timing`][lane], n - 1) - 50,
    repeats: byte(seq[`${f}repeats`][lane], n - 1),
  };
}

const PLAIN = { chance: 100, condition: 0, timing: 0, repeats: 1 };
const hex = (seed) => seed.toString(16).toUpperCase().padStart(8, "0");

async function openDetails(page) {
  const button = page.getByRole("button", { name: "Step details", exact: true });
  if ((await button.getAttribute("aria-pressed")) !== "true") await button.click();
  await page.locator(".detail-row").waitFor();
}

async function typeInto(spinbutton, text) {
  await spinbutton.dblclick();
  const input = spinbutton.locator("input");
  await input.fill(text);
  await input.press("Enter");
}

// The mark classes a step's button carries.
const marks = (locator) => locator.evaluate((el) => [...el.classList].filter((c) => c.startsWith("m-")).sort());

describe("the step editor on the real program", { skip }, () => {
  before(async () => {
    html = buildPanel();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  test("chance, condition, timing, repeats and fade go out as their calls, mark the step and come back after a reload", async () => {
    const panel = await startPanel(async (client) => {
      await client.call("seqLane", SNARE, 0x1010, 0, 16, 3);
    });
    const { page, state, frames } = panel;
    try {
      await openDetails(page);
      await step(page, "Snare drum", 5).focus();
      await page.locator(".detail-step").getByText("SD 5", { exact: true }).waitFor();
      const field = (what) => page.getByRole("spinbutton", { name: `Snare drum step 5 ${what}`, exact: true });
      const condition = page.getByRole("combobox", { name: "Snare drum step 5 condition", exact: true });
      const fade = page.getByRole("spinbutton", { name: "Snare drum repeat fade", exact: true });
      // Step 5 is bit 4 of the low half.
      const cases = [
        { what: "a chance typed", act: () => typeInto(field("chance"), "35"), call: ["seqDetail", [SNARE, 0, 16, 0, 35, 0, 0, 1]], shown: [field("chance"), "35%"] },
        { what: "a loop condition chosen", act: () => condition.selectOption({ label: "3:4" }), call: ["seqDetail", [SNARE, 0, 16, 0, 35, 34, 0, 1]] },
        { what: "a timing typed early", act: () => typeInto(field("timing"), "-20"), call: ["seqDetail", [SNARE, 0, 16, 0, 35, 34, -20, 1]], shown: [field("timing"), "-20%"] },
        {
          what: "repeats by key",
          act: async () => {
            await field("repeats").focus();
            await page.keyboard.press("ArrowUp");
            await page.keyboard.press("ArrowUp");
          },
          call: ["seqDetail", [SNARE, 0, 16, 0, 35, 34, -20, 3]],
          shown: [field("repeats"), "3×"],
        },
        {
          what: "the lane's fade at its lowest",
          act: async () => {
            await fade.focus();
            await page.keyboard.press("Home");
          },
          call: ["seqFade", [SNARE, 25]],
          shown: [fade, "25%"],
        },
      ];
      for (const c of cases) {
        const from = frames.length;
        await c.act();
        const [name, args] = c.call;
        await waitFor(() => frames.slice(from).filter((f) => f.name === name).at(-1)?.args, (sent) => isDeepStrictEqual(sent, args), { what: `${c.what}: the call` });
        assert.ok(!frames.slice(from).some((f) => f.name === "seqSteps"), `${c.what} sends no steps`);
        if (c.shown) assert.equal(await c.shown[0].getAttribute("aria-valuetext"), c.shown[1], c.what);
      }
      const expected = { chance: 35, condition: 34, timing: -20, repeats: 3 };
      await waitFor(state, (s) => isDeepStrictEqual(detailOf(s.seq, SNARE, 5), expected) && s.seq.fade[SNARE] === 25, { what: "the program's step 5" });
      const s = await state();
      assert.deepEqual(detailOf(s.seq, SNARE, 4), PLAIN, "step 4 untouched");
      assert.equal(s.seq.lo[SNARE], 0x1010, "the steps untouched");

      const snare5 = step(page, "Snare drum", 5);
      assert.deepEqual(await marks(snare5), ["m-chance", "m-cond", "m-early", "m-rep"]);
      assert.match(await snare5.getAttribute("aria-description"), /velocity 110; chance 35%, plays 3:4, 20% early, 3 hits$/);
      assert.deepEqual(await marks(step(page, "Snare drum", 4)), []);

      // A detail set elsewhere shows here too.
      await panel.client.call("seqDetail", SNARE, 0, 1 << 8, 0, 100, 0, 12, 1);
      await waitFor(() => marks(step(page, "Snare drum", 9)), (m) => m.join() === "m-late", { what: "a late step from elsewhere" });

      await page.reload();
      await page.locator(".korvo.ready").waitFor();
      await openDetails(page);
      await step(page, "Snare drum", 5).focus();
      await waitFor(() => field("chance").getAttribute("aria-valuetext"), (v) => v === "35%", { what: "the chance after a reload" });
      assert.equal(await field("timing").getAttribute("aria-valuetext"), "-20%");
      assert.equal(await field("repeats").getAttribute("aria-valuetext"), "3×");
      assert.equal(await fade.getAttribute("aria-valuetext"), "25%");
      assert.equal(await condition.evaluate((el) => el.selectedOptions[0].text), "3:4");
      assert.deepEqual(await marks(step(page, "Snare drum", 5)), ["m-chance", "m-cond", "m-early", "m-rep"]);

      // The fill bar's steps have details of their own.
      await page.getByRole("button", { name: "Show the fill bar" }).click();
      await step(page, "Closed hat", 16, true).focus();
      const fillChance = page.getByRole("spinbutton", { name: "Closed hat fill step 16 chance", exact: true });
      await fillChance.focus();
      await page.keyboard.press("Home");
      await waitFor(state, (st) => detailOf(st.seq, CLOSED_HAT, 16, true).chance === 0, { what: "the fill step's chance" });
      assert.deepEqual(frames.filter((f) => f.name === "seqDetail").at(-1).args, [CLOSED_HAT, 1, 0x8000, 0, 0, 0, 0, 1]);
      assert.deepEqual(detailOf(await state().then((st) => st.seq), CLOSED_HAT, 16), PLAIN, "the pattern's step 16");
      assert.deepEqual(await marks(step(page, "Closed hat", 16, true)), ["m-chance"]);
      assert.deepEqual(panel.problems, []);
    } finally {
      await panel.stop();
    }
  });

  test("a right click brings a step into the editor without toggling it; a left click still toggles", async () => {
    // Steps 5 and 13 on, 6 off.
    const panel = await startPanel(async (client) => {
      await client.call("seqLane", SNARE, 0x1010, 0, 16, 3);
    });
    const { page, state, frames } = panel;
    try {
      // What the page did with each context menu the browser asked for, seen
      // after the grid's own handling.
      await page.evaluate(() => {
        window.menusRefused = [];
        window.addEventListener("contextmenu", (e) => window.menusRefused.push(e.defaultPrevented));
      });
      const detailsButton = page.getByRole("button", { name: "Step details", exact: true });
      assert.equal(await detailsButton.getAttribute("aria-pressed"), "false");
      const from = frames.length;
      const cases = [
        { n: 5, on: "true", chance: 40 },
        { n: 6, on: "false", chance: 55 },
        { n: 13, on: "true", chance: 70 },
      ];
      for (const c of cases) {
        const what = `a right click on step ${c.n}`;
        const target = step(page, "Snare drum", c.n);
        await target.click({ button: "right" });
        await page.locator(".detail-step").getByText(`SD ${c.n}`, { exact: true }).waitFor();
        assert.equal(await detailsButton.getAttribute("aria-pressed"), "true", `${what} opens the editor`);
        assert.equal(await target.getAttribute("aria-pressed"), c.on, `${what} leaves the step as it was`);
        assert.ok(await target.evaluate((el) => el === document.activeElement && el.tabIndex === 0), `${what} focuses it`);
        await typeInto(page.getByRole("spinbutton", { name: `Snare drum step ${c.n} chance`, exact: true }), String(c.chance));
        const bit = 1 << (c.n - 1);
        await waitFor(() => frames.slice(from).filter((f) => f.name === "seqDetail").at(-1)?.args, (sent) => isDeepStrictEqual(sent, [SNARE, 0, bit, 0, c.chance, 0, 0, 1]), {
          what: `${what}: the chance edited after it`,
        });
      }
      // The page sends a lane's steps no later than its details edited after them.
      assert.deepEqual(frames.slice(from).filter((f) => f.name === "seqSteps"), [], "no right click toggles a step");
      assert.deepEqual(await page.evaluate(() => window.menusRefused), [true, true, true], "no browser menu over the steps");
      const s = await state();
      assert.equal(s.seq.lo[SNARE], 0x1010, "the steps as they were");
      for (const c of cases) assert.deepEqual(detailOf(s.seq, SNARE, c.n), { ...PLAIN, chance: c.chance }, `step ${c.n}'s details`);
      assert.deepEqual(detailOf(s.seq, SNARE, 9), PLAIN, "step 9 untouched");

      const toggled = frames.length;
      await step(page, "Snare drum", 5).click();
      await waitFor(state, (st) => st.seq.lo[SNARE] === 0x1000, { what: "a left click turns step 5 off" });
      assert.ok(frames.slice(toggled).some((f) => f.name === "seqSteps"), "the left click sends the steps");
      assert.equal(await step(page, "Snare drum", 5).getAttribute("aria-pressed"), "false");
      assert.deepEqual(panel.problems, []);
    } finally {
      await panel.stop();
    }
  });

  test("a touch held still on a step opens the editor on it and toggles nothing", async () => {
    const panel = await startPanel(async (client) => {
      await client.call("seqLane", SNARE, 0x1010, 0, 16, 3);
    });
    const { page, state, frames, context } = panel;
    try {
      const touch = await context.newCDPSession(page);
      const target = step(page, "Snare drum", 5);
      const box = await target.boundingBox();
      const point = { x: box.x + box.width / 2, y: box.y + box.height / 2, id: 1 };
      const from = frames.length;
      await touch.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [point] });
      // Held until the editor shows the step.
      await page.locator(".detail-step").getByText("SD 5", { exact: true }).waitFor();
      assert.equal(await page.getByRole("button", { name: "Step details", exact: true }).getAttribute("aria-pressed"), "true");
      await touch.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
      assert.equal(await target.getAttribute("aria-pressed"), "true", "the step stays on");
      // Step 5 holds the editor: its repeats go up by key.
      await page.getByRole("spinbutton", { name: "Snare drum step 5 repeats", exact: true }).focus();
      await page.keyboard.press("ArrowUp");
      await waitFor(() => frames.slice(from).filter((f) => f.name === "seqDetail").at(-1)?.args, (sent) => isDeepStrictEqual(sent, [SNARE, 0, 1 << 4, 0, 100, 0, 0, 2]), {
        what: "the repeats of the held step",
      });
      assert.deepEqual(frames.slice(from).filter((f) => f.name === "seqSteps"), [], "the hold toggles nothing");
      assert.equal((await state()).seq.lo[SNARE], 0x1010);
      assert.deepEqual(panel.problems, []);
    } finally {
      await panel.stop();
    }
  });

  test("in the quadrants a right click focuses the step without toggling it or showing the browser's menu", async () => {
    const panel = await startPanel(async (client) => {
      await client.call("seqLane", SNARE, 0x1010, 0, 16, 3);
      await client.call("appAction", `ui:${JSON.stringify({ iface: "quadraverb", skin: "trinitron" })}`);
    });
    const { page, state } = panel;
    try {
      await page.locator('.korvo[data-iface="quadraverb"]').waitFor();
      await page.evaluate(() => {
        window.menusRefused = [];
        window.addEventListener("contextmenu", (e) => window.menusRefused.push(e.defaultPrevented));
      });
      const target = step(page, "Snare drum", 5);
      await target.click({ button: "right" });
      assert.ok(await target.evaluate((el) => el === document.activeElement), "the step has the focus");
      assert.deepEqual(await page.evaluate(() => window.menusRefused), [true]);
      assert.equal(await page.locator(".detail-row").isVisible(), false, "no editor here");
      // The keys now act on that step: its velocity goes up, its state stays.
      await page.keyboard.press("PageUp");
      await waitFor(state, (s) => byte(s.seq.vel[SNARE], 4) === 126, { what: "step 5's velocity by key" });
      assert.equal((await state()).seq.lo[SNARE], 0x1010, "the steps as they were");
      assert.deepEqual(panel.problems, []);
    } finally {
      await panel.stop();
    }
  });

  test("undo and redo restore details, the fade and the seed; a new variation is a new seed", async () => {
    const panel = await startPanel(async (client) => {
      await client.call("seqLane", 0, 0x1111, 0, 16, 3);
    });
    const { page, state } = panel;
    try {
      await openDetails(page);
      await step(page, "Bass drum", 1).focus();
      const field = (what) => page.getByRole("spinbutton", { name: `Bass drum step 1 ${what}`, exact: true });
      await field("chance").focus();
      await page.keyboard.press("PageDown");
      await field("repeats").focus();
      await page.keyboard.press("ArrowUp");
      await page.getByRole("spinbutton", { name: "Bass drum repeat fade" }).focus();
      await page.keyboard.press("ArrowDown");
      await waitFor(state, (s) => s.seq.fade[0] === 99, { what: "the edits" });
      assert.equal(await page.getByRole("status", { name: "Pattern seed" }).textContent(), "00000000");
      await page.getByRole("button", { name: "New variation", exact: true }).click();
      const varied = await waitFor(state, (s) => s.seq.seed !== 0, { what: "a new seed" });
      const seed = varied.seq.seed;
      assert.equal(await page.getByRole("status", { name: "Pattern seed" }).textContent(), hex(seed));

      const now = (s) => ({ ...detailOf(s.seq, 0, 1), fade: s.seq.fade[0], seed: s.seq.seed });
      const all = { chance: 90, condition: 0, timing: 0, repeats: 2, fade: 99, seed };
      const cases = [
        { keys: "Control+z", expect: { ...all, seed: 0 } },
        { keys: "Control+z", expect: { ...all, seed: 0, fade: 100 } },
        { keys: "Control+z", expect: { ...all, seed: 0, fade: 100, repeats: 1 }, marks: ["m-chance"] },
        { keys: "Control+z", expect: { ...PLAIN, seed: 0, fade: 100 }, marks: [] },
        { keys: "Control+Shift+z", expect: { ...PLAIN, chance: 90, seed: 0, fade: 100 } },
        { keys: "Control+Shift+z", expect: { ...all, seed: 0, fade: 100 }, marks: ["m-chance", "m-rep"] },
        { keys: "Control+Shift+z", expect: { ...all, seed: 0 } },
        { keys: "Control+Shift+z", expect: all, seedShown: hex(seed) },
      ];
      for (const c of cases) {
        await page.keyboard.press(c.keys);
        const what = `${c.keys} to ${JSON.stringify(c.expect)}`;
        await waitFor(() => state().then(now), (seen) => isDeepStrictEqual(seen, c.expect), { what });
        if (c.marks) await waitFor(() => marks(step(page, "Bass drum", 1)), (m) => m.join() === c.marks.join(), { what: `${what}: marks` });
        if (c.seedShown) assert.equal(await page.getByRole("status", { name: "Pattern seed" }).textContent(), c.seedShown);
      }
      assert.equal(await field("chance").getAttribute("aria-valuetext"), "90%", "the editor follows undo and redo");
      assert.deepEqual(panel.problems, []);
    } finally {
      await panel.stop();
    }
  });

  test("with the editor open the desk keeps every control inside the window, apart and named, in both skins", async () => {
    const sizes = [
      { width: 1152, height: 720, scale: 1 },
      { width: 576, height: 360, scale: 1 },
      { width: 1152, height: 720, scale: 2 },
    ];
    const panel = await startPanel(async (client) => {
      await client.call("seqLane", 0, 0x1111, 0, 16, 3, 0x1, 0);
      await client.call("seqLane", 13, 0xffff, 0, 16, 3);
      await client.call("seqDetail", 0, 0, 0x1000, 0, 60, 16, 15, 3);
      await client.call("seqDetail", 13, 0, 0x00f0, 0, 100, 4, -10, 2);
      await client.call("seqSeed", 0x2f1a9c3e);
      await client.call("transport", "play");
    });
    try {
      await panel.context.close();
      for (const skin of ["trinitron", "section9"]) {
        await panel.client.call("appAction", `ui:${JSON.stringify({ iface: "full", skin })}`);
        for (const size of sizes) {
          const opened = await openPanel(browser, panel.pageServer, size);
          try {
            const { page } = opened;
            await page.locator(`.korvo[data-skin="${skin}"]`).waitFor();
            await openDetails(page);
            await step(page, "Closed hat", 6).focus();
            await page.locator(".detail-step").getByText("CH 6", { exact: true }).waitFor();
            await page.locator(".lane .step.play").first().waitFor();
            const name = `details-${skin}-${size.width * size.scale}x${size.height * size.scale}.png`;
            const file = await saveScreenshot(page, name);
            assert.deepEqual(layoutFaults(await controlBoxes(page)), [], `${name} (${file})`);
            const unnamed = await page.evaluate(() =>
              [...document.querySelectorAll(".detail-row button, .detail-row select, .detail-row [role=spinbutton], .detail-row output")]
                .filter((el) => !(el.getAttribute("aria-label") || el.textContent.trim()))
                .map((el) => el.outerHTML.slice(0, 80)),
            );
            assert.deepEqual(unnamed, [], "every control of the editor has a name");
            assert.deepEqual(opened.problems, [], name);
          } finally {
            await opened.context.close();
          }
        }
      }
    } finally {
      await panel.pageServer.close();
      await panel.session.stop();
    }
  });
});
