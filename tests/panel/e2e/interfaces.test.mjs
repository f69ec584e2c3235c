// The panel's interfaces and skins in Chromium against the real headless
// program: each one laid out cleanly at three window sizes, fully usable
// from the keyboard, playing, sounding and editing the pattern; the choice
// kept in the panel settings.

import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { makePlace, readSettingsValues, skipWithoutProgram, startSession, waitFor, writeUiSettings } from "./korvoProgram.mjs";
import {
  CHROMIUM,
  buildPanel,
  controlBoxes,
  launchBrowser,
  layoutFaults,
  openPanel,
  saveScreenshot,
  startPageServer,
  step,
} from "./panelPage.mjs";

const skip = skipWithoutProgram || (!existsSync(CHROMIUM) && `no browser at ${CHROMIUM}`);
const INTERFACES = ["full", "quadraverb", "kamon", "hanko", "radar"];
const SKINS = ["trinitron", "section9"];
const SIZES = [
  { width: 1152, height: 720, scale: 1 },
  { width: 576, height: 360, scale: 1 },
  { width: 1152, height: 720, scale: 2 }, // 2304 x 1440 device pixels
];

let html;
let browser;

// One program with a busy pattern playing, and the page's server on it.
async function startProgram({ place, playing = true } = {}) {
  const session = await startSession({ place });
  const client = session.client;
  if (playing) {
    const lanes = [0x11111111, 0x10101010, 0x00220022, 0, 0x81000000, 0, 0x00040004, 0, 0x22002200, 0, 0x55555555, 0x10001000, 0, 0xffffffff, 0x44444444, 0x01000100];
    for (const [lane, lo] of lanes.entries())
      await client.call("seqLane", lane, lo, lane === 2 ? lo : 0, lane === 2 ? 48 : lane === 7 ? 5 : 16, 3, lo & 0x01010101, 0, "7f50".repeat(32));
    await client.call("seqBpm", 124.5);
    await client.call("transport", "play");
  }
  const pageServer = await startPageServer(html, session.korvo);
  return {
    session,
    client,
    pageServer,
    state: () => client.call("getState"),
    async stop() {
      await pageServer.close();
      await session.stop();
    },
  };
}

// Stores the interface and skin as the panel would, then opens a page. The
// page's address still carries the settings the program started with: the
// page must follow the program's state.
async function openLook(program, look, size) {
  await program.client.call("appAction", `ui:${JSON.stringify(look)}`);
  const opened = await openPanel(browser, program.pageServer, size);
  await opened.page.locator(`.korvo[data-iface="${look.iface}"][data-skin="${look.skin}"]`).waitFor();
  return opened;
}

const shown = (page) => page.evaluate(() => ({ iface: document.querySelector(".korvo").dataset.iface, skin: document.querySelector(".korvo").dataset.skin }));

// Tabs through the whole page. Resolves with the controls Tab never reached
// and the focus stops that have no accessible name. A group that is one tab
// stop (steps, velocity bars, rings) counts as reached when its stop is.
async function keyboardFaults(page) {
  const count = await page.evaluate(() => {
    const selector = "button, select, input, [role=slider], [role=spinbutton], [role=button], [tabindex]";
    const controls = [...document.querySelectorAll(selector)].filter((el) => {
      if (el.closest("[hidden], .pop-sheet, .modal-backdrop") || el.disabled) return false;
      const box = el.getBoundingClientRect();
      const style = getComputedStyle(el);
      return box.width > 0 && box.height > 0 && style.visibility !== "hidden";
    });
    controls.forEach((el, i) => (el.dataset.k = String(i)));
    window.__reached = new Set();
    document.addEventListener("focusin", (e) => e.target.dataset?.k && window.__reached.add(e.target.dataset.k));
    document.activeElement?.blur();
    return controls.filter((el) => el.tabIndex >= 0).length;
  });
  for (let i = 0; i < count + 4; ++i) await page.keyboard.press("Tab");
  return page.evaluate(() => {
    const name = (el) => el.getAttribute("aria-label") || el.labels?.[0]?.textContent.trim() || el.textContent.trim();
    const unreached = [];
    const unnamed = [];
    for (const el of document.querySelectorAll("[data-k]")) {
      const group = el.tabIndex < 0 ? el.closest(".seq-lanes, .vel-bars, .rings") : null;
      const reached = window.__reached.has(el.dataset.k) || (group && [...group.querySelectorAll("[data-k]")].some((m) => window.__reached.has(m.dataset.k)));
      if (!reached) unreached.push(name(el) || el.outerHTML.slice(0, 80));
      if (!name(el)) unnamed.push(el.outerHTML.slice(0, 80));
    }
    return { unreached, unnamed };
  });
}

describe("the interfaces and skins on the real program", { skip }, () => {
  before(async () => {
    html = buildPanel();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  test("every interface in both skins at three sizes: drawn, inside the window, nothing overlapping, every control named and reachable by Tab", async () => {
    const program = await startProgram();
    try {
      for (const skin of SKINS)
        for (const iface of INTERFACES)
          for (const size of SIZES) {
            const opened = await openLook(program, { iface, skin, radar: true }, size);
            const what = `${iface} in ${skin} at ${size.width * size.scale}x${size.height * size.scale}`;
            try {
              await opened.page.getByRole("button", { name: "Play", exact: true, pressed: true }).waitFor();
              await opened.page.locator(iface === "radar" ? ".rplay.lit" : iface === "full" || iface === "quadraverb" ? ".step.play" : ".pad.hit").first().waitFor();
              const name = `interface-${iface}-${skin}-${size.width * size.scale}x${size.height * size.scale}`;
              const file = await saveScreenshot(opened.page, `${name}.png`);
              assert.deepEqual(layoutFaults(await controlBoxes(opened.page)), [], `${what} (${file})`);
              // A small frame shows its parts one at a time: each of them.
              for (const part of await opened.page.locator(".area-switch [data-area]:visible").all()) {
                await part.click();
                const partFile = await saveScreenshot(opened.page, `${name}-${await part.getAttribute("data-area")}.png`);
                assert.deepEqual(layoutFaults(await controlBoxes(opened.page)), [], `${what}, ${await part.getAttribute("aria-label")} (${partFile})`);
              }
              if (size.width === 1152 && size.scale === 1 && skin === SKINS[0]) assert.deepEqual(await keyboardFaults(opened.page), { unreached: [], unnamed: [] }, what);
              assert.deepEqual(opened.problems, [], what);
            } finally {
              await opened.context.close();
            }
          }
    } finally {
      await program.stop();
    }
  });

  test("in every interface play and stop, a pad and a step edit reach the program", async () => {
    const program = await startProgram({ playing: false });
    const { client, state } = program;
    // How each interface edits a step: on the grid or the rings by a click,
    // with the pads by recording a hit.
    const edits = {
      full: (page) => step(page, "Snare drum", 5).click(),
      quadraverb: (page) => step(page, "Snare drum", 5).click(),
      radar: (page) => step(page, "Snare drum", 5).click(),
      kamon: recordSnareOnStep5,
      hanko: recordSnareOnStep5,
    };
    async function recordSnareOnStep5(page) {
      await page.getByRole("button", { name: "Step record" }).click();
      const at = page.getByRole("spinbutton", { name: "Record step (while stopped)" });
      await at.focus();
      for (let i = 0; i < 4; ++i) await page.keyboard.press("ArrowUp");
      await page.getByRole("button", { name: "Play Snare drum" }).click();
    }
    try {
      for (const iface of INTERFACES) {
        await client.call("seqLane", 1, 0, 0, 16, 3);
        const opened = await openLook(program, { iface, skin: "trinitron", radar: true }, { width: 1152, height: 720 });
        const { page } = opened;
        try {
          await page.getByRole("button", { name: "Play", exact: true }).click();
          await waitFor(state, (s) => s.seq.playing, { what: `${iface}: playing` });
          await page.getByRole("button", { name: "Stop", exact: true }).click();
          await waitFor(state, (s) => !s.seq.playing, { what: `${iface}: stopped` });

          const ticks = client.events("tick");
          await page.getByRole("button", { name: "Play Cowbell" }).click();
          await waitFor(() => ticks.payloads.reduce((mask, t) => mask | t.hits, 0), (hits) => (hits & (1 << 12)) !== 0, { what: `${iface}: the cowbell's hit` });
          ticks.stop();

          await edits[iface](page);
          await waitFor(state, (s) => s.seq.lo[1] === 1 << 4, { what: `${iface}: snare step 5` });
          assert.deepEqual(opened.problems, [], iface);
        } finally {
          await opened.context.close();
        }
      }
    } finally {
      await program.stop();
    }
  });

  test("kamon's pads record where they are struck: harder in the middle, into the playing step while playing", async () => {
    const program = await startProgram({ playing: false });
    const { client, state } = program;
    const velocityAt = (seq, lane, s) => parseInt(seq.vel[lane].substr(s * 2, 2), 16);
    try {
      const { page, problems, context } = await openLook(program, { iface: "kamon", skin: "section9" }, { width: 960, height: 600 });
      try {
        const pad = page.getByRole("button", { name: "Play Hand clap" });
        const at = page.getByRole("spinbutton", { name: "Record step (while stopped)" });
        const box = await pad.boundingBox();
        await page.getByRole("button", { name: "Step record" }).click();
        const cases = [
          { what: "the middle", step: 1, x: 0.5, y: 0.5, check: (v) => v >= 120 },
          { what: "near the rim", step: 2, x: 0.5, y: 0.97, check: (v) => v < 50 },
          { what: "half way out", step: 3, x: 0.75, y: 0.5, check: (v) => v > 70 && v < 100 },
        ];
        for (const c of cases) {
          await at.focus();
          await page.keyboard.press(c.step === 1 ? "Home" : "ArrowUp");
          await page.mouse.click(box.x + box.width * c.x, box.y + box.height * c.y);
          const s = await waitFor(state, (s) => (s.seq.lo[11] >>> (c.step - 1)) & 1, { what: c.what });
          assert.ok(c.check(velocityAt(s.seq, 11, c.step - 1)), `${c.what}: velocity ${velocityAt(s.seq, 11, c.step - 1)}`);
        }
        // While playing a strike lands on the step the lane is playing.
        await client.call("seqBpm", 60);
        await page.getByRole("button", { name: "Play", exact: true }).click();
        await waitFor(state, (s) => s.seq.playing, { what: "playing" });
        // The step lies between the lane's steps before and after the strike
        // (or one before, from a tick the page drew a moment earlier),
        // however long the strike takes to arrive.
        const tick = await client.nextEvent("tick", (t) => t.pos[12] >= 0);
        await page.getByRole("button", { name: "Play Cowbell" }).click();
        const s = await waitFor(state, (s) => s.seq.lo[12] !== 0, { what: "a recorded step" });
        const after = await client.nextEvent("tick", (t) => t.pos[12] >= 0);
        const recorded = Math.log2(s.seq.lo[12]);
        const ahead = (recorded - tick.pos[12] + 16) % 16;
        const span = (after.pos[12] - tick.pos[12] + 16) % 16;
        assert.ok(Number.isInteger(recorded) && (ahead <= span || ahead === 15), `step ${recorded} while the lane played ${tick.pos[12]} to ${after.pos[12]}`);
        await page.keyboard.press("Control+z");
        await waitFor(state, (s) => s.seq.lo[12] === 0, { what: "the recording undone" });

        // An interface without the record switch does not record.
        await page.getByRole("button", { name: "Options", exact: true }).click();
        await page.getByRole("combobox", { name: "Interface" }).selectOption({ label: "Full desk" });
        await page.keyboard.press("Escape");
        const ticks = client.events("tick");
        await page.getByRole("button", { name: "Play Cowbell" }).click();
        await waitFor(() => ticks.payloads.reduce((mask, t) => mask | t.hits, 0), (hits) => (hits & (1 << 12)) !== 0, { what: "the cowbell's hit" });
        ticks.stop();
        assert.equal((await state()).seq.lo[12], 0, "nothing recorded from the full desk");
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    } finally {
      await program.stop();
    }
  });

  test("reset loads the page again with the interface and skin chosen since it opened, not those of its first address", async () => {
    const program = await startProgram({ playing: false });
    try {
      const { page, problems, context } = await openPanel(browser, program.pageServer);
      const addressLook = () => {
        const ui = JSON.parse(new URL(page.url()).searchParams.get("ui") ?? "{}");
        return { iface: ui.iface, skin: ui.skin };
      };
      try {
        assert.deepEqual(await shown(page), { iface: "full", skin: "trinitron" });
        await page.getByRole("button", { name: "Options", exact: true }).click();
        await page.getByRole("combobox", { name: "Interface" }).selectOption({ label: "Quadraverb" });
        await page.getByRole("combobox", { name: "Skin" }).selectOption({ label: "Section 9" });
        await waitFor(program.state, (s) => s.ui.iface === "quadraverb" && s.ui.skin === "section9", { what: "the choice stored" });
        await page.keyboard.press("Escape");

        await page.getByRole("button", { name: "Options", exact: true }).click();
        await page.getByRole("button", { name: "Reset everything…" }).click();
        const reloaded = page.waitForEvent("load");
        await page.getByRole("dialog", { name: "Reset Korvo" }).getByRole("button", { name: "Reset" }).click();
        await reloaded;
        assert.deepEqual(addressLook(), { iface: "quadraverb", skin: "section9" }, "the address the page loaded");
        await page.locator(".korvo.ready").waitFor();
        assert.deepEqual(await shown(page), { iface: "quadraverb", skin: "section9" });
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    } finally {
      await program.stop();
    }
  });

  test("the chooser's interface and skin are kept in the panel settings and come back after a reload and a restart; radar only when allowed", async () => {
    const place = makePlace();
    writeUiSettings(place, '{"iface":"radar","skin":"trinitron"}');
    const program = await startProgram({ place, playing: false });
    let restarted = null;
    try {
      const { page, problems, context, whileRestarting } = await openPanel(browser, program.pageServer);
      const options = () => page.getByRole("button", { name: "Options", exact: true }).click();
      const chooser = () => page.getByRole("combobox", { name: "Interface" });
      const offered = () => chooser().locator("option").allTextContents();
      const stored = () => JSON.parse(readSettingsValues(place.uiSettingsFile).ui ?? "{}");
      try {
        assert.deepEqual(await shown(page), { iface: "full", skin: "trinitron" }, "radar is refused without its switch");
        await options();
        assert.ok(!(await offered()).includes("Radar"), "nor is it offered");

        await chooser().selectOption({ label: "Kamon (pads)" });
        await page.getByRole("combobox", { name: "Skin" }).selectOption({ label: "Section 9" });
        await waitFor(stored, (ui) => ui.iface === "kamon" && ui.skin === "section9", { what: "the choice stored" });
        assert.deepEqual(await shown(page), { iface: "kamon", skin: "section9" });
        await page.reload();
        await page.locator(".korvo.ready").waitFor();
        await page.locator('.korvo[data-iface="kamon"][data-skin="section9"]').waitFor();

        // With its switch on, radar is offered and kept like the others.
        await program.client.call("appAction", 'ui:{"radar":true}');
        await page.reload();
        await page.locator(".korvo.ready").waitFor();
        await options();
        await chooser().selectOption({ label: "Radar" });
        await waitFor(stored, (ui) => ui.iface === "radar", { what: "radar stored" });
        await page.reload();
        await page.locator('.korvo.ready[data-iface="radar"]').waitFor();
        assert.equal(await page.getByRole("button", { name: "Bass drum step 1", exact: true }).count(), 1, "the rings are drawn");

        // A new program on the same settings brings the page back the same.
        // Until it is up the page tries its socket again and again.
        await whileRestarting(async () => {
          await program.session.stop();
          restarted = await startSession({ place });
          program.pageServer.setProgram(restarted.korvo);
          await page.reload();
          await page.locator('.korvo.ready[data-iface="radar"][data-skin="section9"]').waitFor();
        });
        assert.deepEqual(problems, []);
      } finally {
        await context.close();
      }
    } finally {
      await program.stop();
      await restarted?.stop();
      place.remove();
    }
  });
});
