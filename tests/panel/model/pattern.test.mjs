// The pattern as the panel edits it: steps and accents in two unsigned
// 32-bit halves and the 16-bit fill bar, velocities as hexadecimal bytes,
// the arguments of "seqLane" and "seqSteps", the parts an edit touched, the
// state's "seq" read with everything out of
// range kept or clamped, a MIDI import reply, and undo beside other pages'
// edits.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  accentOn,
  applyLaneChange,
  cloneLane,
  copyParts,
  defaultLane,
  defaultSequence,
  DEFAULT_VELOCITY,
  hexBytes,
  History,
  laneArguments,
  parseVelocities,
  readImportedPattern,
  readSequence,
  setAccent,
  setStep,
  setVelocity,
  stepOn,
  stepsArguments,
  touchedParts,
  velocity,
} from "../../../build-panel-model/resources/panel/src/model/pattern.js";

const LANES = 16;
const MAX_STEPS = 64;
const FILL_STEPS = 16;
const HEX_DEFAULT = DEFAULT_VELOCITY.toString(16);

// Sixteen lanes' values with lane 0's given, the rest as `others`.
function perLane(first, others) {
  return Array.from({ length: LANES }, (_, i) => (i === 0 ? first : others));
}

describe("steps and accents", () => {
  const halves = [
    { step: 0, lo: 0x1, hi: 0 },
    { step: 31, lo: 0x80000000, hi: 0 },
    { step: 32, lo: 0, hi: 0x1 },
    { step: 63, lo: 0, hi: 0x80000000 },
  ];
  for (const { step, lo, hi } of halves)
    test(`step ${step + 1} is one bit of the unsigned ${step < 32 ? "low" : "high"} half, and the accent's bit is the same`, () => {
      const lane = defaultLane();
      setAccent(lane, step, true);
      assert.deepEqual([lane.lo, lane.hi, lane.alo, lane.ahi], [lo, hi, lo, hi]);
      for (const other of [step - 1, step + 1].filter((s) => s >= 0 && s < MAX_STEPS)) assert.equal(stepOn(lane, other), false, `step ${other + 1}`);
      setStep(lane, step, false);
      assert.deepEqual([lane.lo, lane.hi, lane.alo, lane.ahi], [0, 0, 0, 0]);
    });

  const rules = [
    { what: "accenting an off step turns it on", act: (lane, s, fill) => setAccent(lane, s, true, fill), on: true, accent: true },
    { what: "turning a step off takes its accent", act: (lane, s, fill) => (setAccent(lane, s, true, fill), setStep(lane, s, false, fill)), on: false, accent: false },
    { what: "taking the accent off leaves the step on", act: (lane, s, fill) => (setAccent(lane, s, true, fill), setAccent(lane, s, false, fill)), on: true, accent: false },
    { what: "turning a step on does not accent it", act: (lane, s, fill) => setStep(lane, s, true, fill), on: true, accent: false },
  ];
  for (const fill of [false, true])
    for (const { what, act, on, accent } of rules)
      test(`${fill ? "fill bar" : "pattern"}: ${what}`, () => {
        const lane = defaultLane();
        const step = fill ? 15 : 40;
        act(lane, step, fill);
        assert.equal(stepOn(lane, step, fill), on);
        assert.equal(accentOn(lane, step, fill), accent);
        // The other bar stays as it was.
        assert.equal(stepOn(lane, step, !fill), false);
        assert.equal(accentOn(lane, step, !fill), false);
      });
});

describe("velocities", () => {
  const values = [
    { value: 100, stored: 100 },
    { value: 63.5, stored: 64 },
    { value: 63.4, stored: 63 },
    { value: 127, stored: 127 },
    { value: 128, stored: 127 },
    { value: 1, stored: 1 },
    { value: 0, stored: 1 },
    { value: -20, stored: 1 },
  ];
  for (const fill of [false, true])
    for (const { value, stored } of values)
      test(`${fill ? "fill bar" : "pattern"}: ${value} is stored as ${stored}`, () => {
        const lane = defaultLane();
        setVelocity(lane, 7, value, fill);
        assert.equal(velocity(lane, 7, fill), stored);
        assert.equal(velocity(lane, 7, !fill), DEFAULT_VELOCITY, "the other bar's velocity");
      });

  test("velocities go out as two lower-case hexadecimal digits a byte and come back the same", () => {
    const bytes = Uint8Array.from([1, 10, 16, 127, 110]);
    assert.equal(hexBytes(bytes), "010a107f6e");
    assert.deepEqual(parseVelocities("010a107f6e", 5), bytes);
    assert.deepEqual(parseVelocities("7F0A", 2), Uint8Array.from([127, 10]));
  });

  const unreadable = [
    { what: "not text", text: 42, count: 1 },
    { what: "none", text: undefined, count: 1 },
    { what: "too short", text: "0101", count: 3 },
    { what: "too long", text: "010101", count: 2 },
    { what: "not hexadecimal", text: "0g", count: 1 },
    { what: "a sign", text: "+1", count: 1 },
    { what: "a velocity of 0", text: "0100", count: 2 },
    { what: "a velocity over 127", text: "0180", count: 2 },
  ];
  for (const { what, text, count } of unreadable)
    test(`velocity text with ${what} reads as nothing`, () => {
      assert.equal(parseVelocities(text, count), null);
    });
});

describe("the arguments of seqLane", () => {
  test("a lane goes out whole: unsigned halves, length, rate, accents, velocities, 16-bit fill masks and fill velocities", () => {
    const lane = defaultLane();
    for (const step of [0, 31, 63]) setStep(lane, step, true);
    setAccent(lane, 31, true);
    setVelocity(lane, 0, 5);
    lane.length = 48;
    lane.rate = 4;
    setStep(lane, 0, true, true);
    setAccent(lane, 15, true, true);
    setVelocity(lane, 15, 9, true);
    assert.deepEqual(laneArguments(3, lane), [
      3,
      0x80000001,
      0x80000000,
      48,
      4,
      0x80000000,
      0,
      "05" + HEX_DEFAULT.repeat(MAX_STEPS - 1),
      0x8001,
      0x8000,
      HEX_DEFAULT.repeat(FILL_STEPS - 1) + "09",
    ]);
  });

  test("masks held as signed numbers go out unsigned, and fill masks keep only their 16 bits", () => {
    const lane = defaultLane();
    Object.assign(lane, { lo: -1, hi: -2147483648, alo: -1, ahi: 1, fill: 0x1ffff, facc: -1 });
    const [, lo, hi, , , alo, ahi, , fill, facc] = laneArguments(0, lane);
    assert.deepEqual({ lo, hi, alo, ahi, fill, facc }, { lo: 0xffffffff, hi: 0x80000000, alo: 0xffffffff, ahi: 1, fill: 0xffff, facc: 0xffff });
  });
});

describe("reading the state's seq", () => {
  test("anything but an object leaves the sequence as it is", () => {
    const base = defaultSequence();
    for (const value of [undefined, null, "seq", [1, 2], 7]) assert.equal(readSequence(value, base), base);
  });

  const settings = [
    { seq: { bpm: 10 }, key: "bpm", read: 30 },
    { seq: { bpm: 999 }, key: "bpm", read: 300 },
    { seq: { bpm: 97.5 }, key: "bpm", read: 97.5 },
    { seq: { bpm: "fast" }, key: "bpm", read: 120 },
    { seq: { bpm: Infinity }, key: "bpm", read: 120 },
    { seq: { swing: 0.2 }, key: "swing", read: 0.5 },
    { seq: { swing: 0.9 }, key: "swing", read: 0.75 },
    { seq: { accent: -1 }, key: "accent", read: 0 },
    { seq: { accent: 2 }, key: "accent", read: 1 },
    { seq: { mutes: 0x1ffff }, key: "mutes", read: 0xffff },
    { seq: { solos: 0x10003 }, key: "solos", read: 3 },
    { seq: { enabled: false }, key: "enabled", read: false },
    { seq: { enabled: "no" }, key: "enabled", read: true },
    { seq: { playing: 1 }, key: "playing", read: false },
  ];
  for (const { seq, key, read } of settings)
    test(`${JSON.stringify(seq)} reads as ${key} ${read}`, () => {
      assert.equal(readSequence(seq, defaultSequence())[key], read);
    });

  // Lane 0 from the state; what it reads as (a partial lane), the rest of
  // the lane as in the base.
  const lanes = [
    { what: "both halves of the steps", seq: { lo: perLane(5, 0), hi: perLane(0x80000000, 0) }, read: { lo: 5, hi: 0x80000000 } },
    { what: "a negative half keeps both", seq: { lo: perLane(5, 0), hi: perLane(-1, 0) }, read: { lo: 1, hi: 0 } },
    { what: "a half over 32 bits keeps both", seq: { lo: perLane(0x100000000, 0), hi: perLane(0, 0) }, read: { lo: 1, hi: 0 } },
    { what: "a fractional half is rounded down", seq: { lo: perLane(6.9, 0), hi: perLane(0, 0) }, read: { lo: 6, hi: 0 } },
    { what: "accents only where there are steps", seq: { alo: perLane(3, 0), ahi: perLane(1, 0) }, read: { alo: 1, ahi: 0 } },
    { what: "arrays not of sixteen lanes are left alone", seq: { lo: [7], hi: [7], length: [9] }, read: { lo: 1, hi: 0, length: 16 } },
    { what: "a length below one", seq: { length: perLane(0, 16) }, read: { length: 1 } },
    { what: "a length over 64", seq: { length: perLane(70, 16) }, read: { length: 64 } },
    { what: "a fractional length", seq: { length: perLane(7.6, 16) }, read: { length: 8 } },
    { what: "a rate over the fastest", seq: { rate: perLane(9, 3) }, read: { rate: 5 } },
    { what: "a negative rate", seq: { rate: perLane(-1, 3) }, read: { rate: 0 } },
    { what: "fill masks keep 16 bits, fill accents only on fill steps", seq: { fill: perLane(0x10003, 0), facc: perLane(0x6, 0) }, read: { fill: 3, facc: 2 } },
  ];
  for (const { what, seq, read } of lanes)
    test(`lane: ${what}`, () => {
      const base = defaultSequence();
      setAccent(base.lanes[0], 0, true);
      const lane = readSequence(seq, base).lanes[0];
      const expected = { ...cloneLane(base.lanes[0]), ...read };
      for (const key of ["lo", "hi", "alo", "ahi", "length", "rate", "fill", "facc"]) assert.equal(lane[key], expected[key], key);
    });

  test("velocity texts are taken only when every byte is readable; the base lanes are not changed", () => {
    const base = defaultSequence();
    const good = "7f".repeat(MAX_STEPS);
    const read = readSequence({ vel: perLane(good, "00".repeat(MAX_STEPS)), fvel: perLane("01".repeat(FILL_STEPS), "zz") }, base);
    assert.equal(hexBytes(read.lanes[0].vel), good);
    assert.equal(hexBytes(read.lanes[0].fvel), "01".repeat(FILL_STEPS));
    assert.equal(hexBytes(read.lanes[1].vel), HEX_DEFAULT.repeat(MAX_STEPS));
    assert.equal(hexBytes(read.lanes[1].fvel), HEX_DEFAULT.repeat(FILL_STEPS));
    assert.equal(hexBytes(base.lanes[0].vel), HEX_DEFAULT.repeat(MAX_STEPS), "the base's own lane");
  });
});

describe("a MIDI import reply", () => {
  const marks = (text) => perLane(text, "");

  test("step marks become steps and accents at sixteenths; the fill bars stay as they were", () => {
    const current = defaultSequence().lanes;
    setStep(current[0], 2, true, true);
    setStep(current[0], 5, true);
    current[0].rate = 0;
    const vels = perLane("40".repeat(MAX_STEPS), "");
    const pattern = readImportedPattern({ lanes: marks("0120"), vels, length: 32, bpm: 90 }, current);
    const lane = pattern.lanes[0];
    assert.deepEqual([0, 1, 2, 3, 5].map((s) => [stepOn(lane, s), accentOn(lane, s)]), [[false, false], [true, false], [true, true], [false, false], [false, false]]);
    assert.deepEqual({ length: lane.length, rate: lane.rate, bpm: pattern.bpm }, { length: 32, rate: 3, bpm: 90 });
    assert.equal(velocity(lane, 0), 0x40);
    assert.equal(stepOn(lane, 2, true), true, "the fill bar");
    assert.equal(velocity(pattern.lanes[1], 0), DEFAULT_VELOCITY, "a lane without velocities");
    assert.equal(stepOn(current[0], 5), true, "the current lanes are not changed");
  });

  const numbers = [
    { what: "no length is sixteen steps", seq: {}, length: 16, bpm: null },
    { what: "a length over 64", seq: { length: 100 }, length: 64, bpm: null },
    { what: "a length below one", seq: { length: -3 }, length: 1, bpm: null },
    { what: "a tempo over 300", seq: { bpm: 500 }, length: 16, bpm: 300 },
    { what: "a tempo below 30", seq: { bpm: 5 }, length: 16, bpm: 30 },
    { what: "a tempo that is not a number", seq: { bpm: "120" }, length: 16, bpm: null },
  ];
  for (const { what, seq, length, bpm } of numbers)
    test(`${what}`, () => {
      const pattern = readImportedPattern({ lanes: marks("1"), ...seq }, defaultSequence().lanes);
      assert.deepEqual({ length: pattern.lanes[0].length, bpm: pattern.bpm }, { length, bpm });
    });

  const unreadable = [
    { what: "not an object", seq: "lanes" },
    { what: "no lanes", seq: { length: 16 } },
    { what: "fifteen lanes", seq: { lanes: marks("1").slice(1) } },
    { what: "a mark that is not 0, 1 or 2", seq: { lanes: marks("0130") } },
    { what: "a lane that is not text", seq: { lanes: perLane(1, "") } },
  ];
  for (const { what, seq } of unreadable)
    test(`a reply with ${what} gives no pattern`, () => {
      assert.equal(readImportedPattern(seq, defaultSequence().lanes), null);
    });
});

describe("undo", () => {
  const edited = (step) => {
    const lane = defaultLane();
    setStep(lane, step, true);
    return lane;
  };

  test("an edit that changed nothing is not kept, and only the lanes that changed are", () => {
    const history = new History();
    history.record([{ voice: 0, before: defaultLane(), after: defaultLane() }]);
    assert.equal(history.canUndo, false);
    history.record([
      { voice: 0, before: defaultLane(), after: defaultLane() },
      { voice: 1, before: defaultLane(), after: edited(4) },
    ]);
    assert.deepEqual(history.undo().map((change) => change.voice), [1]);
  });

  test("undo and redo walk the edits in order, and a new edit ends what could be redone", () => {
    const history = new History();
    const first = [{ voice: 0, before: defaultLane(), after: edited(1) }];
    const second = [{ voice: 2, before: defaultLane(), after: edited(2) }];
    history.record(first);
    history.record(second);
    assert.deepEqual(history.undo(), second);
    assert.deepEqual(history.undo(), first);
    assert.equal(history.undo(), null);
    assert.deepEqual(history.redo(), first);
    history.record([{ voice: 3, before: defaultLane(), after: edited(3) }]);
    assert.equal(history.canRedo, false);
    assert.equal(history.redo(), null);
    history.clear();
    assert.deepEqual([history.canUndo, history.canRedo], [false, false]);
  });
});

describe("the parts an edit touched", () => {
  // Kick steps 1, 5, 9 and 13 made elsewhere.
  const elsewhere = () => {
    const lane = defaultLane();
    for (const step of [0, 4, 8, 12]) setStep(lane, step, true);
    return lane;
  };

  const cases = [
    { what: "a step turned on", edit: (lane) => setStep(lane, 1, true), touched: { lo: 0x2, hi: 0, fill: 0, length: false, rate: false } },
    { what: "an accent", edit: (lane) => setAccent(lane, 33, true), touched: { lo: 0, hi: 0x2, fill: 0, length: false, rate: false } },
    { what: "a velocity alone", edit: (lane) => setVelocity(lane, 63, 5), touched: { lo: 0, hi: 0x80000000, fill: 0, length: false, rate: false } },
    { what: "a fill step and a fill velocity", edit: (lane) => (setStep(lane, 2, true, true), setVelocity(lane, 15, 9, true)), touched: { lo: 0, hi: 0, fill: 0x8004, length: false, rate: false } },
    { what: "length and rate", edit: (lane) => ((lane.length = 12), (lane.rate = 5)), touched: { lo: 0, hi: 0, fill: 0, length: true, rate: true } },
  ];
  for (const { what, edit, touched } of cases)
    test(`${what}: only that part is sent and lands beside the steps made elsewhere`, () => {
      const page = defaultLane(); // the page has not seen the steps made elsewhere
      const before = cloneLane(page);
      edit(page);
      assert.deepEqual(touchedParts(before, page), touched);
      const args = stepsArguments(7, page, touchedParts(before, page));
      assert.equal(args.length, 15);
      assert.deepEqual(args.slice(11), [touched.lo, touched.hi, touched.fill, (touched.length ? 1 : 0) | (touched.rate ? 2 : 0)]);

      const program = elsewhere();
      copyParts(program, page, touched);
      const expected = elsewhere();
      edit(expected);
      assert.deepEqual(program, expected);
    });

  test("undo takes back only this page's steps; a step changed since by another page stays", () => {
    // Page A turned on steps 2 and 3 while B had made 1, 5, 9 and 13.
    const before = elsewhere();
    const after = cloneLane(before);
    setStep(after, 1, true);
    setStep(after, 2, true);
    const change = { voice: 0, before, after };
    // Since then B turned step 3 off and on again at another velocity, and made step 16.
    const lane = cloneLane(after);
    setVelocity(lane, 2, 40);
    setStep(lane, 15, true);

    applyLaneChange(lane, change, "before");
    const undone = elsewhere();
    setStep(undone, 2, true);
    setVelocity(undone, 2, 40);
    setStep(undone, 15, true);
    assert.deepEqual(lane, undone, "step 2 back off; B's steps and B's step 3 stay");

    applyLaneChange(lane, change, "after");
    const redone = cloneLane(undone);
    setStep(redone, 1, true);
    assert.deepEqual(lane, redone);
  });
});

