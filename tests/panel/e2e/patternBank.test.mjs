// The pattern bank and the song in the built panel, in Debian's Chromium,
// against the fake panel server with the program's bank rules (fakeBank):
// choosing patterns and the marks of the one playing and the one waiting
// as the ticks tell them, the bank's tools and the song editor with the
// calls they make and their undo and redo, an undo of a lane edit made on
// another pattern, what a refusal leaves on the page, a change made through
// the program followed with the pattern answer alone (or, from an older
// program, the whole state), and the bank in every interface and skin.

import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { after, afterEach, before, describe, test } from "node:test";
import { fakeBank, startFakeNative } from "./fakeNative.mjs";
import { CHROMIUM, buildPanel, controlBoxes, launchBrowser, layoutFaults, step } from "./panelPage.mjs";

const DEADLINE_MS = 60_000;

// The calls of the bank, the song and the lanes; the rest are the page's own.
const WATCHED = new Set(["patternSelect", "patternGet", "patternPut", "patternClear", "patternRename", "patternSwitch", "patternNotes", "songSet", "songMode", "songLoop", "seqSteps"]);

// Pattern 1 has a kick on step 1; pattern 3 is "Verse", a kick on steps 1
// and 9 and a snare on 5 and 13; the others are empty.
const STEPS = { 0: { 0: 0x1 }, 2: { 0: 0x0101, 1: 0x1010 } };
const NAMES = { 2: "Verse" };

describe("the pattern bank on the page", { skip: !existsSync(CHROMIUM) && `no browser at ${CHROMIUM}` }, () => {
  let html;
  let browser;
  let server;
  let bank;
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

  afterEach(close);

  // A fake program with a bank, and a page on it.
  async function open({ ui = { iface: "full", skin: "trinitron" }, size = { width: 1152, height: 720 }, ...options } = {}) {
    bank = fakeBank({ names: NAMES, steps: STEPS, ...options });
    server = await startFakeNative({
      page: html,
      handlers: { getState: () => ({ kits: { name: "Studio", src: "factory", edited: false, factory: [], mine: [] }, ui, params: [], ...bank.state() }), ...bank.handlers },
    });
    bank.attach(server);
    context = await browser.newContext({ viewport: size });
    context.setDefaultTimeout(DEADLINE_MS);
    page = await context.newPage();
    problems = [];
    page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
    await page.goto(server.url);
    await page.locator(`.korvo.ready[data-iface="${ui.iface}"]`).waitFor();
  }

  async function close() {
    await context?.close();
    await server?.close();
    context = server = null;
    if (problems) assert.deepEqual(problems, []);
    problems = null;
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

  // The bank's and the lanes' calls the page made since `start`.
  async function sentSince(start) {
    const end = await settled();
    return server.calls
      .slice(start, end)
      .filter((call) => WATCHED.has(call.name))
      .map((call) => [call.name, ...call.args]);
  }

  // Runs `act`; resolves with the calls it made once the last of them,
  // named `last`, has been answered and the page has drawn the outcome.
  async function callsOf(act, last) {
    const start = server.calls.length;
    await act();
    await server.waitForCall((call, index) => index >= start && call.name === last);
    return sentSince(start);
  }

  const pad = (n) => page.locator(`.bank-row .bank-pad[data-pattern="${n - 1}"]`);
  const labelOf = (n) => pad(n).getAttribute("aria-label");
  const waitForLabel = (n, label) => page.waitForFunction(([p, l]) => document.querySelector(`.bank-row .bank-pad[data-pattern="${p}"]`)?.getAttribute("aria-label") === l, [n - 1, label]);
  const pressedPads = () => page.locator(".bank-row .bank-pad[aria-pressed=true]").evaluateAll((pads) => pads.map((p) => Number(p.dataset.pattern) + 1));
  const waitForPressed = (n) => page.locator(`.bank-row .bank-pad[data-pattern="${n - 1}"][aria-pressed=true]`).waitFor();
  const isOn = (locator) => locator.getAttribute("aria-pressed").then((v) => v === "true");
  const message = () => page.locator("#message");
  const undoButton = () => page.getByRole("button", { name: "Undo pattern edit" });
  const tool = async (name) => {
    await page.getByRole("button", { name: "Pattern tools" }).click();
    await page.getByRole("menuitem", { name, exact: true }).click();
  };
  const contentOf = (n) => bank.handlers.patternGet([n - 1]).data;
  const stored = (n) => bank.pattern(n - 1);
  // The song's entries as its editor shows them.
  const songRows = () =>
    page.locator(".song-row").evaluateAll((rows) =>
      rows.map((row) => {
        const [pattern, repeats] = row.querySelectorAll("select");
        return [pattern.selectedIndex, repeats.selectedIndex + 1];
      }),
    );
  const queuedPads = () => page.locator(".bank-pad.queued").evaluateAll((pads) => pads.map((p) => Number(p.dataset.pattern) + 1));
  const undo = () => page.keyboard.press("Control+z");
  const redo = () => page.keyboard.press("Control+Shift+z");

  test("a pattern chosen is shown and, stopped, plays at once; playing, it waits for the loop's end with a blinking lamp, then takes over", async () => {
    await open();
    assert.deepEqual(await Promise.all([1, 2, 3].map(labelOf)), ["Pattern 1, playing", "Pattern 2, empty", "Pattern 3, Verse"]);
    assert.deepEqual(await pressedPads(), [1]);

    assert.deepEqual(await callsOf(() => pad(3).click(), "patternSelect"), [["patternSelect", 2]]);
    await waitForLabel(3, "Pattern 3, Verse, playing");
    await step(page, "Snare drum", 5).and(page.locator("[aria-pressed=true]")).waitFor();
    assert.deepEqual(await pressedPads(), [3]);
    assert.equal(await labelOf(1), "Pattern 1", "no longer playing");

    bank.setPlaying(true);
    await pad(1).click();
    await waitForLabel(1, "Pattern 1, queued");
    assert.equal(await labelOf(3), "Pattern 3, Verse, playing", "plays on until its loop ends");
    assert.equal(await pad(1).locator(".bank-lamp").evaluate((lamp) => getComputedStyle(lamp).animationName), "korvo-bank-blink");
    await waitForPressed(1);
    await step(page, "Snare drum", 5).and(page.locator("[aria-pressed=false]")).waitFor();

    bank.loopEnd();
    await waitForLabel(1, "Pattern 1, playing");
    assert.deepEqual(await queuedPads(), []);
    assert.equal(await labelOf(3), "Pattern 3, Verse");

    // The keys: arrows move along the bank, Enter chooses.
    await pad(1).focus();
    await page.keyboard.press("ArrowLeft");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.pattern), "15", "round to the last");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    assert.deepEqual(await callsOf(() => page.keyboard.press("Enter"), "patternSelect"), [["patternSelect", 1]]);
    await waitForPressed(2);
    assert.equal(await undoButton().isDisabled(), true, "choosing a pattern is no edit");
  });

  test("copy and paste, clear and rename go to the program; undo and redo take each back and again", async () => {
    await open();
    const pattern1 = contentOf(1);
    const pattern3 = contentOf(3);
    const empty = contentOf(5);
    await tool("Copy pattern 1");
    await message().getByText("Copied pattern 1").waitFor();
    await pad(5).click();
    await waitForPressed(5);
    const dialog = () => page.getByRole("dialog");
    const cases = [
      {
        what: "a paste",
        act: () => tool("Paste pattern 1 into pattern 5"),
        calls: [
          ["patternGet", 4],
          ["patternPut", 4, pattern1],
        ],
        undone: [["patternPut", 4, empty]],
        redone: [["patternPut", 4, pattern1]],
        done: async () => {
          assert.deepEqual(stored(5).lanes, stored(1).lanes);
          await step(page, "Bass drum", 1).and(page.locator("[aria-pressed=true]")).waitFor();
        },
        back: async () => {
          assert.deepEqual(stored(5).lanes.lo, Array(16).fill(0));
          await step(page, "Bass drum", 1).and(page.locator("[aria-pressed=false]")).waitFor();
        },
      },
      {
        what: "a clear, asked first, from the keys",
        act: async () => {
          await pad(3).focus();
          await page.keyboard.press("Delete");
          await dialog().getByRole("button", { name: "Clear", exact: true }).click();
        },
        calls: [
          ["patternGet", 2],
          ["patternClear", 2],
        ],
        undone: [["patternPut", 2, pattern3]],
        redone: [["patternClear", 2]],
        done: async () => {
          assert.deepEqual(stored(3), { name: "Verse", lanes: stored(2).lanes }, "empty, its name kept");
          await waitForLabel(3, "Pattern 3, Verse, empty");
        },
        back: () => waitForLabel(3, "Pattern 3, Verse"),
      },
      {
        what: "a rename",
        act: async () => {
          await tool("Rename pattern 5");
          await dialog().getByRole("textbox", { name: "Name" }).fill("  Breakdown ");
          await dialog().getByRole("button", { name: "Rename" }).click();
        },
        calls: [["patternRename", 4, "Breakdown"]],
        undone: [["patternRename", 4, ""]],
        redone: [["patternRename", 4, "Breakdown"]],
        done: async () => {
          await waitForLabel(5, "Pattern 5, Breakdown, playing");
          assert.equal(await pad(5).locator(".bank-name").textContent(), "Breakdown");
        },
        back: () => waitForLabel(5, "Pattern 5, playing"),
      },
    ];
    for (const c of cases) {
      const last = c.calls.at(-1)[0];
      assert.deepEqual(await callsOf(c.act, last), c.calls, c.what);
      await c.done();
      assert.deepEqual(await callsOf(undo, c.undone.at(-1)[0]), c.undone, `${c.what} undone`);
      await c.back();
      assert.deepEqual(await callsOf(redo, c.redone.at(-1)[0]), c.redone, `${c.what} redone`);
      await c.done();
    }
    // The rename dialog takes no more than the program does.
    await tool("Rename pattern 5");
    assert.equal(await dialog().getByRole("textbox", { name: "Name" }).getAttribute("maxlength"), "24");
    await page.keyboard.press("Escape");
    assert.deepEqual(await sentSince(server.calls.length), []);
  });

  test("an undo of a lane edit made on another pattern brings that pattern into the editor, then takes the edit back there", async () => {
    await open();
    assert.deepEqual(await callsOf(() => step(page, "Bass drum", 2).click(), "seqSteps"), [["seqSteps", 0, 3, 0, 16, 3, 0, 0, "6e".repeat(64), 0, 0, "6e".repeat(16), 2, 0, 0, 0]]);
    await pad(2).click();
    await waitForPressed(2);
    await step(page, "Bass drum", 2).and(page.locator("[aria-pressed=false]")).waitFor();

    const undone = await callsOf(undo, "seqSteps");
    assert.deepEqual(undone.map(([name, ...args]) => [name, ...args.slice(0, 2)]), [
      ["patternSelect", 0],
      ["seqSteps", 0, 1],
    ]);
    assert.equal(stored(1).lanes.lo[0], 1, "pattern 1's kick as it was");
    assert.equal(stored(2).lanes.lo[0], 0, "pattern 2 untouched");
    await waitForPressed(1);
    await message().getByText("Undid an edit of pattern 1").waitFor();

    const redone = await callsOf(redo, "seqSteps");
    assert.deepEqual(redone.map(([name, ...args]) => [name, ...args.slice(0, 2)]), [["seqSteps", 0, 3]], "already on pattern 1");
    await step(page, "Bass drum", 2).and(page.locator("[aria-pressed=true]")).waitFor();
  });

  test("the song editor sends the whole list for each edit, switches song mode and loop, marks the entry playing, and undo takes its edits back", async () => {
    await open();
    const songButton = page.locator(".bank-row .song-button-main");
    await songButton.click();
    const entry = (n, what) => page.getByRole("combobox", { name: `Entry ${n} ${what}` });
    const press = (name) => () => page.getByRole("button", { name, exact: true }).click();
    const cases = [
      [press("Add pattern 1"), [[0, 1]]],
      [press("Add pattern 1"), [[0, 1], [0, 1]]],
      [() => entry(2, "pattern").selectOption({ label: "3 Verse" }), [[0, 1], [2, 1]]],
      [() => entry(2, "repeats").selectOption({ label: "×4" }), [[0, 1], [2, 4]]],
      [press("Move entry 2 up"), [[2, 4], [0, 1]]],
      [press("Move entry 1 down"), [[0, 1], [2, 4]]],
      [press("Add pattern 1"), [[0, 1], [2, 4], [0, 1]]],
      [press("Remove entry 1"), [[2, 4], [0, 1]]],
    ];
    for (const [act, entries] of cases) {
      assert.deepEqual(await callsOf(act, "songSet"), [["songSet", entries]]);
      assert.deepEqual(bank.song.entries, entries);
      assert.deepEqual(await songRows(), entries);
    }
    assert.equal(await page.getByRole("button", { name: "Move entry 1 up" }).isDisabled(), true);
    assert.equal(await page.getByRole("button", { name: "Move entry 2 down" }).isDisabled(), true);

    const mode = page.getByRole("button", { name: "Song mode" });
    const loop = page.getByRole("button", { name: "Loop the song" });
    assert.deepEqual([await isOn(mode), await isOn(loop)], [false, true]);
    assert.deepEqual(await callsOf(() => mode.click(), "songMode"), [["songMode", true]]);
    assert.deepEqual(await callsOf(() => loop.click(), "songLoop"), [["songLoop", false]]);
    assert.deepEqual([await isOn(mode), await isOn(loop)], [true, false]);
    assert.deepEqual([bank.song.on, bank.song.loop], [true, false]);

    // The entry playing, as the ticks tell it.
    const rows = page.locator(".song-row");
    for (const playing of [1, 0, -1]) {
      bank.playEntry(playing);
      await page.waitForFunction((at) => [...document.querySelectorAll(".song-row")].map((row) => row.classList.contains("playing")).indexOf(true) === at, playing);
      assert.deepEqual(await rows.evaluateAll((list) => list.map((row) => row.getAttribute("aria-current"))), [0, 1].map((i) => String(i === playing)));
    }
    bank.playEntry(1);
    await page.waitForFunction(() => document.querySelector(".song-button-main").getAttribute("aria-label") === "Song, on, entry 2 of 2");
    assert.equal(await songButton.locator(".song-at").textContent(), "2/2");

    // Undo, from the last edit back.
    await page.keyboard.press("Escape");
    const undone = [
      [["songLoop", true]],
      [["songMode", false]],
      [["songSet", [[0, 1], [2, 4], [0, 1]]]],
      [["songSet", [[0, 1], [2, 4]]]],
    ];
    for (const calls of undone) assert.deepEqual(await callsOf(undo, calls[0][0]), calls);
    assert.deepEqual(bank.song, { on: false, loop: true, entries: [[0, 1], [2, 4]] });
    await page.waitForFunction(() => document.querySelector(".song-button-main").getAttribute("aria-label") === "Song");
  });

  test("the song takes 64 entries at most", async () => {
    await open({ entries: Array.from({ length: 63 }, (_, i) => [i % 16, 1]) });
    await page.locator(".bank-row .song-button-main").click();
    const add = page.getByRole("button", { name: "Add pattern 1" });
    assert.deepEqual((await callsOf(() => add.click(), "songSet"))[0][1].length, 64);
    await page.locator(".song-count").getByText("64 of 64").waitFor();
    assert.equal(await add.isDisabled(), true);
  });

  test("when patterns change and which MIDI notes choose them: a call each, undone in turn", async () => {
    await open();
    await page.getByRole("button", { name: "Pattern tools" }).click();
    const atOnce = page.getByRole("button", { name: "Change patterns at once" });
    const notes = page.getByRole("combobox", { name: "MIDI notes that choose patterns" });
    assert.deepEqual(await callsOf(() => atOnce.click(), "patternSwitch"), [["patternSwitch", "now"]]);
    assert.equal(await isOn(atOnce), true);
    assert.deepEqual(await callsOf(() => notes.selectOption({ label: "C-1 – D#0" }), "patternNotes"), [["patternNotes", 0]]);
    assert.deepEqual(await callsOf(() => notes.selectOption({ label: "C3 – D#4" }), "patternNotes"), [["patternNotes", 4]]);
    assert.deepEqual([bank.bank.atOnce, bank.bank.notes], [true, 4]);

    // Chosen at once, a pattern plays at once while playing.
    bank.setPlaying(true);
    await page.keyboard.press("Escape");
    await pad(2).click();
    await waitForLabel(2, "Pattern 2, playing, empty");

    for (const calls of [[["patternNotes", 0]], [["patternNotes", -1]], [["patternSwitch", "end"]]]) assert.deepEqual(await callsOf(undo, calls[0][0]), calls);
    await page.getByRole("button", { name: "Pattern tools" }).click();
    assert.equal(await notes.inputValue(), "0", "Off");
    assert.equal(await isOn(page.getByRole("button", { name: "Change patterns at the end of the loop" })), true);
  });

  test("what the program refuses leaves the page as the program has it, says so, and stays out of the undo history", async () => {
    await open();
    const cases = [
      {
        what: "a pattern chosen",
        refuse: "patternSelect",
        act: () => pad(4).click(),
        said: "Couldn't change to pattern 4",
        same: async () => assert.deepEqual(await pressedPads(), [1]),
      },
      {
        what: "a rename",
        refuse: "patternRename",
        act: async () => {
          await tool("Rename pattern 1");
          await page.getByRole("textbox", { name: "Name" }).fill("Intro");
          await page.keyboard.press("Enter");
        },
        said: "Couldn't rename pattern 1",
        same: async () => assert.equal(await labelOf(1), "Pattern 1, playing"),
      },
      {
        what: "a paste",
        refuse: "patternPut",
        act: async () => {
          await tool("Copy pattern 1");
          await tool("Paste pattern 1 into pattern 1");
        },
        said: "Couldn't paste pattern 1 into pattern 1",
        same: async () => assert.deepEqual(stored(1).lanes.lo[0], 1),
      },
      {
        what: "a song entry",
        refuse: "songSet",
        act: async () => {
          await page.locator(".bank-row .song-button-main").click();
          await page.getByRole("button", { name: "Add pattern 1" }).click();
        },
        said: "Couldn't change the song",
        same: async () => {
          assert.deepEqual(await songRows(), []);
          await page.keyboard.press("Escape");
        },
      },
      {
        what: "song mode",
        refuse: "songMode",
        act: async () => {
          await page.locator(".bank-row .song-button-main").click();
          await page.getByRole("button", { name: "Song mode" }).click();
        },
        said: "Couldn't start song mode",
        same: async () => {
          assert.equal(await isOn(page.getByRole("button", { name: "Song mode" })), false);
          await page.keyboard.press("Escape");
        },
      },
    ];
    for (const c of cases) {
      bank.refuse(c.refuse);
      await callsOf(c.act, c.refuse);
      await message().getByText(c.said).waitFor();
      await c.same();
      assert.equal(await undoButton().isDisabled(), true, c.what);
      bank.accept(c.refuse);
    }

    // An undo refused stays to be tried again.
    await pad(2).focus();
    await page.keyboard.press("F2");
    await page.getByRole("textbox", { name: "Name" }).fill("Fill");
    await page.keyboard.press("Enter");
    await waitForLabel(2, "Pattern 2, Fill, empty");
    bank.refuse("patternRename");
    await callsOf(undo, "patternRename");
    await message().getByText("Couldn't undo: the program refused").waitFor();
    assert.equal(await labelOf(2), "Pattern 2, Fill, empty");
    assert.equal(await undoButton().isDisabled(), false);
    bank.accept("patternRename");
    assert.deepEqual(await callsOf(undo, "patternRename"), [["patternRename", 1, ""]]);
    await waitForLabel(2, "Pattern 2, empty");
  });

  test("a change made through the program, as by another page, is followed with the pattern answer alone; an older program's with the whole state", async () => {
    // Each change, and what shows it on this page.
    const changes = [
      {
        what: "a rename",
        act: () => bank.handlers.patternRename([1, "Chorus"]),
        shown: () => waitForLabel(2, "Pattern 2, Chorus, empty"),
      },
      {
        what: "a put into the pattern on show",
        act: () => bank.handlers.patternPut([0, contentOf(3)]),
        shown: async () => {
          await step(page, "Snare drum", 5).and(page.locator("[aria-pressed=true]")).waitFor();
          assert.equal(await labelOf(1), "Pattern 1, playing");
        },
      },
      {
        what: "a put into another pattern",
        act: () => bank.handlers.patternPut([1, contentOf(3)]),
        shown: () => waitForLabel(2, "Pattern 2, Chorus"),
      },
      {
        what: "song mode",
        act: () => bank.handlers.songMode([true]),
        shown: () => page.locator(".bank-row .song-button-main.on").waitFor(),
      },
    ];
    const programs = [
      { what: "the program", older: false, follows: changes.map(() => "getPattern") },
      { what: "an older program", older: true, follows: ["getPattern", ...changes.map(() => "getState")] },
    ];
    for (const program of programs) {
      await open({ older: program.older });
      const start = server.calls.length;
      for (const change of changes) {
        await change.act();
        await change.shown();
      }
      const end = await settled();
      const follows = server.calls.slice(start, end).filter((call) => call.name === "getPattern" || call.name === "getState");
      assert.deepEqual(follows.map((call) => call.name), program.follows, program.what);
      await close();
    }
  });

  describe("in the other interfaces", () => {
    // Where each interface keeps the bank: its row, or the small button.
    const LOOKS = [
      { iface: "quadraverb", size: { width: 1152, height: 720 }, row: true },
      { iface: "kamon", size: { width: 1152, height: 720 }, row: true },
      { iface: "radar", size: { width: 1152, height: 720 }, row: true },
      { iface: "hanko", size: { width: 1152, height: 720 }, row: false },
      { iface: "full", size: { width: 576, height: 360 }, row: false },
      { iface: "kamon", size: { width: 576, height: 360 }, row: false },
    ];

    test("the row or the small button chooses patterns and shows the one playing, the one waiting and song mode", async () => {
      for (const look of LOOKS) {
        const what = `${look.iface} at ${look.size.width}x${look.size.height}`;
        await open({ ui: { iface: look.iface, skin: "trinitron", radar: true }, size: look.size, playing: true });
        const button = page.locator(".bank-button");
        const choose = async (n) => {
          if (!look.row) {
            await button.click();
            await page.locator(`.bank-grid [data-pattern="${n - 1}"]`).click();
          } else await pad(n).click();
          await server.waitForCall((call) => call.name === "patternSelect" && call.args[0] === n - 1);
        };
        assert.equal(await page.locator(".bank-row").isVisible(), look.row, what);
        assert.equal(await button.isVisible(), !look.row, what);
        await choose(3);
        const shows = (text) => page.waitForFunction((t) => document.querySelector(".bank-button").textContent === t, text);
        if (look.row) await waitForLabel(3, "Pattern 3, Verse, queued");
        else await shows("Pat1›3");
        bank.loopEnd();
        if (look.row) await waitForLabel(3, "Pattern 3, Verse, playing");
        else {
          await shows("Pat3");
          assert.equal(await button.getAttribute("aria-label"), "Patterns and song: pattern 3 playing");
        }
        await bank.handlers.songMode([true]);
        if (look.row) await page.locator(".bank-row .song-button-main.on").waitFor();
        else await page.locator(".bank-button.song-on").waitFor();
        assert.deepEqual(layoutFaults(await controlBoxes(page)), [], what);
        await close();
      }
    });

    test("every interface in both skins: the bank fits beside everything else, and its sheets fit the window", async () => {
      for (const skin of ["trinitron", "section9"])
        for (const iface of ["full", "quadraverb", "kamon", "hanko", "radar"])
          for (const size of [
            { width: 1152, height: 720 },
            { width: 576, height: 360 },
          ]) {
            const what = `${iface} in ${skin} at ${size.width}x${size.height}`;
            await open({ ui: { iface, skin, radar: true }, size, entries: Array.from({ length: 12 }, (_, i) => [i, 2]) });
            assert.deepEqual(layoutFaults(await controlBoxes(page)), [], what);
            const sheets = (await page.locator(".bank-row").isVisible())
              ? [
                  [page.getByRole("button", { name: "Pattern tools" }), ".bank-menu"],
                  [page.locator(".bank-row .song-button-main"), ".song-sheet"],
                ]
              : [
                  [page.locator(".bank-button"), ".bank-sheet"],
                  [page.locator(".bank-sheet .bank-views").getByRole("button", { name: "Song" }), ".bank-sheet"],
                ];
            for (const [opener, sheet] of sheets) {
              await opener.click();
              const box = await page.locator(sheet).boundingBox();
              assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= size.width + 0.5 && box.y + box.height <= size.height + 0.5, `${what}: ${sheet} fits`);
            }
            await close();
          }
    });
  });
});
