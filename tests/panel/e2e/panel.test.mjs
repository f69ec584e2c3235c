// The panel in Chromium against the real headless program: what a musician
// does on the page must change the program (read back through a second
// connection) and what the sequencer plays (its ticks).

import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { defaultSequencer, makePlace, parameter, skipWithoutProgram, startSession, waitFor } from "./korvoProgram.mjs";
import {
  CHROMIUM,
  buildPanel,
  controlBoxes,
  launchBrowser,
  layoutFaults,
  menu,
  openPanel,
  saveScreenshot,
  startPageServer,
  step,
} from "./panelPage.mjs";

const skip = skipWithoutProgram || (!existsSync(CHROMIUM) && `no browser at ${CHROMIUM}`);
const FAST_BPM = 240; // a sixteenth lasts 62.5 ms

let html;
let browser;

// A program, the page on it, and the second connection that reads it back.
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

// The lanes the program triggered in the ticks from now until `enough`
// accepts them, and the furthest step each lane reached.
async function played(client, enough) {
  const ticks = client.events("tick");
  try {
    if (!enough(ticks.payloads)) await client.nextEvent("tick", () => enough(ticks.payloads));
  } finally {
    ticks.stop();
  }
  let hits = 0;
  const furthest = new Array(16).fill(-1);
  for (const tick of ticks.payloads) {
    hits |= tick.hits;
    tick.pos.forEach((p, lane) => (furthest[lane] = Math.max(furthest[lane], p)));
  }
  return { hits, furthest };
}

// For played(): ticks in which lane `lane` has moved on `steps` times, so
// that every step it entered meanwhile has been played.
const stepsOf = (lane, steps) => (ticks) => {
  let moves = 0;
  for (let i = 1; i < ticks.length; ++i) if (ticks[i].pos[lane] !== ticks[i - 1].pos[lane]) ++moves;
  return moves >= steps;
};

// The length of a WAV file's sound in seconds.
function wavSeconds(bytes) {
  assert.equal(bytes.subarray(0, 4).toString("latin1"), "RIFF");
  assert.equal(bytes.subarray(8, 12).toString("latin1"), "WAVE");
  let bytesPerSecond = 0;
  for (let at = 12; at + 8 <= bytes.length; ) {
    const id = bytes.subarray(at, at + 4).toString("latin1");
    const size = bytes.readUInt32LE(at + 4);
    if (id === "fmt ") bytesPerSecond = bytes.readUInt32LE(at + 16);
    if (id === "data") return size / bytesPerSecond;
    at += 8 + size + (size & 1);
  }
  throw new Error("no data chunk");
}

const velocityByte = (seq, lane, s) => parseInt(seq.vel[lane].substr(s * 2, 2), 16);

async function dragBy(page, locator, dx, dy, { from = 0.5, modifiers = [] } = {}) {
  const box = await locator.boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height * from;
  for (const key of modifiers) await page.keyboard.down(key);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx / 2, y + dy / 2, { steps: 4 });
  await page.mouse.move(x + dx, y + dy, { steps: 4 });
  await page.mouse.up();
  for (const key of modifiers) await page.keyboard.up(key);
}

async function dragAcross(page, from, to) {
  const a = await from.boundingBox();
  const b = await to.boundingBox();
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 8 });
  await page.mouse.up();
}

async function typeInto(page, spinbutton, text) {
  await spinbutton.dblclick();
  const input = spinbutton.locator("input");
  await input.fill(text);
  await input.press("Enter");
}

describe("the panel on the real program", { skip }, () => {
  before(async () => {
    html = buildPanel();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  test("step, velocity, length, rate, page and fill edits change the pattern and what plays", async () => {
    const panel = await startPanel();
    const { page, state } = panel;
    try {
      const cases = [
        {
          what: "clicks turn steps on",
          act: async () => {
            for (const n of [1, 5, 9, 13]) await step(page, "Bass drum", n).click();
          },
          expect: (seq) => seq.lo[0] === 0x1111,
        },
        {
          what: "a drag across steps paints them on",
          act: () => dragAcross(page, step(page, "Snare drum", 1), step(page, "Snare drum", 4)),
          expect: (seq) => seq.lo[1] === 0xf,
        },
        {
          what: "a drag from a lit step paints them off",
          act: () => dragAcross(page, step(page, "Snare drum", 2), step(page, "Snare drum", 3)),
          expect: (seq) => seq.lo[1] === 0x9,
        },
        {
          what: "a Shift click accents",
          act: () => step(page, "Bass drum", 9).click({ modifiers: ["Shift"] }),
          expect: (seq) => seq.alo[0] === 1 << 8 && seq.lo[0] === 0x1111,
        },
        {
          what: "a drag down on a step lowers its velocity",
          act: () => dragBy(page, step(page, "Bass drum", 13), 0, 40),
          expect: (seq) => velocityByte(seq, 0, 12) < 80 && seq.lo[0] === 0x1111,
        },
        {
          what: "the velocity row draws the selected lane's velocities",
          act: async () => {
            await page.getByRole("button", { name: "Select Snare drum lane" }).click();
            const bar = page.getByRole("slider", { name: "Snare drum step 4 velocity" });
            const box = await bar.boundingBox();
            await page.mouse.click(box.x + box.width / 2, box.y + box.height * 0.9);
          },
          expect: (seq) => velocityByte(seq, 1, 3) < 30 && velocityByte(seq, 1, 0) === 110,
        },
        {
          what: "a typed length",
          act: async () => {
            await step(page, "Low tom", 1).click();
            await step(page, "Low tom", 6).click();
            await typeInto(page, page.getByRole("spinbutton", { name: "Low tom length" }), "5");
          },
          expect: (seq) => seq.length[2] === 5 && seq.lo[2] === 0x21,
        },
        {
          what: "a rate",
          act: () => page.getByRole("combobox", { name: "Low tom rate" }).selectOption({ label: "1/8" }),
          expect: (seq) => seq.rate[2] === 1,
        },
        {
          what: "a step on the third page is bit 32, the high half",
          act: async () => {
            await typeInto(page, page.getByRole("spinbutton", { name: "Bass drum length" }), "40");
            await page.getByRole("button", { name: "Steps 33 to 48" }).click();
            await step(page, "Bass drum", 33).click();
          },
          expect: (seq) => seq.length[0] === 40 && seq.hi[0] === 1 && seq.lo[0] === 0x1111,
        },
        {
          what: "a fill step with its accent",
          act: async () => {
            await page.getByRole("button", { name: "Show the fill bar" }).click();
            await step(page, "Closed hat", 3, true).click();
            await step(page, "Closed hat", 3, true).click({ modifiers: ["Alt"] });
          },
          expect: (seq) => seq.fill[13] === 4 && seq.facc[13] === 4 && seq.lo[13] === 0,
        },
      ];
      for (const c of cases) {
        await c.act();
        await waitFor(state, (s) => c.expect(s.seq), { what: c.what });
      }
      // The page shows only the steps a lane has.
      await page.getByRole("button", { name: "Show the pattern" }).click();
      await page.getByRole("button", { name: "Steps 33 to 48" }).click();
      assert.equal(await step(page, "Bass drum", 40).isVisible(), true);
      assert.equal(await step(page, "Snare drum", 33).isVisible(), false, "a lane of 16 has no third page");
      await page.getByRole("button", { name: "Steps 1 to 16" }).click();
      assert.equal(await step(page, "Low tom", 6).isVisible(), false, "a lane of 5 shows 5 steps");

      await panel.client.call("seqBpm", FAST_BPM);
      await page.getByRole("button", { name: "Play", exact: true }).click();
      await waitFor(state, (s) => s.seq.playing, { what: "playing" });
      // The 40-step lane all the way round: every step of every lane played.
      const { hits, furthest } = await played(panel.client, stepsOf(0, 40));
      assert.equal(hits & 0xffff, 0b111, "the lanes with steps play, the others do not");
      assert.equal(furthest[2], 4, "the lane of five steps wraps after its fifth");
      assert.ok(furthest[0] >= 32 && furthest[0] <= 39, `the lane of 40 steps reaches its third page: ${furthest[0]}`);
      await page.locator(".lane .step.play").first().waitFor();
      await page.getByRole("button", { name: "Stop", exact: true }).click();
      await waitFor(state, (s) => !s.seq.playing, { what: "stopped" });
      assert.deepEqual(panel.problems, []);
    } finally {
      await panel.stop();
    }
  });

  test("the fill button plays the fill bar drawn on the page", async () => {
    const panel = await startPanel(async (client) => {
      await client.call("seqLane", 0, 0x1111, 0, 16, 3);
      await client.call("seqBpm", FAST_BPM);
    });
    const { page, state, client } = panel;
    try {
      await page.getByRole("button", { name: "Show the fill bar" }).click();
      await dragAcross(page, step(page, "Closed hat", 1, true), step(page, "Closed hat", 16, true));
      await waitFor(state, (s) => s.seq.fill[13] === 0xffff && s.seq.lo[13] === 0, { what: "the fill bar" });
      await page.getByRole("button", { name: "Play", exact: true }).click();
      // A whole bar of the pattern.
      const before = await played(client, stepsOf(0, 16));
      assert.equal(before.hits & (1 << 13), 0, "no closed hat before the fill");

      const ticks = client.events("tick");
      await page.getByRole("button", { name: "Fill", exact: true }).click();
      await page.locator(".fill[data-fill='2']").waitFor();
      await waitFor(() => ticks.payloads.filter((t) => t.fill === 2 && t.fpos >= 0).length, (n) => n > 0, { what: "the fill playing" });
      await page.locator(".lane .step.play").first().waitFor();
      await waitFor(() => ticks.payloads.some((t) => t.fill === 0 && t.playing), (done) => done, { what: "the fill's end" });
      ticks.stop();
      const during = ticks.payloads.filter((t) => t.fill === 2).reduce((mask, t) => mask | t.hits, 0);
      assert.ok(during & (1 << 13), "the closed hat plays in the fill");
      await page.getByRole("button", { name: "Stop", exact: true }).click();
      assert.deepEqual(panel.problems, []);
    } finally {
      await panel.stop();
    }
  });

  test("a kit load moves the knobs to the kit's values", async () => {
    const panel = await startPanel();
    const { page, state } = panel;
    try {
      const knobValues = () =>
        page.evaluate(() => Object.fromEntries([...document.querySelectorAll("[role=slider][data-param]")].map((k) => [k.dataset.param, Number(k.getAttribute("aria-valuenow"))])));
      const first = await state();
      const before = await knobValues();
      const other = first.kits.factory.find((name) => name !== first.kits.name);
      await menu(page, "Kits", `Load factory kit ${other}`);
      const loaded = await waitFor(state, (s) => s.kits.name === other, { what: "the kit" });
      await page.locator("#kit-name").getByText(other).waitFor();
      const expected = Object.fromEntries(
        loaded.params.filter((p) => !p.options && p.id in before).map((p) => [p.id, Math.round(p.value * 127)]),
      );
      const shown = await waitFor(knobValues, (values) => Object.entries(expected).every(([id, v]) => values[id] === v), {
        what: "every knob at the kit's value",
      });
      assert.ok(Object.keys(expected).some((id) => shown[id] !== before[id]), "the kit changed some knob");

      // The next kit, a kit of one's own under a typed name, then gone again.
      const at = loaded.kits.factory.indexOf(other);
      await page.getByRole("button", { name: "Next kit" }).click();
      await waitFor(state, (s) => s.kits.name === loaded.kits.factory[(at + 1) % loaded.kits.factory.length], { what: "the next kit" });
      await page.getByRole("slider", { name: "Hand clap decay" }).focus();
      await page.keyboard.press("ArrowUp");
      await page.locator("#kit-name").getByText("*").waitFor();
      await menu(page, "Kits", "Save as…");
      await page.getByRole("textbox", { name: "Kit name" }).fill("Late Night");
      await page.getByRole("dialog", { name: "Save kit as" }).getByRole("button", { name: "Save" }).click();
      await page.locator("#message").getByText("Saved Late Night to Your kits").waitFor();
      await waitFor(state, (s) => s.kits.src === "user" && s.kits.name === "Late Night" && s.kits.mine.includes("Late Night") && !s.kits.edited, { what: "the saved kit" });
      assert.equal(await page.locator("#kit-name").textContent(), "Late Night");
      await menu(page, "Kits", "Delete kit Late Night");
      await page.getByRole("dialog", { name: "Delete kit" }).getByRole("button", { name: "Delete" }).click();
      await page.locator("#message").getByText("Deleted Late Night").waitFor();
      await waitFor(state, (s) => !s.kits.mine.includes("Late Night"), { what: "the kit deleted" });
      assert.deepEqual(panel.problems, []);
    } finally {
      await panel.stop();
    }
  });

  test("a knob drag is one gesture with the values in between; a double click restores the default", async () => {
    const panel = await startPanel();
    const { page, state, frames } = panel;
    try {
      const knob = page.getByRole("slider", { name: "Snare drum decay" });
      const start = parameter(await state(), "sd_decay").value;
      const box = await knob.boundingBox();
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      frames.length = 0;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x, y + 15, { steps: 5 });
      // While the button is held the program already has the value.
      const between = await waitFor(state, (s) => parameter(s, "sd_decay").value < start, { what: "a value mid-drag" });
      await page.mouse.move(x, y + 45, { steps: 8 });
      await page.mouse.up();
      const end = await waitFor(state, (s) => parameter(s, "sd_decay").value < parameter(between, "sd_decay").value, { what: "the end value" });
      await waitFor(() => frames.filter((f) => f.name === "gesture").length, (n) => n >= 2, { what: "the gesture's end" });

      const own = frames.filter((f) => (f.name === "gesture" || f.name === "setParam") && f.args[0] === "sd_decay");
      assert.deepEqual(own[0].args, ["sd_decay", true]);
      assert.deepEqual(own.at(-1).args, ["sd_decay", false]);
      const values = own.slice(1, -1).map((f) => {
        assert.equal(f.name, "setParam");
        return f.args[1];
      });
      assert.ok(values.length >= 3, `values in between: ${values}`);
      assert.ok(values.every((v, i) => i === 0 || v < values[i - 1]), `down is less: ${values}`);
      assert.ok(Math.abs(values.at(-1) - parameter(end, "sd_decay").value) < 1e-6);
      assert.equal(frames.filter((f) => f.name === "gesture").length, 2, "one gesture pair");

      await knob.dblclick();
      const restored = await waitFor(state, (s) => Math.abs(parameter(s, "sd_decay").value - parameter(s, "sd_decay").def) < 1e-6, { what: "the default" });
      assert.equal(await knob.getAttribute("aria-valuenow"), String(Math.round(parameter(restored, "sd_decay").def * 127)));
      assert.deepEqual(panel.problems, []);
    } finally {
      await panel.stop();
    }
  });

  test("mutes and solos silence lanes", async () => {
    const panel = await startPanel(async (client) => {
      await client.call("seqLane", 0, 0xffff, 0, 16, 3);
      await client.call("seqLane", 1, 0xffff, 0, 16, 3);
      await client.call("seqBpm", FAST_BPM);
      await client.call("transport", "play");
    });
    const { page, state, client } = panel;
    try {
      const cases = [
        { what: "nothing muted", act: async () => {}, mutes: 0, solos: 0, hits: 0b11 },
        { what: "the bass drum muted", act: () => page.getByRole("button", { name: "Mute Bass drum" }).click(), mutes: 1, solos: 0, hits: 0b10 },
        { what: "unmuted again", act: () => page.getByRole("button", { name: "Mute Bass drum" }).click(), mutes: 0, solos: 0, hits: 0b11 },
        { what: "the snare soloed", act: () => page.getByRole("button", { name: "Solo Snare drum" }).click(), mutes: 0, solos: 2, hits: 0b10 },
        { what: "both soloed", act: () => page.getByRole("button", { name: "Solo Bass drum" }).click(), mutes: 0, solos: 3, hits: 0b11 },
      ];
      for (const c of cases) {
        await c.act();
        const s = await waitFor(state, (s) => s.seq.mutes === c.mutes && s.seq.solos === c.solos, { what: c.what });
        assert.equal(parameter(s, "mute_bd").value, c.mutes & 1, `${c.what}: the mute parameter`);
        // Two steps on, the sound has the change (hits from before it have
        // come); then a whole bar with every step lit on both lanes.
        await played(client, stepsOf(0, 2));
        const { hits } = await played(client, stepsOf(0, 16));
        assert.equal(hits & 0b11, c.hits, c.what);
        assert.equal(await page.getByRole("button", { name: "Mute Bass drum" }).getAttribute("aria-pressed"), String((c.mutes & 1) === 1));
      }
      assert.deepEqual(panel.problems, []);
    } finally {
      await panel.stop();
    }
  });

  test("undo and redo restore lanes; keys play, move and toggle; only text entries ask for the keys", async () => {
    const panel = await startPanel();
    const { page, state, frames } = panel;
    try {
      await step(page, "Bass drum", 1).click();
      await step(page, "Bass drum", 2).click();
      await waitFor(state, (s) => s.seq.lo[0] === 3, { what: "two steps" });
      assert.ok(!frames.some((f) => f.name === "appAction" && f.args[0] === "keys:1"), "steps clicked took the keys from the host");
      const length = page.getByRole("spinbutton", { name: "Bass drum length" });
      await length.focus();
      await page.keyboard.press("ArrowUp");
      await waitFor(state, (s) => s.seq.length[0] === 17, { what: "length 17" });

      const cases = [
        { keys: "Control+z", lo: 3, length: 16 },
        { keys: "Control+z", lo: 1, length: 16 },
        { keys: "Control+z", lo: 0, length: 16 },
        { keys: "Control+Shift+z", lo: 1, length: 16 },
        { keys: "Control+Shift+z", lo: 3, length: 16 },
        { keys: "Control+Shift+z", lo: 3, length: 17 },
      ];
      for (const c of cases) {
        await page.keyboard.press(c.keys);
        await waitFor(state, (s) => s.seq.lo[0] === c.lo && s.seq.length[0] === c.length, { what: `${c.keys} to ${c.lo}/${c.length}` });
      }
      assert.equal(await step(page, "Bass drum", 2).getAttribute("aria-pressed"), "true");

      // The keyboard alone: Enter toggles the focused step, arrows move.
      await step(page, "Snare drum", 1).focus();
      await page.keyboard.press("Enter");
      await page.keyboard.press("ArrowRight");
      await page.keyboard.press("ArrowRight");
      await page.keyboard.press("Enter");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Shift+Enter");
      await waitFor(state, (s) => s.seq.lo[1] === 0b101 && s.seq.lo[2] === 0b100 && s.seq.alo[2] === 0b100, { what: "keyboard steps" });
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-label")), "Low tom step 3");
      await page.keyboard.press(" ");
      await waitFor(state, (s) => s.seq.playing, { what: "space plays" });
      await page.keyboard.press(" ");
      await waitFor(state, (s) => !s.seq.playing, { what: "space stops" });
      // A text entry takes the keys from a host; closed, it gives them back.
      const lastKeys = () => frames.filter((f) => f.name === "appAction" && /^keys:/.test(f.args[0])).at(-1)?.args[0];
      assert.equal(lastKeys(), undefined, "keys asked for without a text entry");
      await page.getByRole("spinbutton", { name: "Tempo" }).dblclick();
      await waitFor(lastKeys, (last) => last === "keys:1", { what: "keys:1 for the tempo entry" });
      await page.keyboard.press("Escape");
      await waitFor(lastKeys, (last) => last === "keys:0", { what: "keys:0 once the entry closed" });
      assert.deepEqual(panel.problems, []);
    } finally {
      await panel.stop();
    }
  });

  test("the selected voice, page and part shown come back after a reload", async () => {
    const panel = await startPanel();
    const { page, frames } = panel;
    try {
      await page.getByRole("button", { name: "Select Cymbal lane" }).click();
      await page.getByRole("button", { name: "Steps 17 to 32" }).click();
      await waitFor(() => frames.filter((f) => f.name === "viewState").at(-1)?.args[0] ?? "", (text) => text.includes('"page":1') && text.includes('"voice":15'), { what: "the view kept" });
      await page.reload();
      await page.locator(".korvo.ready").waitFor();
      assert.equal(await page.getByRole("button", { name: "Select Cymbal lane" }).getAttribute("aria-current"), "true");
      assert.equal(await page.getByRole("button", { name: "Steps 17 to 32" }).getAttribute("aria-pressed"), "true");
      assert.deepEqual(panel.problems, []);
    } finally {
      await panel.stop();
    }
  });

  test("reset restores the default pattern and the page starts again", async () => {
    const panel = await startPanel(async (client) => {
      await client.call("seqLane", 3, 0xf0f0, 0, 12, 2);
      await client.call("seqBpm", 150);
    });
    const { page, state } = panel;
    try {
      await step(page, "Bass drum", 3).click();
      await waitFor(state, (s) => s.seq.lo[0] === 4, { what: "a step" });
      await page.getByRole("button", { name: "Options", exact: true }).click();
      await page.getByRole("button", { name: "Reset everything…" }).click();
      const reloaded = page.waitForEvent("load");
      await page.getByRole("dialog", { name: "Reset Korvo" }).getByRole("button", { name: "Reset" }).click();
      await reloaded;
      await page.locator(".korvo.ready").waitFor();
      const s = await state();
      assert.deepEqual({ ...s.seq, playing: false }, defaultSequencer(s.seq.rev));
      assert.equal(await page.locator(".step[aria-pressed=true]").count(), 0, "no step is lit");
      assert.equal(await page.getByRole("spinbutton", { name: "Tempo" }).getAttribute("aria-valuetext"), "120.0");
      assert.equal(await page.getByRole("spinbutton", { name: "Mid tom length" }).getAttribute("aria-valuenow"), "16");
      assert.deepEqual(panel.problems, []);
    } finally {
      await panel.stop();
    }
  });

  test("a preset saved as a download and opened with the picker restores the sound and pattern", async () => {
    const panel = await startPanel();
    const { page, state } = panel;
    try {
      const knob = page.getByRole("slider", { name: "Bass drum decay" });
      await knob.focus();
      await page.keyboard.press("Home");
      await step(page, "Cymbal", 7).click();
      await waitFor(state, (s) => parameter(s, "bd_decay").value === 0 && s.seq.lo[15] === 64, { what: "the edits" });

      const download = page.waitForEvent("download");
      await menu(page, "Files", "Save preset…");
      const file = await (await download).path();
      // The program answers "Saved", then hands the page the file.
      await page.locator("#message").getByText(/^Downloading .*\.korvopreset$/).waitFor();

      await knob.focus();
      await page.keyboard.press("End");
      await step(page, "Cymbal", 7).click();
      await waitFor(state, (s) => parameter(s, "bd_decay").value === 1 && s.seq.lo[15] === 0, { what: "the changes" });

      await menu(page, "Files", "Load preset…");
      await page.getByRole("dialog", { name: "Load preset" }).waitFor();
      await page.locator("input[type=file][data-file-request]").setInputFiles(file);
      await page.locator("#message").getByText("Loaded").waitFor();
      await waitFor(state, (s) => parameter(s, "bd_decay").value === 0 && s.seq.lo[15] === 64, { what: "the preset" });
      await waitFor(() => knob.getAttribute("aria-valuenow"), (v) => v === "0", { what: "the knob" });
      await waitFor(() => step(page, "Cymbal", 7).getAttribute("aria-pressed"), (v) => v === "true", { what: "the step" });
      assert.deepEqual(panel.problems, []);
    } finally {
      await panel.stop();
    }
  });

  test("a voice's sound and a rendered loop arrive as downloads", async () => {
    const panel = await startPanel(async (client) => {
      await client.call("seqLane", 0, 0x1111, 0, 16, 3);
    });
    const { page } = panel;
    try {
      const cases = [
        {
          what: "the selected voice's sound",
          act: async () => {
            await page.getByRole("button", { name: "Select Open hat lane" }).click();
            await menu(page, "Files", "Save Open hat sound…");
          },
          name: /\.korvosound$/,
        },
        {
          what: "two bars of the loop",
          act: async () => {
            await page.getByRole("button", { name: "Files", exact: true }).click();
            await page.getByRole("spinbutton", { name: "Bars to render" }).focus();
            await page.keyboard.press("ArrowDown");
            await page.keyboard.press("ArrowDown");
            await page.getByRole("menuitem", { name: "Render WAV…" }).click();
          },
          name: /\.wav$/,
          // Two bars at 120 BPM last four seconds.
          check: (bytes) => Math.abs(wavSeconds(bytes) - 4) < 0.01,
        },
      ];
      for (const c of cases) {
        const download = page.waitForEvent("download");
        await c.act();
        const file = await download;
        assert.match(file.suggestedFilename(), c.name, c.what);
        await page.locator("#message").getByText(`Downloading ${file.suggestedFilename()}`).waitFor();
        if (c.check) assert.ok(c.check(readFileSync(await file.path())), c.what);
      }
      assert.deepEqual(panel.problems, []);
    } finally {
      await panel.stop();
    }
  });

  test("a pattern exported as MIDI comes back through the import", async () => {
    const panel = await startPanel(async (client) => {
      await client.call("seqLane", 0, 0x1111, 0, 16, 3, 0x0001, 0, "7f" + "50".repeat(63));
      await client.call("seqLane", 13, 0xaaaa, 0, 16, 3);
    });
    const { page, state } = panel;
    try {
      const saved = (await state()).seq;
      const download = page.waitForEvent("download");
      await menu(page, "Files", "Export MIDI…");
      const file = await (await download).path();
      await step(page, "Bass drum", 1).click();
      await step(page, "Closed hat", 2).click();
      await waitFor(state, (s) => s.seq.lo[0] === 0x1110 && s.seq.lo[13] === 0xaaa8, { what: "the edits" });

      await menu(page, "Files", "Import MIDI…");
      await page.locator("input[type=file][data-file-request]").setInputFiles(file);
      await page.locator("#message").getByText("Imported").waitFor();
      const back = await waitFor(state, (s) => s.seq.lo[0] === 0x1111 && s.seq.lo[13] === 0xaaaa, { what: "the imported lanes" });
      assert.deepEqual(back.seq.alo, saved.alo);
      assert.equal(back.seq.length[0], 16);
      await page.keyboard.press("Control+z");
      await waitFor(state, (s) => s.seq.lo[0] === 0x1110 && s.seq.lo[13] === 0xaaa8, { what: "the import undone" });
      assert.deepEqual(panel.problems, []);
    } finally {
      await panel.stop();
    }
  });

  test("at three sizes every control is inside the window and none overlaps another", async () => {
    const sizes = [
      { name: "panel-1152x720.png", width: 1152, height: 720, scale: 1 },
      // The smallest window shows the desk one part at a time.
      { name: "panel-576x360.png", width: 576, height: 360, scale: 1, parts: ["Show voices 9 to 16", "Show pads and effects", "Show the sequencer"] },
      { name: "panel-2304x1440.png", width: 1152, height: 720, scale: 2 },
    ];
    const panel = await startPanel(async (client) => {
      const lanes = [0x11111111, 0x10101010, 0x00220022, 0, 0x81000000, 0, 0x00040004, 0, 0x22002200, 0, 0x55555555, 0x10001000, 0, 0xffffffff, 0x44444444, 0x01000100];
      for (const [lane, lo] of lanes.entries()) await client.call("seqLane", lane, lo, lane === 2 ? lo : 0, lane === 2 ? 48 : lane === 7 ? 5 : 16, 3, lo & 0x01010101, 0, "7f50".repeat(32));
      await client.call("seqBpm", 124.5);
      await client.call("transport", "play");
    });
    try {
      await panel.context.close();
      for (const size of sizes) {
        const opened = await openPanel(browser, panel.pageServer, size);
        try {
          await opened.page.getByRole("button", { name: "Play", exact: true, pressed: true }).waitFor();
          await opened.page.locator(".lane .step.play").first().waitFor();
          const file = await saveScreenshot(opened.page, size.name);
          const faults = layoutFaults(await controlBoxes(opened.page));
          assert.deepEqual(faults, [], `${size.name} (${file})`);
          const unnamed = await opened.page.evaluate(() =>
            [...document.querySelectorAll("button, select, input, [role=slider], [role=spinbutton], [role=meter], [tabindex]")]
              .filter((el) => !(el.getAttribute("aria-label") || el.labels?.length || el.textContent.trim()))
              .map((el) => el.outerHTML.slice(0, 80)),
          );
          assert.deepEqual(unnamed, [], "every control has a name");
          for (const part of size.parts ?? []) {
            await opened.page.getByRole("button", { name: part }).click();
            const partFile = await saveScreenshot(opened.page, size.name.replace(".png", `-${part.split(" ").at(-1)}.png`));
            assert.deepEqual(layoutFaults(await controlBoxes(opened.page)), [], `${part} (${partFile})`);
          }
          assert.deepEqual(opened.problems, [], size.name);
        } finally {
          await opened.context.close();
        }
      }
    } finally {
      await panel.pageServer.close();
      await panel.session.stop();
    }
  });

  test("after the program restarts behind the page, the page reconnects and shows the new program's state", async () => {
    const panel = await startPanel(async (client) => {
      await client.call("seqLane", 0, 0xff, 0, 16, 3);
      await client.call("seqBpm", 150);
    });
    const { page } = panel;
    const place = makePlace();
    let second = null;
    try {
      const tempo = page.getByRole("spinbutton", { name: "Tempo" });
      assert.equal(await tempo.getAttribute("aria-valuetext"), "150.0");
      assert.equal(await step(page, "Bass drum", 1).getAttribute("aria-pressed"), "true");
      // Until the new program is up the page tries its socket again and again.
      await panel.whileRestarting(async () => {
        await panel.session.stop();
        await page.locator(".lcd-link").getByText("Reconnecting…").waitFor();

        second = await startSession({ place });
        await second.client.call("seqLane", 1, 0x3, 0, 16, 3);
        await second.client.call("seqBpm", 97.5);
        panel.pageServer.setProgram(second.korvo);
        await page.locator(".lcd-link").getByText("Connected", { exact: true }).waitFor();
      });
      await waitFor(() => tempo.getAttribute("aria-valuetext"), (v) => v === "97.5", { what: "the new tempo" });
      assert.equal(await step(page, "Bass drum", 1).getAttribute("aria-pressed"), "false");
      assert.equal(await step(page, "Snare drum", 2).getAttribute("aria-pressed"), "true");
      // The new program hears the page.
      await step(page, "Snare drum", 3).click();
      await waitFor(() => second.client.call("getState"), (s) => s.seq.lo[1] === 0x7, { what: "an edit on the new program" });
      assert.deepEqual(panel.problems, []);
    } finally {
      await panel.context.close();
      await panel.pageServer.close();
      await second?.stop();
      place.remove();
    }
  });
});
