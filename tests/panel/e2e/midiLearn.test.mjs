// MIDI learn in the built panel, in Debian's Chromium, against the fake
// panel server with the program's learn rules (fakeLearn): the mode and
// what a click or a key on a control does in it, the labels of mapped
// controls, the mappings sheet, tap tempo, and every interface in both
// skins laid out the same with the mode on as off.

import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import { NO_ANSWER, fakeLearn, startFakeNative } from "./fakeNative.mjs";
import { CHROMIUM, buildPanel, controlBoxes, launchBrowser, layoutFaults, saveScreenshot } from "./panelPage.mjs";

const DEADLINE_MS = 60_000;

// The voices, their own sound knobs besides tune and decay, and the choice
// lists, as the program describes its parameters in its state.
const VOICES = [
  ["bd", ["attack", "tone"]],
  ["sd", ["snappy"]],
  ["lt", []],
  ["mt", []],
  ["ht", []],
  ["lc", []],
  ["mc", []],
  ["hc", []],
  ["rs", []],
  ["cl", []],
  ["ma", ["attack"]],
  ["cp", []],
  ["cb", []],
  ["ch", []],
  ["oh", []],
  ["cy", []],
];
const DISTS = ["Diode", "Clip", "SAT", "BFZ", "PDIST", "Fold", "Crush"];
const knob = (id, value = 0.5) => ({ id, name: id, value, def: 0.5 });
const choice = (id, options, value = 0) => ({ id, name: id, value, def: 0, options });
const PARAMS = [
  ...VOICES.flatMap(([v, extras]) => [
    ...["tune", "decay", ...extras, "drive", "level", "rev", "dly", "pan"].map((suffix) => knob(`${v}_${suffix}`)),
    choice(`${v}_dist_type`, DISTS),
    knob(`mute_${v}`, 0),
  ]),
  ...["rev_decay", "rev_tone", "rev_hpf", "rev_level", "dly_fdbk", "dly_tone", "dly_hpf", "dly_level", "master_drive", "comp", "volume", "vel_depth"].map((id) => knob(id)),
  choice("dly_time", ["1/32", "1/16T", "1/16", "1/8T"]),
  choice("dly_pp", ["Off", "On"]),
  choice("master_dist", ["Off", ...DISTS]),
  choice("hh_choke", ["Off", "CH>OH", "Mutual"]),
  choice("note_map", ["Korvo", "GM"]),
  knob("fill", 0),
  choice("fill_every", ["Off", "2 bars", "4 bars", "8 bars", "16 bars"]),
];

function stateWith(learn, ui = { iface: "full", skin: "trinitron" }) {
  return {
    kits: { name: "Studio", src: "factory", edited: false, factory: ["Studio", "Dry"], mine: [] },
    seq: { rev: 0, bpm: 120, playing: false },
    standalone: true,
    ui,
    params: PARAMS,
    learn: learn.state(),
  };
}

// Calls the page makes by itself as focus and the view change.
const BACKGROUND = (call) => call.name === "viewState" || call.name === "pageShown" || (call.name === "appAction" && /^keys:/.test(call.args[0]));

describe("MIDI learn on the page", { skip: !existsSync(CHROMIUM) && `no browser at ${CHROMIUM}` }, () => {
  let html;
  let browser;
  let server;
  let learn;
  let context;
  let page;
  let problems;

  before(async () => {
    html = buildPanel();
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
  });

  // A fake program with `mappings` learned, and a page on it.
  async function open({ mappings = [], problem = "", ui, size = { width: 1152, height: 720 } } = {}) {
    learn = fakeLearn({ params: PARAMS.map((p) => p.id), mappings, problem });
    server = await startFakeNative({ page: html, handlers: { getState: () => stateWith(learn, ui), ...learn.handlers } });
    learn.attach(server);
    context = await browser.newContext({ viewport: size });
    context.setDefaultTimeout(DEADLINE_MS);
    page = await context.newPage();
    problems = [];
    page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
    await page.goto(server.url);
    await page.locator(".korvo.ready").waitFor();
  }

  async function close() {
    await context?.close();
    await server?.close();
    context = server = null;
    assert.deepEqual(problems, []);
  }

  // Resolves once the page has sent every call it made before now, with
  // the place of the mark in server.calls: a file request, cancelled at
  // once, that the page answers on the same socket behind them.
  let marks = 0;
  async function settled() {
    const req = ++marks;
    server.emitAll("fileOpen", { req, title: `Mark ${req}`, accept: "" });
    await page.locator(`input[type=file][data-file-request="${req}"]`).dispatchEvent("cancel");
    const answer = await server.waitForCall((call) => call.name === "fileOpened" && call.args[0] === req);
    return server.calls.indexOf(answer);
  }
  // The calls the page made since `start`, once it has sent them all.
  async function sentSince(start) {
    const end = await settled();
    return server.calls
      .slice(start, end)
      .filter((call) => !BACKGROUND(call) && call.name !== "fileOpened")
      .map((call) => [call.name, ...call.args]);
  }

  // Picks a control in learn mode; resolves once the program has heard.
  async function pick(locator, target) {
    const start = server.calls.length;
    await locator.click();
    await server.waitForCall((call, index) => index >= start && call.name === "learnStart" && call.args[0] === target);
  }

  const midiButton = () => page.getByRole("button", { name: "MIDI learn and mappings" });
  const message = () => page.locator("#message");
  const learning = () => page.locator(".korvo").evaluate((el) => el.classList.contains("learning"));

  async function enterLearnMode() {
    await midiButton().click();
    await page.getByRole("button", { name: "MIDI learn", exact: true, pressed: false }).click();
    await page.locator(".korvo.learning").waitFor();
  }

  const waitingTargets = () => page.evaluate(() => [...document.querySelectorAll(".learn-wait")].map((el) => el.dataset.learn));
  // Waits until the controls marked as waiting are those of `targets`.
  const waitForWaiting = (...targets) =>
    page.waitForFunction((expected) => [...document.querySelectorAll(".learn-wait")].map((el) => el.dataset.learn).join() === expected, targets.join());
  // The label a control shows in learn mode, "" for none.
  const labelOf = (locator) =>
    locator.evaluate((el) => {
      const box = el.closest("[data-learn]");
      const content = getComputedStyle(box, "::after").content;
      return content === "none" || content === "normal" ? "" : JSON.parse(content).replace(/\u00a0/g, " ");
    });

  describe("on the desk", () => {
    beforeEach(() => open({ mappings: [{ target: "bd_level", channel: 1, input: "cc", number: 7 }] }));
    afterEach(close);

    test("the MIDI sheet turns learn mode on: controls are outlined and named for learning; Esc leaves it and stops the program waiting", async () => {
      const tune = page.getByRole("slider", { name: "Bass drum tune", exact: true });
      assert.equal(await tune.evaluate((el) => getComputedStyle(el).outlineStyle), "none");
      assert.equal(await labelOf(page.getByRole("slider", { name: "Bass drum level", exact: true })), "", "no label outside learn mode");

      await enterLearnMode();
      assert.equal(await midiButton().getAttribute("aria-expanded"), "false", "the sheet gives way to the controls");
      await message().getByText("Pick a control to learn").waitFor();
      const named = [
        ["slider", "Learn Bass drum tune"],
        ["combobox", "Learn Bass drum distortion"],
        ["button", "Learn Mute Snare drum"],
        ["button", "Learn Solo Snare drum"],
        ["button", "Learn Bass drum pad"],
        ["button", "Learn Play"],
        ["button", "Learn Stop"],
        ["button", "Learn Fill"],
        ["combobox", "Learn Fill every"],
        ["button", "Learn Tap tempo"],
        ["button", "Learn Previous kit"],
        ["button", "Learn Next kit"],
        ["button", "Learn Pattern 1"],
        ["button", "Learn Pattern 16"],
        ["button", "Learn Delay ping-pong"],
        ["slider", "Learn Master volume"],
      ];
      for (const [role, name] of named) {
        const control = page.getByRole(role, { name, exact: true });
        assert.equal(await control.count(), 1, name);
        assert.equal(await control.evaluate((el) => getComputedStyle(el.closest("[data-learn]")).outlineStyle), "dashed", `${name} is outlined`);
      }
      assert.equal(await page.getByRole("button", { name: "Learn Sequencer on" }).count(), 0, "a control MIDI can't move is not offered");
      assert.equal(await labelOf(page.getByRole("slider", { name: "Learn Bass drum level" })), "CC 7");

      // Leaving without waiting for a control asks nothing of the program.
      let start = server.calls.length;
      await page.keyboard.press("Escape");
      await page.locator(".korvo:not(.learning)").waitFor();
      assert.deepEqual(await sentSince(start), []);
      assert.equal(await tune.count(), 1, "the names are back");

      // Leaving while waiting stops the program waiting.
      await enterLearnMode();
      start = server.calls.length;
      await page.getByRole("slider", { name: "Learn Bass drum tune" }).click();
      await message().getByText("Move a MIDI control").waitFor();
      await waitForWaiting("bd_tune");
      await page.keyboard.press("Escape");
      await page.locator(".korvo:not(.learning)").waitFor();
      assert.deepEqual(await sentSince(start), [
        ["learnStart", "bd_tune"],
        ["learnStart", ""],
      ]);
      assert.equal(learn.state().armed, "");
      assert.deepEqual(await waitingTargets(), []);
      assert.equal(await message().textContent(), "");

      // The sheet's switch leaves it too; Escape in an open sheet only closes the sheet.
      await enterLearnMode();
      await midiButton().click();
      await page.keyboard.press("Escape");
      assert.equal(await midiButton().getAttribute("aria-expanded"), "false");
      assert.equal(await learning(), true, "Escape closed the sheet only");
      await midiButton().click();
      await page.getByRole("button", { name: "MIDI learn", exact: true, pressed: true }).click();
      await page.locator(".korvo:not(.learning)").waitFor();
    });

    test("in learn mode a click or a key on a control picks it for learning and does not work it", async () => {
      await enterLearnMode();
      const level = page.getByRole("slider", { name: "Learn Bass drum level" });
      const before = await level.getAttribute("aria-valuenow");
      const drag = async (locator) => {
        const box = await locator.boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.down();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 40, { steps: 4 });
        await page.mouse.up();
      };
      const cases = [
        { what: "a knob clicked", act: () => page.getByRole("slider", { name: "Learn Bass drum tune" }).click(), target: "bd_tune" },
        { what: "a knob turned", act: () => drag(level), target: "bd_level" },
        { what: "a knob double-clicked", act: () => level.dblclick(), target: "bd_level", twice: true },
        {
          what: "a knob's wheel",
          act: async () => {
            await level.hover();
            await page.mouse.wheel(0, -100);
          },
          target: null,
        },
        { what: "a mute", act: () => page.getByRole("button", { name: "Learn Mute Snare drum" }).click(), target: "mute_sd", pressed: "Learn Mute Snare drum" },
        { what: "a solo", act: () => page.getByRole("button", { name: "Learn Solo Snare drum" }).click(), target: "solo_sd", pressed: "Learn Solo Snare drum" },
        { what: "play", act: () => page.getByRole("button", { name: "Learn Play" }).click(), target: "play", pressed: "Learn Play" },
        { what: "stop", act: () => page.getByRole("button", { name: "Learn Stop" }).click(), target: "stop" },
        { what: "fill", act: () => page.getByRole("button", { name: "Learn Fill" }).click(), target: "fill" },
        { what: "a pad", act: () => page.getByRole("button", { name: "Learn Hand clap pad" }).click(), target: "pad_cp" },
        { what: "a choice", act: () => page.getByRole("combobox", { name: "Learn Fill every" }).click(), target: "fill_every" },
        { what: "the next kit", act: () => page.getByRole("button", { name: "Learn Next kit" }).click(), target: "kit_next" },
        { what: "tap tempo", act: () => page.getByRole("button", { name: "Learn Tap tempo" }).click(), target: "tap" },
        { what: "a pattern button, which otherwise chooses the pattern", act: () => page.getByRole("button", { name: "Learn Pattern 3" }).click(), target: "pattern_3", pressed: "Learn Pattern 3" },
        {
          what: "Enter on a pattern button, then the bank's keys on it: clear, rename, copy, paste, the next pattern",
          act: async () => {
            await page.getByRole("button", { name: "Learn Pattern 2" }).focus();
            await page.keyboard.press("Enter");
            for (const key of ["Delete", "F2", "Control+c", "Control+v", "ArrowRight"]) await page.keyboard.press(key);
            assert.equal(await page.evaluate(() => document.activeElement.dataset.learn), "pattern_2", "the focus stayed");
          },
          target: "pattern_2",
          pressed: "Learn Pattern 2",
        },
        {
          what: "Enter on a knob, then its arrow keys",
          act: async () => {
            await page.getByRole("slider", { name: "Learn Snare drum decay" }).focus();
            await page.keyboard.press("Enter");
            await page.keyboard.press("ArrowUp");
            await page.keyboard.press("End");
          },
          target: "sd_decay",
        },
        {
          what: "Space on play, which is otherwise play and stop everywhere",
          act: async () => {
            await page.getByRole("button", { name: "Learn Play" }).focus();
            await page.keyboard.press(" ");
          },
          target: "play",
          pressed: "Learn Play",
        },
        {
          what: "Tab to the next control, then Space on it",
          act: async () => {
            await page.getByRole("button", { name: "Learn Play" }).focus();
            await page.keyboard.press("Tab");
            await page.keyboard.press(" ");
          },
          target: "stop",
        },
        {
          what: "arrow keys on a choice",
          act: async () => {
            await page.getByRole("combobox", { name: "Learn Bass drum distortion" }).focus();
            await page.keyboard.press("ArrowDown");
          },
          target: null,
        },
      ];
      for (const c of cases) {
        const pressed = c.pressed ? await page.getByRole("button", { name: c.pressed }).getAttribute("aria-pressed") : null;
        const start = server.calls.length;
        await c.act();
        const sent = await sentSince(start);
        const expected = c.target === null ? [] : (c.twice ? [c.target, c.target] : [c.target]).map((target) => ["learnStart", target]);
        assert.deepEqual(sent, expected, c.what);
        if (c.target) await waitForWaiting(c.target);
        if (c.pressed) assert.equal(await page.getByRole("button", { name: c.pressed }).getAttribute("aria-pressed"), pressed, `${c.what}: not switched`);
      }
      assert.equal(await level.getAttribute("aria-valuenow"), before, "the knob kept its value");
      assert.equal(await page.getByRole("combobox", { name: "Learn Fill every" }).inputValue(), "0");
      assert.equal(await page.getByRole("combobox", { name: "Learn Bass drum distortion" }).inputValue(), "0");
      assert.equal(await page.locator(".modal-backdrop, .pop-sheet:not([hidden])").count(), 0, "nothing opened");

      // What is not learnable works as ever in learn mode.
      const sequencer = page.getByRole("button", { name: "Sequencer on" });
      const on = (await sequencer.getAttribute("aria-pressed")) === "true";
      const start = server.calls.length;
      await sequencer.click();
      await page.getByRole("button", { name: "Show the fill bar" }).click();
      assert.equal(await sequencer.getAttribute("aria-pressed"), String(!on));
      assert.equal(await page.getByRole("button", { name: "Show the fill bar" }).getAttribute("aria-pressed"), "true");
      assert.deepEqual(await sentSince(start), [["seqEnabled", !on]]);
    });

    test("a control moved on the MIDI device ends the wait and labels the control; a refusal says so", async () => {
      await enterLearnMode();
      const tune = page.getByRole("slider", { name: "Learn Bass drum tune" });
      await pick(tune, "bd_tune");
      // Another control picked takes the first one's place.
      const pad = page.getByRole("button", { name: "Learn Snare drum pad" });
      await pick(pad, "pad_sd");
      await waitForWaiting("pad_sd");
      assert.equal(learn.state().armed, "pad_sd");

      assert.equal(learn.move({ channel: 2, input: "note", number: 38 }), true);
      await waitForWaiting();
      assert.equal(await labelOf(pad), "N 38 ch 2");
      await message().getByText("Snare drum pad: Ch 2 · Note 38").waitFor();

      // A pattern button learns like the rest, and keeps its learn name and
      // label as the ticks tell which pattern plays.
      const pattern = page.getByRole("button", { name: "Learn Pattern 5" });
      await pick(pattern, "pattern_5");
      learn.move({ channel: 2, input: "note", number: 36 });
      await message().getByText("Pattern 5: Ch 2 · Note 36").waitFor();
      assert.equal(await labelOf(pattern), "N 36 ch 2");
      server.emitAll("tick", { pattern: 4, queued: -1 });
      await page.locator('.bank-row [data-learn="pattern_5"].playing').waitFor();
      assert.equal(await pattern.getAttribute("aria-pressed"), "false");
      assert.equal(await labelOf(pattern), "N 36 ch 2");

      await pick(tune, "bd_tune");
      learn.move({ number: 74 });
      await page.waitForFunction(() => document.querySelector('[data-learn="bd_tune"]').dataset.learnSrc !== undefined);
      assert.equal(await labelOf(tune), "CC 74");
      assert.deepEqual(await waitingTargets(), []);
      assert.equal(await labelOf(page.getByRole("slider", { name: "Learn Bass drum level" })), "CC 7", "the other mappings keep their labels");

      // A tick that repeats the program's learn state, and one that cannot
      // be read, change nothing on the page, not even the open sheet.
      await midiButton().click();
      await page.locator(".learn-row").first().waitFor();
      await page.evaluate(() => {
        window.learnChanges = 0;
        const count = (records) => (window.learnChanges += records.length);
        new MutationObserver(count).observe(document.querySelector(".korvo"), { subtree: true, attributes: true, attributeFilter: ["data-learn-src", "class", "aria-label"] });
        new MutationObserver(count).observe(document.querySelector(".learn-sheet"), { subtree: true, childList: true, characterData: true });
      });
      server.emitAll("tick", { learn: { armed: 3, mappings: "none" } });
      server.emitAll("tick", { learn: learn.state() });
      server.emitAll("tick", { bpm: 121 });
      await page.waitForFunction(() => document.querySelector("[role=spinbutton][aria-label$=Tempo]").getAttribute("aria-valuetext") === "121.0");
      assert.equal(await page.evaluate(() => window.learnChanges), 0);
      assert.equal(await labelOf(tune), "CC 74");
      await page.keyboard.press("Escape");
      assert.equal(await midiButton().getAttribute("aria-expanded"), "false");

      // The labels show in learn mode only.
      await page.keyboard.press("Escape");
      await page.locator(".korvo:not(.learning)").waitFor();
      assert.equal(await labelOf(page.getByRole("slider", { name: "Bass drum tune", exact: true })), "");
      assert.equal(await labelOf(page.getByRole("button", { name: "Pattern 5, playing, empty", exact: true })), "");

      // A target the program doesn't know stops the wait and says so.
      server.handlers.learnStart = (args) => (args[0] === "bd_decay" ? false : learn.handlers.learnStart(args));
      await enterLearnMode();
      await page.getByRole("slider", { name: "Learn Bass drum decay" }).click();
      await message().getByText("Bass drum decay can't be learned").waitFor();
      await waitForWaiting();

      // An answer still on its way when another control is picked does not
      // clear the later one's wait.
      let answer;
      server.handlers.learnStart = (args) => (args[0] === "sd_tune" ? new Promise((resolve) => (answer = resolve)) : learn.handlers.learnStart(args));
      await page.getByRole("slider", { name: "Learn Snare drum tune" }).click();
      await server.waitForCall((call) => call.name === "learnStart" && call.args[0] === "sd_tune");
      await page.getByRole("slider", { name: "Learn Snare drum level" }).click();
      await server.waitForCall((call) => call.name === "learnStart" && call.args[0] === "sd_level");
      answer(false);
      await settled();
      await waitForWaiting("sd_level");
      assert.equal(await page.locator(".learn-wait").count(), 1);
    });

    test("tap tempo and the other learnable controls work as before outside learn mode", async () => {
      const start = server.calls.length;
      await page.getByRole("button", { name: "Tap tempo" }).click();
      await page.getByRole("button", { name: "Tap tempo" }).click();
      await page.getByRole("button", { name: "Play Snare drum" }).click();
      await page.getByRole("button", { name: "Mute Snare drum" }).click();
      assert.deepEqual(await sentSince(start), [["tapTempo"], ["tapTempo"], ["audition", 1], ["seqMutes", 2]]);
      assert.equal(learn.taps, 2);
    });
  });

  describe("the mappings sheet", () => {
    const MAPPINGS = [
      { target: "bd_tune", channel: 1, input: "cc", number: 74 },
      { target: "sd_decay", channel: 3, input: "rel64", number: 7 },
      { target: "pad_bd", channel: 10, input: "note", number: 36 },
      { target: "kit_next", channel: 1, input: "note", number: 40 },
    ];
    beforeEach(() => open({ mappings: MAPPINGS }));
    afterEach(close);

    const rows = () => page.locator(".learn-row");
    const rowTexts = () => rows().evaluateAll((list) => list.map((row) => [row.querySelector(".learn-name").textContent, row.querySelector(".learn-source").textContent, row.querySelector("select").value]));
    const offered = (name) =>
      page.getByRole("combobox", { name: `Input of ${name}` }).evaluate((select) => [...select.options].filter((o) => !o.disabled).map((o) => o.textContent));

    test("lists each mapping with the inputs that fit it; an input chosen, a row removed, all cleared and the default saved go to the program", async () => {
      await midiButton().click();
      assert.deepEqual(await rowTexts(), [
        ["Bass drum tune", "Ch 1 · CC 74", "cc"],
        ["Snare drum decay", "Ch 3 · CC 7", "rel64"],
        ["Bass drum pad", "Ch 10 · Note 36", "note"],
        ["Next kit", "Ch 1 · Note 40", "note"],
      ]);
      assert.deepEqual(await offered("Bass drum tune"), ["Absolute", "Relative (1/127)", "Relative (65/63)"], "no 14 bits above controller 31");
      assert.deepEqual(await offered("Snare drum decay"), ["Absolute", "14-bit", "Relative (1/127)", "Relative (65/63)"]);
      assert.deepEqual(await offered("Bass drum pad"), ["Note"]);

      let start = server.calls.length;
      await page.getByRole("combobox", { name: "Input of Snare drum decay" }).selectOption({ label: "14-bit" });
      await page.getByRole("combobox", { name: "Input of Bass drum tune" }).selectOption({ label: "Relative (1/127)" });
      assert.deepEqual(await sentSince(start), [
        ["learnInput", 1, "cc14"],
        ["learnInput", 0, "rel2"],
      ]);
      assert.deepEqual(learn.state().mappings.map((m) => m.input), ["rel2", "cc14", "note", "note"]);
      assert.deepEqual((await rowTexts()).map((row) => row[2]), ["rel2", "cc14", "note", "note"]);

      // The program refuses: the choice goes back.
      server.handlers.learnInput = () => false;
      await page.getByRole("combobox", { name: "Input of Bass drum tune" }).selectOption({ label: "Absolute" });
      await message().getByText("Bass drum tune can't read its MIDI as absolute").waitFor();
      assert.equal(await page.getByRole("combobox", { name: "Input of Bass drum tune" }).inputValue(), "rel2");
      server.handlers.learnInput = learn.handlers.learnInput;

      start = server.calls.length;
      await page.getByRole("button", { name: "Remove Snare drum decay" }).click();
      await page.waitForFunction(() => document.querySelectorAll(".learn-row").length === 3);
      assert.deepEqual(await sentSince(start), [["learnRemove", 1]]);
      assert.deepEqual((await rowTexts()).map((row) => row[0]), ["Bass drum tune", "Bass drum pad", "Next kit"]);
      assert.deepEqual(learn.state().mappings.map((m) => m.target), ["bd_tune", "pad_bd", "kit_next"]);

      // Mappings are no pattern edit: undo neither brings one back nor asks the program.
      start = server.calls.length;
      await page.keyboard.press("Control+z");
      assert.deepEqual((await sentSince(start)).filter(([name]) => name.startsWith("learn")), []);
      assert.equal(await rows().count(), 3);
      assert.equal(await page.getByRole("button", { name: "Undo pattern edit" }).isDisabled(), true);

      // A mapping learned meanwhile shows in the open sheet.
      learn.handlers.learnStart(["fill"]);
      learn.move({ channel: 16, number: 20 });
      await page.waitForFunction(() => document.querySelectorAll(".learn-row").length === 4);
      assert.deepEqual((await rowTexts())[3], ["Fill", "Ch 16 · CC 20", "cc"]);

      start = server.calls.length;
      await page.getByRole("menuitem", { name: "Save as default for new sessions" }).click();
      await message().getByText("Saved as the mapping for new sessions").waitFor();
      assert.deepEqual(await sentSince(start), [["learnSaveDefault"]]);

      // Clearing asks first; cancelled, nothing goes.
      start = server.calls.length;
      await page.getByRole("menuitem", { name: "Clear all mappings" }).click();
      await page.getByRole("dialog", { name: "Clear MIDI mappings" }).getByRole("button", { name: "Cancel" }).click();
      assert.deepEqual(await sentSince(start), []);
      start = server.calls.length;
      await midiButton().click();
      await page.getByRole("menuitem", { name: "Clear all mappings" }).click();
      await page.getByRole("dialog", { name: "Clear MIDI mappings" }).getByRole("button", { name: "Clear all" }).click();
      await midiButton().click();
      await page.locator(".learn-sheet").getByText("None learned yet").waitFor();
      assert.deepEqual(await sentSince(start), [["learnClear"]]);
      assert.deepEqual(learn.state().mappings, []);
      assert.equal(await page.getByRole("menuitem", { name: "Clear all mappings" }).isDisabled(), true);
    });

    test("a page opened while the program waits for a control shows learn mode with that control waiting", async () => {
      learn.handlers.learnStart(["sd_snappy"]);
      await page.reload();
      await page.locator(".korvo.ready.learning").waitFor();
      await waitForWaiting("sd_snappy");
      await message().getByText("Move a MIDI control").waitFor();
      const start = server.calls.length;
      await page.keyboard.press("Escape");
      assert.deepEqual(await sentSince(start), [["learnStart", ""]]);
      assert.equal(learn.state().armed, "");
    });

    test("a mapping for new sessions that could not be used is said on the display and in the sheet", async () => {
      await close();
      const problem = "not a mapping file in /home/someone/.config/MIDI Learn.xml: not used";
      await open({ mappings: MAPPINGS, problem });
      await message().getByText(problem).waitFor();
      await midiButton().click();
      await page.locator(".learn-sheet").getByRole("alert").getByText(problem).waitFor();
      assert.equal(await rows().count(), 4, "the mappings still listed");
      // Said once: the ticks that carry it again say nothing new.
      await page.evaluate(() => (document.querySelector("#message").textContent = ""));
      learn.handlers.learnStart(["play"]);
      server.emitAll("tick", { bpm: 99 });
      await page.waitForFunction(() => document.querySelector("[role=spinbutton][aria-label$=Tempo]").getAttribute("aria-valuetext") === "99.0");
      assert.equal(await message().textContent(), "");
    });

    test("a removal the program refuses keeps the row and says so; a call without an answer leaves the sheet usable", async () => {
      server.handlers.learnRemove = () => false;
      await midiButton().click();
      await page.getByRole("button", { name: "Remove Bass drum pad" }).click();
      await message().getByText("Couldn't remove Bass drum pad").waitFor();
      assert.equal(await rows().count(), 4);

      server.handlers.learnSaveDefault = () => NO_ANSWER;
      await page.getByRole("menuitem", { name: "Save as default for new sessions" }).click();
      server.handlers.learnRemove = learn.handlers.learnRemove;
      await page.getByRole("button", { name: "Remove Next kit" }).click();
      await page.waitForFunction(() => document.querySelectorAll(".learn-row").length === 3);
    });
  });

  describe("in every interface and skin", () => {
    afterEach(close);

    const INTERFACES = ["full", "quadraverb", "kamon", "hanko", "radar"];
    const SKINS = ["trinitron", "section9"];
    const SIZES = [
      { width: 1152, height: 720 },
      { width: 576, height: 360 },
    ];
    const MAPPINGS = [
      { target: "bd_tune", channel: 1, input: "cc", number: 74 },
      { target: "bd_level", channel: 12, input: "cc14", number: 7 },
      { target: "volume", channel: 1, input: "cc", number: 7 },
      { target: "pad_sd", channel: 10, input: "note", number: 38 },
      { target: "play", channel: 1, input: "note", number: 36 },
      { target: "kit_next", channel: 1, input: "cc", number: 117 },
      { target: "mute_bd", channel: 1, input: "note", number: 48 },
      { target: "fill", channel: 1, input: "note", number: 50 },
      { target: "pattern_2", channel: 2, input: "note", number: 36 },
    ];

    // The longest the sheet gets: a problem with the saved mapping over the list.
    const PROBLEM = "not a mapping file in /home/someone/.config/Halden Works/Korvo/MIDI Learn.xml: not used";

    test("learn mode moves nothing, every control it offers is one the program can learn, and the sheet fits the window", async () => {
      for (const skin of SKINS)
        for (const iface of INTERFACES)
          for (const size of SIZES) {
            const what = `${iface} in ${skin} at ${size.width}x${size.height}`;
            const shot = `learn-${iface}-${skin}-${size.width}x${size.height}`;
            await open({ mappings: MAPPINGS, problem: PROBLEM, ui: { iface, skin, radar: true }, size });
            await page.locator(`.korvo[data-iface="${iface}"][data-skin="${skin}"]`).waitFor();
            const parts = (await page.locator(".area-switch [data-area]:visible").all()).length ? page.locator(".area-switch [data-area]:visible") : null;
            const views = parts ? await parts.all() : [null];
            const before = [];
            for (const view of views) {
              await view?.click();
              before.push(await controlBoxes(page));
            }
            await enterLearnMode();
            for (const [i, view] of views.entries()) {
              await view?.click();
              const name = `${shot}${view ? `-${await view.getAttribute("data-area")}` : ""}`;
              const file = await saveScreenshot(page, `${name}.png`);
              const boxes = await controlBoxes(page);
              assert.deepEqual(layoutFaults(boxes), [], `${what} (${file})`);
              assert.deepEqual(
                boxes.boxes.map(({ left, top, right, bottom }) => [left, top, right, bottom]),
                before[i].boxes.map(({ left, top, right, bottom }) => [left, top, right, bottom]),
                `${what}: nothing moved (${file})`,
              );
              const offered = await page.evaluate(() =>
                [...document.querySelectorAll(".korvo [data-learn]")].filter((el) => el.getBoundingClientRect().width > 0).map((el) => el.dataset.learn),
              );
              assert.ok(offered.length > 0, what);
              assert.deepEqual(
                offered.filter((target) => !learn.knows(target)),
                [],
                `${what}: targets the program doesn't know`,
              );
            }
            if (iface === "radar") {
              // The lane's switches stand for the selected lane.
              const mute = page.locator(".radar-lane .mute");
              assert.equal(await mute.getAttribute("data-learn"), "mute_bd");
              assert.equal(await labelOf(mute), "N 48");
              await page.getByRole("button", { name: "Next lane" }).click();
              await page.getByRole("button", { name: "Learn Mute Snare drum" }).waitFor();
              assert.equal(await mute.getAttribute("data-learn"), "mute_sd");
              assert.equal(await labelOf(mute), "");
            }
            // The pattern buttons, in the bank's row or in its sheet; Escape
            // there closes the sheet and stays in learn mode.
            const inRow = await page.locator(".bank-row .bank-pad").first().isVisible();
            if (!inRow) await page.getByRole("button", { name: /^Patterns and song/ }).click();
            const pattern = page.getByRole("button", { name: "Learn Pattern 2", exact: true });
            assert.equal(await labelOf(pattern), "N 36 ch 2", what);
            await pick(pattern, "pattern_2");
            await page.locator('.learn-wait[data-learn="pattern_2"]:visible').waitFor();
            await saveScreenshot(page, `${shot}-patterns.png`);
            if (!inRow) {
              await page.keyboard.press("Escape");
              await page.locator(".bank-sheet").waitFor({ state: "hidden" });
              assert.equal(await learning(), true, `${what}: Escape closed the sheet only`);
            }
            await pick(page.getByRole("button", { name: "Learn Play" }), "play");
            await midiButton().click();
            const sheet = await page.locator(".learn-sheet").boundingBox();
            const file = await saveScreenshot(page, `${shot}-sheet.png`);
            assert.ok(sheet.x >= 0 && sheet.y >= 0 && sheet.x + sheet.width <= size.width + 0.5 && sheet.y + sheet.height <= size.height + 0.5, `${what}: the sheet fits (${file})`);
            await close();
          }
    });
  });
});
