// The native functions of the real program, called over its panel socket the
// way the page calls them, and checked through the state object, the status
// ticks and the program's own output.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  defaultSequencer,
  parameter,
  parameterValues,
  skipWithoutProgram,
  startSession,
  waitFor,
} from "./korvoProgram.mjs";

const LANE = 3;
const hex = (byte, count) => byte.repeat(count);

describe("native functions", { skip: skipWithoutProgram }, () => {
  let session;
  let client;
  const state = () => client.call("getState");

  before(async () => {
    session = await startSession();
    client = session.client;
  });
  after(async () => {
    await session?.stop();
  });

  describe("seqLane", () => {
    // Lane 3 before each case: every field away from its default, so that a
    // case shows which fields it changed and which it left alone.
    const prepared = {
      lo: 0x0f0f,
      hi: 0x10,
      length: 24,
      rate: 2,
      alo: 0x0f00,
      ahi: 0x10,
      vel: hex("40", 64),
      fill: 0x00ff,
      facc: 0x000f,
      fvel: hex("50", 16),
    };
    const prepare = () =>
      client.call(
        "seqLane",
        LANE,
        prepared.lo,
        prepared.hi,
        prepared.length,
        prepared.rate,
        prepared.alo,
        prepared.ahi,
        prepared.vel,
        prepared.fill,
        prepared.facc,
        prepared.fvel,
      );
    const lane = (seq) => ({
      lo: seq.lo[LANE],
      hi: seq.hi[LANE],
      length: seq.length[LANE],
      rate: seq.rate[LANE],
      alo: seq.alo[LANE],
      ahi: seq.ahi[LANE],
      vel: seq.vel[LANE],
      fill: seq.fill[LANE],
      facc: seq.facc[LANE],
      fvel: seq.fvel[LANE],
    });

    test("the prepared lane reads back as sent", async () => {
      assert.equal(await prepare(), null);
      assert.deepEqual(lane((await state()).seq), prepared);
    });

    // The fields every call sets: steps, length, rate and (absent: none) accents.
    const sent = (lo, hi, length, rate, alo = 0, ahi = 0) => ({ lo, hi, length, rate, alo, ahi });
    const cases = [
      {
        what: "steps, length and rate alone: accents cleared, velocities and fill kept",
        args: [LANE, 4294967295, 0, 32, 3],
        expect: sent(4294967295, 0, 32, 3),
      },
      { what: "length 0 is one step", args: [LANE, 1, 0, 0, 3], expect: sent(1, 0, 1, 3) },
      { what: "length 100 is 64 steps", args: [LANE, 1, 0, 100, 3], expect: sent(1, 0, 64, 3) },
      { what: "rate 9 is the fastest rate, 5", args: [LANE, 1, 0, 16, 9], expect: sent(1, 0, 16, 5) },
      { what: "a negative rate is the slowest, 0", args: [LANE, 1, 0, 16, -1], expect: sent(1, 0, 16, 0) },
      {
        what: "accents on steps that do not play are dropped",
        args: [LANE, 0xff, 1, 64, 3, 0xf0f0, 3],
        expect: sent(0xff, 1, 64, 3, 0xf0, 1),
      },
      {
        what: "velocities with a zero among them leave the lane's velocities alone",
        args: [LANE, 0xff, 0, 16, 3, 0, 0, hex("20", 10) + "00" + hex("20", 53)],
        expect: sent(0xff, 0, 16, 3),
      },
      {
        what: "velocities above 7f or of the wrong length leave the lane's velocities alone",
        args: [LANE, 0xff, 0, 16, 3, 0, 0, hex("20", 63) + "80"],
        expect: sent(0xff, 0, 16, 3),
      },
      {
        what: "velocities of the wrong length leave the lane's velocities alone",
        args: [LANE, 0xff, 0, 16, 3, 0, 0, hex("20", 63)],
        expect: sent(0xff, 0, 16, 3),
      },
      {
        what: "64 velocities in either letter case are stored",
        args: [LANE, 0xff, 0, 16, 3, 0, 0, "7F" + hex("01", 62) + "3a"],
        expect: { ...sent(0xff, 0, 16, 3), vel: "7f" + hex("01", 62) + "3a" },
      },
      {
        what: "fill steps and fill accents, fill accents only where the fill plays",
        args: [LANE, 0xff, 0, 16, 3, 0, 0, hex("20", 64), 0x1_8001, 0xffff],
        expect: { ...sent(0xff, 0, 16, 3), vel: hex("20", 64), fill: 0x8001, facc: 0x8001 },
      },
      {
        what: "a fill velocity of ff is stored as 127",
        args: [LANE, 0xff, 0, 16, 3, 0, 0, hex("20", 64), 0x0f, 0, "ff" + hex("30", 15)],
        expect: { ...sent(0xff, 0, 16, 3), vel: hex("20", 64), fill: 0x0f, facc: 0, fvel: "7f" + hex("30", 15) },
      },
    ];
    for (const c of cases) {
      test(c.what, async () => {
        await prepare();
        const before = (await state()).seq;
        assert.equal(await client.call("seqLane", ...c.args), null);
        const after = (await state()).seq;
        assert.deepEqual(lane(after), { ...prepared, ...c.expect });
        // Only this lane changed.
        for (const key of ["lo", "hi", "length", "rate", "alo", "ahi", "vel", "fill", "facc", "fvel"])
          for (let other = 0; other < 16; ++other)
            if (other !== LANE) assert.deepEqual(after[key][other], before[key][other], `${key}[${other}]`);
      });
    }

    test("a lane number outside 0..15 edits the nearest lane", async () => {
      await client.call("seqLane", -2, 0x11, 0, 16, 3);
      await client.call("seqLane", 40, 0x22, 0, 16, 3);
      const seq = (await state()).seq;
      assert.equal(seq.lo[0], 0x11);
      assert.equal(seq.lo[15], 0x22);
    });

    test("too few arguments change nothing", async () => {
      await prepare();
      assert.equal(await client.call("seqLane", LANE, 1, 0, 16), null);
      assert.deepEqual(lane((await state()).seq), prepared);
    });
  });

  test("seqSteps changes only the touched steps of the lane as it is; every page's ticks tell the new revision and getPattern shows it", async () => {
    const other = await session.openPage();
    const lane = 9;
    await client.call("seqLane", lane, 0x1111, 0, 16, 3);
    const { rev } = await client.call("getPattern");
    // Step 2 on at velocity 100 and the length, from a page that never saw steps 1, 5, 9 and 13.
    const vel = "6e64" + hex("6e", 62);
    const told = other.nextEvent("tick", (tick) => tick.rev > rev);
    assert.equal(await client.call("seqSteps", lane, 0x2, 0, 12, 3, 0, 0, vel, 0, 0, hex("6e", 16), 0x2, 0, 0, 1), true);
    const tick = await told;
    const pattern = await other.call("getPattern");
    assert.equal(pattern.rev, tick.rev);
    assert.equal(pattern.lo[lane], 0x1113);
    assert.equal(pattern.length[lane], 12);
    assert.equal(pattern.vel[lane].slice(0, 4), "6e64");

    const refused = [
      { what: "too few", args: [lane, 0x2, 0, 12, 3, 0, 0, vel, 0, 0, hex("6e", 16), 0x2, 0, 0], answer: null },
      { what: "a length beyond the steps", args: [lane, 0x2, 0, 65, 3, 0, 0, vel, 0, 0, hex("6e", 16), 0x2, 0, 0, 1], answer: false },
      { what: "a velocity of 0", args: [lane, 0x2, 0, 12, 3, 0, 0, "00" + hex("6e", 63), 0, 0, hex("6e", 16), 0x2, 0, 0, 0], answer: false },
      { what: "a mask as text", args: [lane, "2", 0, 12, 3, 0, 0, vel, 0, 0, hex("6e", 16), 0x2, 0, 0, 0], answer: false },
    ];
    for (const c of refused) assert.equal(await client.call("seqSteps", lane, ...c.args.slice(1)), c.answer, c.what);
    assert.deepEqual(await other.call("getPattern"), pattern, "nothing changed");
  });

  test("seqDetail, seqFade and seqSeed take whole numbers in range as JSON brings them, or nothing at all", async () => {
    const lane = 11;
    const detail = (seq, step, fill = "") =>
      ["chance", "cond", "timing", "repeats"].map((key) => parseInt(seq[fill + key][lane].substr(step * 2, 2), 16));
    // Steps 1 and 33 at 40 %, only in the first loop, 30 % late, two hits; the fill bar's step 16 at 2:2.
    assert.equal(await client.call("seqDetail", lane, 0, 1, 1, 40, 3, 30, 2), true);
    assert.equal(await client.call("seqDetail", lane, 1, 0x8000, 4294967295, 100, 17, 0, 1), true);
    assert.equal(await client.call("seqFade", lane, 70), true);
    assert.equal(await client.call("seqSeed", 4294967295), true);
    const pattern = await client.call("getPattern");
    assert.deepEqual([detail(pattern, 0), detail(pattern, 32), detail(pattern, 1)], [[40, 3, 80, 2], [40, 3, 80, 2], [100, 0, 50, 1]]);
    assert.deepEqual(detail(pattern, 15, "f"), [100, 17, 50, 1]);
    assert.equal(pattern.fade[lane], 70);
    assert.equal(pattern.seed, 4294967295);

    const refused = [
      { what: "a detail without its repeats", call: "seqDetail", args: [lane, 0, 1, 0, 40, 3, 30], answer: null },
      { what: "a fill flag of true", call: "seqDetail", args: [lane, true, 1, 0, 40, 3, 30, 2], answer: false },
      { what: "a chance as text", call: "seqDetail", args: [lane, 0, 1, 0, "40", 3, 30, 2], answer: false },
      { what: "a fractional timing", call: "seqDetail", args: [lane, 0, 1, 0, 40, 3, 30.5, 2], answer: false },
      { what: "a condition that is none", call: "seqDetail", args: [lane, 0, 1, 0, 40, 6, 30, 2], answer: false },
      { what: "a mask beyond 32 bits", call: "seqDetail", args: [lane, 0, 4294967296, 0, 40, 3, 30, 2], answer: false },
      { what: "a fade below 25", call: "seqFade", args: [lane, 20], answer: false },
      { what: "a fade of null", call: "seqFade", args: [lane, null], answer: false },
      { what: "a negative seed", call: "seqSeed", args: [-5], answer: false },
      { what: "a seed beyond 32 bits", call: "seqSeed", args: [4294967296], answer: false },
    ];
    for (const c of refused) assert.equal(await client.call(c.call, ...c.args), c.answer, c.what);
    assert.deepEqual(await client.call("getPattern"), pattern, "nothing changed");
  });

  test("sequencer settings are clamped to their ranges", async () => {
    const cases = [
      { call: "seqBpm", value: 500, key: "bpm", expect: 300 },
      { call: "seqBpm", value: 10, key: "bpm", expect: 30 },
      { call: "seqBpm", value: 97.5, key: "bpm", expect: 97.5 },
      { call: "seqSwing", value: 0.9, key: "swing", expect: 0.75 },
      { call: "seqSwing", value: 0.2, key: "swing", expect: 0.5 },
      { call: "seqSwing", value: 0.6, key: "swing", expect: 0.6 },
      { call: "seqAccent", value: -1, key: "accent", expect: 0 },
      { call: "seqAccent", value: 3, key: "accent", expect: 1 },
      { call: "seqAccent", value: 0.25, key: "accent", expect: 0.25 },
      { call: "seqMutes", value: 0x1_0005, key: "mutes", expect: 5 },
      { call: "seqSolos", value: 0x2_8000, key: "solos", expect: 0x8000 },
      { call: "seqEnabled", value: false, key: "enabled", expect: false },
      { call: "seqEnabled", value: true, key: "enabled", expect: true },
    ];
    for (const c of cases) {
      assert.equal(await client.call(c.call, c.value), null, `${c.call}(${c.value})`);
      assert.equal((await state()).seq[c.key], c.expect, `${c.call}(${c.value})`);
    }
    await client.call("seqMutes", 0);
    await client.call("seqSolos", 0);
  });

  test("fillEvery takes 16, 8, 4 or 2 bars and turns the fill off for anything else", async () => {
    const cases = [
      { bars: 16, every: 16, choice: 4 },
      { bars: 8, every: 8, choice: 3 },
      { bars: 4, every: 4, choice: 2 },
      { bars: 2, every: 2, choice: 1 },
      { bars: 3, every: 0, choice: 0 },
      { bars: 16, every: 16, choice: 4 },
      { bars: 0, every: 0, choice: 0 },
    ];
    for (const c of cases) {
      await client.call("fillEvery", c.bars);
      const now = await state();
      assert.equal(now.seq.every, c.every, `fillEvery(${c.bars})`);
      const choice = parameter(now, "fill_every");
      assert.equal(Math.round(choice.value * (choice.options.length - 1)), c.choice, `fill_every after ${c.bars}`);
    }
  });

  test("setParam clamps to 0..1 and ignores unknown ids and values that are not numbers", async () => {
    const id = "bd_tune";
    // The parameter moves in steps of 1/127.
    const cases = [
      { args: [id, 0.25], expect: 32 / 127 },
      { args: [id, 1.5], expect: 1 },
      { args: [id, -3], expect: 0 },
      { args: [id, "nonsense"], expect: 0 },
      { args: ["no_such_parameter", 0.5], expect: 0 },
      { args: [id], expect: 0 },
    ];
    const values = parameterValues(await state());
    for (const c of cases) {
      assert.equal(await client.call("setParam", ...c.args), null);
      const now = parameterValues(await state());
      assert.ok(Math.abs(now[id] - c.expect) < 1e-6, `setParam(${JSON.stringify(c.args)}) → ${now[id]}`);
      for (const [other, value] of Object.entries(values)) if (other !== id) assert.equal(now[other], value, other);
    }
    assert.equal(await client.call("gesture", id, true), null);
    await client.call("setParam", id, parameter(await state(), id).def);
    assert.equal(await client.call("gesture", id, false), null);
  });

  test("viewState keeps text of up to 512 characters", async () => {
    assert.equal((await state()).view, null, "never set");
    const cases = [
      { value: "a".repeat(512), expect: "a".repeat(512) },
      { value: "b".repeat(513), expect: "a".repeat(512) },
      { value: 42, expect: "a".repeat(512) },
      { value: { view: "x" }, expect: "a".repeat(512) },
      { value: "", expect: "" },
      { value: '{"tab":"mixer","ü":"✓"}', expect: '{"tab":"mixer","ü":"✓"}' },
    ];
    for (const c of cases) {
      assert.equal(await client.call("viewState", c.value), null);
      assert.equal((await state()).view, c.expect, `after viewState(${JSON.stringify(c.value).slice(0, 20)}…)`);
    }
  });

  test("panelNote writes its text to standard error", async () => {
    assert.equal(await client.call("panelNote", "note from the page ✓"), null);
    await waitFor(
      () => session.korvo.output(),
      (output) => output.includes("Halden Works panel: note from the page ✓\n"),
      { what: "the panel note" },
    );
  });

  test("calls without a window, update link or second instance answer plainly", async () => {
    const cases = [
      { call: "dragMidi", args: [], expect: false },
      { call: "update", args: [], expect: null },
      { call: "fillPress", args: [], expect: null },
    ];
    for (const c of cases) assert.equal(await client.call(c.call, ...c.args), c.expect, c.call);
  });

  test("app actions that have nothing to do here answer and change nothing", async () => {
    const before = await state();
    for (const action of ["audio", "keys:1", "keys:0", "outputs:sep", "midiout:1", "nonsense", "ui:[1]", "ui:{"]) {
      assert.equal(await client.call("appAction", action), null, action);
    }
    const after = await state();
    assert.deepEqual(after, before);
    // The application has no voice buses and no MIDI output; it does have
    // an update check, whose notice is empty here.
    for (const key of ["outputs", "midiout"]) assert.equal(key in after, false, `"${key}" in the state`);
    assert.equal(after.update, "");
  });

  test("the standalone's sync choice and clock sending are kept; an unknown choice changes nothing", async () => {
    const cases = [
      { action: "sync:clock", sync: { choice: "clock", sendClock: false } },
      { action: "sync:nonsense", sync: { choice: "clock", sendClock: false } },
      { action: "sendClock:1", sync: { choice: "clock", sendClock: true } },
      { action: "sync:internal", sync: { choice: "internal", sendClock: true } },
      { action: "sendClock:0", sync: { choice: "internal", sendClock: false } },
      { action: "sync:jack", sync: { choice: "jack", sendClock: false } },
    ];
    for (const c of cases) {
      assert.equal(await client.call("appAction", c.action), null, c.action);
      const { choice, sendClock } = (await state()).sync;
      assert.deepEqual({ choice, sendClock }, c.sync, c.action);
    }
    // With no clock coming in, Korvo's own clock gives the tempo.
    await client.call("appAction", "sync:clock");
    const tick = await client.nextEvent("tick", (t) => typeof t.sync === "string");
    assert.equal(tick.sync, "internal");
    await client.call("appAction", "sync:jack");
  });

  test("gm switches the note map parameter", async () => {
    for (const on of [true, false]) {
      await client.call("appAction", `gm:${on ? 1 : 0}`);
      assert.equal((await state()).gm, on);
    }
  });

  test("size and zoom set the scale, within their bounds", async () => {
    const cases = [
      { action: "size:3000", zoom: 2 },
      { action: "zoom:0.25", zoom: 0.5 },
      { action: "size:1728", zoom: 1.5 },
      { action: "size:100", zoom: 0.5 },
      { action: "zoom:7", zoom: 2 },
      { action: "zoom:1.25", zoom: 1.25 },
      { action: "zoom:1", zoom: 1 },
    ];
    for (const c of cases) {
      assert.equal(await client.call("appAction", c.action), null);
      // Applied on the message thread after the answer.
      await waitFor(state, (s) => Math.abs(s.zoom - c.zoom) < 1e-6, { what: `zoom ${c.zoom} after ${c.action}` });
    }
  });

  test("audition clamps the lane and shows as a hit in the next ticks", async () => {
    const cases = [
      { lane: -4, bit: 1 << 0 },
      { lane: 20, bit: 1 << 15 },
      { lane: 6, bit: 1 << 6 },
    ];
    for (const c of cases) {
      const hit = client.nextEvent("tick", (tick) => (tick.hits & c.bit) !== 0);
      assert.equal(await client.call("audition", c.lane), null);
      await hit;
    }
  });

  test("transport: play twice keeps playing and the steps advance; stop ends it", async () => {
    await client.call("seqBpm", 120);
    for (let n = 0; n < 2; ++n) assert.equal(await client.call("transport", "play"), null);
    // The sequencer takes it up with the next audio block.
    const playing = (s) => s.seq.playing;
    await waitFor(state, playing, { what: "playing" });
    const recorder = client.events("tick");
    try {
      const first = await client.nextEvent("tick", (tick) => tick.playing && tick.pos[0] >= 0);
      // Sixteenths at 120 BPM: a new step every 125 ms.
      await client.nextEvent("tick", (tick) => tick.playing && tick.pos[0] !== first.pos[0]);
    } finally {
      recorder.stop();
    }
    assert.ok(recorder.payloads.every((tick) => tick.playing), "every tick while playing says so");

    assert.equal(await client.call("transport", "stop"), null);
    const stopped = await client.nextEvent("tick", (tick) => !tick.playing);
    assert.deepEqual(stopped.pos, new Array(16).fill(-1));
    assert.equal((await state()).seq.playing, false);
    // Anything but "play" stops.
    await client.call("transport", "play");
    await waitFor(state, playing, { what: "playing again" });
    await client.call("transport", "pause");
    await waitFor(state, (s) => !s.seq.playing, { what: "stopped by pause" });
  });

  test("the pattern bank and the song: select, copy, clear, rename and the song's entries; refused calls change nothing", async () => {
    // Pattern 1 gets steps; a copy of it goes to pattern 4.
    assert.equal(await client.call("seqLane", 2, 0x0101, 0, 16, 3), null);
    const first = await client.call("patternGet", 0);
    assert.deepEqual(Object.keys(first), ["name", "data"]);
    assert.equal(first.data.lane2, "0000000000000101");
    assert.ok(Object.values(first.data).every((v) => typeof v === "string"));
    assert.equal(await client.call("patternSelect", 4), true);
    let s = await state();
    assert.equal(s.bank.selected, 4);
    assert.equal(s.seq.lo[2], 0, "the editor shows pattern 5, empty");
    assert.equal(await client.call("patternPut", 4, first.data), true);
    assert.equal(await client.call("patternRename", 4, "Verse ünd"), true);
    s = await state();
    assert.equal(s.seq.lo[2], 0x0101);
    assert.equal(s.bank.names[4], "Verse ünd");
    assert.deepEqual(s.bank.used.map((u, i) => (u ? i : -1)).filter((i) => i >= 0), [0, 4]);
    assert.equal(await client.call("patternClear", 4), true);
    s = await state();
    assert.equal(s.seq.lo[2], 0);
    assert.equal(s.bank.names[4], "Verse ünd", "clearing keeps the name");

    assert.equal(await client.call("songSet", [[0, 2], [4, 16]]), true);
    assert.equal(await client.call("songLoop", false), true);
    assert.equal(await client.call("patternSwitch", "now"), true);
    assert.equal(await client.call("patternNotes", 3), true);
    s = await state();
    assert.deepEqual(s.song, { on: false, loop: false, entries: [[0, 2], [4, 16]] });
    assert.equal(s.bank.atOnce, true);
    assert.equal(s.bank.notes, 3);

    // Stopped, the audio thread takes the pattern asked for at its next block.
    const before = await waitFor(state, (now) => now.bank.playing === 4, { what: "pattern 5 playing" });
    const light = await client.call("getPattern");
    assert.deepEqual([light.bank, light.song, light.lo], [before.bank, before.song, before.seq.lo], "getPattern carries the bank and the song");
    const refused = [
      { what: "a pattern past 16", call: "patternSelect", args: [16] },
      { what: "a pattern as text", call: "patternSelect", args: ["1"] },
      { what: "a fractional pattern", call: "patternClear", args: [1.5] },
      { what: "data with a number", call: "patternPut", args: [2, { ...first.data, lane2: 5 }] },
      { what: "data with a name no pattern has", call: "patternPut", args: [2, { ...first.data, lane99: "0000000000000001" }] },
      { what: "a length past 64", call: "patternPut", args: [2, { ...first.data, length0: "65" }] },
      { what: "data that is a list", call: "patternPut", args: [2, ["0"]] },
      { what: "a name of 25 characters", call: "patternRename", args: [2, "x".repeat(25)] },
      { what: "a name with a line break", call: "patternRename", args: [2, "a\nb"] },
      { what: "repeats of 0", call: "songSet", args: [[[0, 0]]] },
      { what: "an entry of pattern 17", call: "songSet", args: [[[16, 1]]] },
      { what: "65 entries", call: "songSet", args: [Array(65).fill([0, 1])] },
      { what: "an entry of three numbers", call: "songSet", args: [[[0, 1, 2]]] },
      { what: "song mode as text", call: "songMode", args: ["yes"] },
      { what: "a switch of neither end nor now", call: "patternSwitch", args: ["later"] },
      { what: "an octave past 9", call: "patternNotes", args: [10] },
      { what: "an octave below off", call: "patternNotes", args: [-2] },
    ];
    for (const c of refused) assert.equal(await client.call(c.call, ...c.args), false, c.what);
    assert.equal(await client.call("patternGet", 16), null);
    const after = await state();
    assert.deepEqual([after.bank, after.song, after.seq], [before.bank, before.song, before.seq], "nothing changed");

    // What plays: pattern 5 gets a step and is asked for while pattern 1
    // plays a loop of 64 beats; it waits, queued, until it is taken at once.
    assert.equal(await client.call("patternSwitch", "end"), true);
    assert.equal(await client.call("patternSelect", 4), true);
    assert.equal(await client.call("seqLane", 5, 0x1, 0, 16, 3), null);
    assert.equal(await client.call("patternSelect", 0), true);
    assert.equal(await client.call("seqLane", 15, 0x1, 0, 64, 0), null);
    await client.call("transport", "play");
    await client.nextEvent("tick", (tick) => tick.playing && tick.pattern === 0);
    assert.equal(await client.call("patternSelect", 4), true);
    await client.nextEvent("tick", (tick) => tick.queued === 4 && tick.pattern === 0);
    assert.equal(await client.call("patternSwitch", "now"), true);
    await client.nextEvent("tick", (tick) => tick.queued === -1 && tick.pattern === 4);
    assert.equal((await state()).bank.playing, 4);
    assert.equal(await client.call("patternSwitch", "end"), true);

    // In song mode the song chooses; a select only shows another pattern.
    assert.equal(await client.call("songMode", true), true);
    await client.call("transport", "stop");
    await client.call("transport", "play");
    await client.nextEvent("tick", (tick) => tick.playing && tick.entry === 0 && tick.pattern === 0);
    assert.equal(await client.call("patternSelect", 7), true);
    s = await state();
    assert.equal(s.bank.selected, 7);
    assert.notEqual(s.bank.queued, 7);
    await client.call("transport", "stop");
    await client.call("songMode", false);
  });

  test("reset brings back the defaults but the note map, and asks every page to reload", async () => {
    await client.call("setParam", "bd_decay", 0.1);
    await client.call("seqLane", 0, 0x5555, 0, 16, 3);
    await client.call("seqDetail", 0, 0, 0x5555, 0, 50, 16, -10, 3);
    await client.call("seqDetail", 4, 1, 1, 0, 0, 1, 0, 1);
    await client.call("seqFade", 0, 40);
    await client.call("seqSeed", 1234);
    const { rev } = await client.call("getPattern");
    await client.call("seqBpm", 150);
    await client.call("seqMutes", 3);
    await client.call("appAction", "gm:1");
    await client.call("kits", "load", "factory", (await state()).kits.factory.at(-1));

    const other = await session.openPage();
    const reloads = [client, other].map((page) => page.nextEvent("reload", () => true));
    assert.equal(await client.call("appAction", "reset"), null);
    await Promise.all(reloads);

    const now = await state();
    for (const p of now.params) if (p.id !== "note_map") assert.equal(p.value, p.def, p.id);
    assert.equal(now.gm, true, "the note map stays");
    // Whether it plays follows with the next audio block.
    assert.ok(now.seq.rev > rev, "every page hears of the reset's pattern");
    assert.deepEqual({ ...now.seq, playing: false }, defaultSequencer(now.seq.rev));
    assert.equal(now.kits.name, now.kits.factory[0]);
    assert.equal(now.kits.edited, false);
    await client.call("appAction", "gm:0");
  });
});

describe("the call protocol", { skip: skipWithoutProgram }, () => {
  let session;
  before(async () => {
    session = await startSession();
  });
  after(async () => {
    await session?.stop();
  });

  test("every call with an id is answered once; frames without one are ignored", async () => {
    const client = session.client;
    const frames = [
      { frame: "not json at all", answer: undefined },
      { frame: "[1,2,3]", answer: undefined },
      { frame: '{"call":"getState"}', answer: undefined },
      { frame: '{"id":9001}', answer: { id: 9001, result: null } },
      { frame: '{"id":9002,"call":"noSuchFunction","args":[1]}', answer: { id: 9002, result: null } },
      { frame: '{"id":9003,"call":42}', answer: { id: 9003, result: null } },
      { frame: '{"id":"text id","call":"seqBpm","args":[121]}', answer: { id: "text id", result: null } },
      { frame: '{"id":9004,"call":"seqBpm","args":"not a list"}', answer: { id: 9004, result: null } },
    ];
    for (const f of frames) client.sendRaw(f.frame);
    // The calls run in order: by this answer every frame before it is done.
    assert.equal((await client.call("getState")).seq.bpm, 121);
    // Answers to ids the client did not send are kept aside by it.
    assert.deepEqual(
      client.unreadable.map((text) => JSON.parse(text)),
      frames.filter((f) => f.answer).map((f) => f.answer),
    );
  });
});
