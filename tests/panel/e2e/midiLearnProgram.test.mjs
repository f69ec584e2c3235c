// MIDI learn in Chromium against the real headless program: every control
// learn mode offers, in every interface, the pattern buttons among them, is a
// target the program learns; a control picked in learn mode is the one the
// program waits for and is not worked, and leaving the mode stops the wait;
// the mapping saved for new sessions lands beside the panel's settings.

import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { skipWithoutProgram, startSession, waitFor } from "./korvoProgram.mjs";
import { CHROMIUM, buildPanel, launchBrowser, openPanel, startPageServer } from "./panelPage.mjs";

const skip = skipWithoutProgram || (!existsSync(CHROMIUM) && `no browser at ${CHROMIUM}`);
const INTERFACES = ["full", "quadraverb", "kamon", "hanko", "radar"];

let html;
let browser;

describe("MIDI learn on the real program", { skip }, () => {
  before(async () => {
    html = buildPanel();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  async function startPanel() {
    const session = await startSession();
    const pageServer = await startPageServer(html, session.korvo);
    const opened = await openPanel(browser, pageServer);
    return {
      ...opened,
      session,
      client: session.client,
      learn: async () => (await session.client.call("getState")).learn,
      async stop() {
        await opened.context.close();
        await pageServer.close();
        await session.stop();
      },
    };
  }

  async function enterLearnMode(page) {
    await page.getByRole("button", { name: "MIDI learn and mappings" }).click();
    await page.getByRole("button", { name: "MIDI learn", exact: true, pressed: false }).click();
    await page.locator(".korvo.learning").waitFor();
  }

  test("every control learn mode offers is one the program learns, in every interface", async () => {
    const panel = await startPanel();
    const { page, client } = panel;
    try {
      for (const iface of INTERFACES) {
        await client.call("appAction", `ui:${JSON.stringify({ iface, radar: true })}`);
        await page.reload();
        await page.locator(`.korvo.ready[data-iface="${iface}"]`).waitFor();
        // Where the bank has no row, its buttons are in the sheet.
        if (!(await page.locator(".bank-row .bank-pad").first().isVisible())) await page.getByRole("button", { name: /^Patterns and song/ }).click();
        const targets = await page.evaluate(() => [...new Set([...document.querySelectorAll("[data-learn]")].map((el) => el.dataset.learn))]);
        assert.ok(targets.length > 10, `${iface}: ${targets.length} learnable controls`);
        for (const pattern of ["pattern_1", "pattern_16"]) assert.ok(targets.includes(pattern), `${iface}: ${pattern} offered`);
        for (const target of targets) assert.equal(await client.call("learnStart", target), true, `${iface}: ${target}`);
      }
      assert.equal(await client.call("learnStart", ""), true);
    } finally {
      await panel.stop();
    }
  });

  test("a control picked in learn mode is the one the program waits for; leaving the mode stops the wait; the mapping for new sessions is saved", async () => {
    const panel = await startPanel();
    const { page, session } = panel;
    try {
      await enterLearnMode(page);
      const tune = page.locator('[data-learn="bd_tune"]').first();
      await tune.click();
      await waitFor(panel.learn, (l) => l.armed === "bd_tune", { what: "the program waits for bass drum tune" });
      const play = page.locator('[data-learn="play"]').first();
      await play.click();
      await waitFor(panel.learn, (l) => l.armed === "play", { what: "the program waits for play" });
      assert.equal((await session.client.call("getState")).seq.playing ?? false, false, "play was not pressed");
      await page.locator('.bank-row [data-learn="pattern_5"]').click();
      await waitFor(panel.learn, (l) => l.armed === "pattern_5", { what: "the program waits for pattern 5" });
      const { bank } = await session.client.call("getState");
      assert.deepEqual([bank.selected, bank.playing, bank.queued], [0, 0, -1], "pattern 5 was not chosen");
      await page.keyboard.press("Escape");
      await page.waitForFunction(() => !document.querySelector(".korvo").classList.contains("learning"));
      await waitFor(panel.learn, (l) => l.armed === "", { what: "the wait stopped" });

      await page.getByRole("button", { name: "MIDI learn and mappings" }).click();
      await page.getByRole("menuitem", { name: "Save as default for new sessions" }).click();
      await page.locator("#message").getByText("Saved as the mapping for new sessions").waitFor();
      const saved = readFileSync(path.join(session.place.uiSettingsFile, "..", "MIDI Learn.xml"), "utf8");
      assert.match(saved, /kind="mapping"/);
      assert.match(saved, /<LEARN\/>|<LEARN><\/LEARN>/);
    } finally {
      await panel.stop();
    }
  });
});
