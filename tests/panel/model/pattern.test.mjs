// The pattern as the panel edits it: steps and accents in two unsigned
// 32-bit halves and the 16-bit fill bar, velocities as hexadecimal bytes,
// step details and the seed, the arguments of "seqLane", "seqSteps" and
// "seqDetail", the parts an edit touched, the state's "seq" read with
// everything out of range kept or clamped, a MIDI import reply, and undo
// beside other pages' edits; the pattern bank and the song as the state
// gives them, the song's edits, and their place in the undo history.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  accentOn,
  applyLaneChange,
  applySeedChange,
  cloneLane,
  conditionName,
  conditionValid,
  CONDITIONS,
  copyParts,
  DEFAULT_DETAIL,
  defaultLane,
  defaultSequence,
  DEFAULT_VELOCITY,
  detailArguments,
  hexBytes,
  History,
  isBankChange,
  laneArguments,
  loopCondition,
  noParts,
  parseVelocities,
  readImportedPattern,
  readSequence,
  sameLane,
  setAccent,
  setFade,
  setStep,
  setStepDetail,
  setVelocity,
  stepDetail,
  stepOn,
  stepParts,
  stepsArguments,
  touchedParts,
  velocity,
} from "../../../build-panel-model/resources/panel/src/model/pattern.js";
import {
  cleanName,
  defaultBank,
  defaultSong,
  MAX_ENTRIES,
  nameValid,
  NOTE_CHOICES,
  noteName,
  notesRange,
  patternTitle,
  readBank,
  readSong,
  withEntry,
  withEntryAdded,
  withEntryMoved,
  withEntryRemoved,
} from "../../../build-panel-model/resources/panel/src/model/bank.js";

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
    assert.deepEqual(history.undo().lanes.map((change) => change.voice), [1]);
  });

  test("undo and redo walk the edits in order, and a new edit ends what could be redone", () => {
    const history = new History();
    const first = [{ voice: 0, before: defaultLane(), after: edited(1) }];
    const second = [{ voice: 2, before: defaultLane(), after: edited(2) }];
    history.record(first);
    history.record(second);
    assert.deepEqual(history.undo(), { lanes: second, seed: null });
    assert.deepEqual(history.undo(), { lanes: first, seed: null });
    assert.equal(history.undo(), null);
    assert.deepEqual(history.redo(), { lanes: first, seed: null });
    history.record([{ voice: 3, before: defaultLane(), after: edited(3) }]);
    assert.equal(history.canRedo, false);
    assert.equal(history.redo(), null);
    history.clear();
    assert.deepEqual([history.canUndo, history.canRedo], [false, false]);
  });

  test("pattern edits keep the bank's pattern they were made on; bank edits take their turn among them, none that changes nothing", () => {
    const history = new History();
    const lanes = [{ voice: 0, before: defaultLane(), after: edited(1) }];
    const rename = { what: "name", pattern: 2, before: "", after: "Verse" };
    history.record(lanes, null, 4);
    history.recordBank(rename);
    for (const none of [
      { what: "name", pattern: 2, before: "A", after: "A" },
      { what: "song", before: [[0, 1]], after: [[0, 1]] },
      { what: "atOnce", before: true, after: true },
      { what: "notes", before: -1, after: -1 },
    ])
      history.recordBank(none);
    const first = history.undo();
    assert.deepEqual(first, rename);
    assert.equal(isBankChange(first), true);
    const second = history.undo();
    assert.deepEqual(second, { lanes, seed: null, pattern: 4 });
    assert.equal(isBankChange(second), false);
    // A clear changes the content even when the content was empty.
    history.recordBank({ what: "content", pattern: 1, before: { a: "" }, after: null });
    assert.equal(history.canUndo, true);
    assert.equal(history.canRedo, false, "a new edit ends what could be redone");
  });

  test("an undo or a redo that could not be carried out goes back, to be tried again", () => {
    const history = new History();
    const mode = { what: "songMode", before: false, after: true };
    history.recordBank(mode);
    assert.deepEqual(history.undo(), mode);
    history.failed("undo");
    assert.deepEqual([history.canUndo, history.canRedo], [true, false]);
    assert.deepEqual(history.undo(), mode);
    assert.deepEqual(history.redo(), mode);
    history.failed("redo");
    assert.deepEqual([history.canUndo, history.canRedo], [false, true]);
  });
});

describe("the pattern bank and the song", () => {
  const names = (...named) => Array.from({ length: 16 }, (_, i) => named[i] ?? "");
  const used = Array.from({ length: 16 }, (_, i) => i === 3);

  test("the state's bank is read part by part; a part that does not read keeps what was there", () => {
    const base = { ...defaultBank(), selected: 2, playing: 2, names: names("Intro"), notes: 3 };
    const good = { selected: 5, playing: 4, queued: 5, names: names("", "Verse"), used, atOnce: true, notes: 0 };
    assert.deepEqual(readBank(good, base), good);
    assert.deepEqual(readBank({ ...good, queued: -1, notes: -1 }, base), { ...good, queued: -1, notes: -1 });
    const cases = [
      { what: "a pattern out of the bank", bad: { selected: 16, playing: -1, queued: 1.5 }, kept: { selected: 2, playing: 2, queued: -1 } },
      { what: "fifteen names", bad: { names: names().slice(1) }, kept: { names: base.names } },
      { what: "a name too long", bad: { names: names("x".repeat(25)) }, kept: { names: base.names } },
      { what: "a name with a control character", bad: { names: names("a\nb") }, kept: { names: base.names } },
      { what: "marks that are not flags", bad: { used: used.map(Number) }, kept: { used: base.used } },
      { what: "an octave past the last", bad: { notes: 10, atOnce: 1 }, kept: { notes: 3, atOnce: false } },
    ];
    for (const c of cases) assert.deepEqual(readBank({ ...good, ...c.bad }, base), { ...good, ...c.kept }, c.what);
    assert.equal(readBank("bank", base), base);
  });

  test("the song's entries are read all or none: each a pattern of the bank and 1 to 16 plays, at most 64", () => {
    const base = { on: false, loop: true, entries: [[0, 1]] };
    const entries = [
      [0, 2],
      [15, 16],
    ];
    assert.deepEqual(readSong({ on: true, loop: false, entries }, base), { on: true, loop: false, entries });
    const bad = [[[16, 1]], [[0, 0]], [[0, 17]], [[0, 1.5]], [[0]], [[0, 1, 2]], Array.from({ length: MAX_ENTRIES + 1 }, () => [0, 1]), "0,1"];
    for (const list of bad) assert.deepEqual(readSong({ on: true, entries: list }, base).entries, base.entries, JSON.stringify(list));
    assert.equal(readSong({ on: "yes", loop: 0 }, base).on, false);
    assert.deepEqual(defaultSong(), { on: false, loop: true, entries: [] });
  });

  test("the song's edits give new lists, or null for one that cannot be made", () => {
    const song = [
      [0, 1],
      [1, 2],
      [2, 4],
    ];
    const full = Array.from({ length: MAX_ENTRIES }, () => [0, 1]);
    const cases = [
      [withEntryAdded(song, 5), [...song, [5, 1]]],
      [withEntryAdded(full, 5), null],
      [withEntryAdded(song, 16), null],
      [withEntryRemoved(song, 1), [song[0], song[2]]],
      [withEntryRemoved(song, 3), null],
      [withEntryMoved(song, 0, 1), [song[1], song[0], song[2]]],
      [withEntryMoved(song, 2, -1), [song[0], song[2], song[1]]],
      [withEntryMoved(song, 0, -1), null],
      [withEntryMoved(song, 2, 1), null],
      [withEntry(song, 1, { pattern: 9 }), [song[0], [9, 2], song[2]]],
      [withEntry(song, 1, { repeats: 16 }), [song[0], [1, 16], song[2]]],
      [withEntry(song, 1, { repeats: 17 }), null],
      [withEntry(song, 1, { pattern: 1 }), null],
      [withEntry(song, 3, { pattern: 1 }), null],
    ];
    for (const [i, [got, expected]] of cases.entries()) assert.deepEqual(got, expected, `case ${i}`);
    assert.deepEqual(song, [
      [0, 1],
      [1, 2],
      [2, 4],
    ], "the list edited stays as it was");
  });

  test("names: what the program takes, what a typed name becomes, and what a pattern is called", () => {
    for (const [name, valid] of [["", true], ["Verse 2", true], ["ü".repeat(24), true], ["x".repeat(25), false], ["tab\there", false], ["\u007f", false]]) assert.equal(nameValid(name), valid, JSON.stringify(name));
    assert.equal(cleanName("  Break\u0007down  "), "Breakdown");
    assert.equal(cleanName("a".repeat(30)), "a".repeat(24));
    assert.equal(cleanName("   "), "");
    const bank = { ...defaultBank(), names: names("", "Verse") };
    assert.deepEqual([patternTitle(bank, 0), patternTitle(bank, 1)], ["1", "Verse"]);
  });

  test("MIDI notes are named from C-1 for note 0; each octave selects sixteen notes", () => {
    assert.deepEqual([noteName(0), noteName(15), noteName(60), noteName(127)], ["C-1", "D#0", "C4", "G9"]);
    assert.equal(notesRange(0), "C-1 – D#0");
    assert.equal(notesRange(9), "C8 – D#9");
    assert.deepEqual([NOTE_CHOICES.length, NOTE_CHOICES[0], NOTE_CHOICES[4]], [11, "Off", "C2 – D#3"]);
  });
});

describe("the parts an edit touched", () => {
  // Kick steps 1, 5, 9 and 13 made elsewhere.
  const elsewhere = () => {
    const lane = defaultLane();
    for (const step of [0, 4, 8, 12]) setStep(lane, step, true);
    return lane;
  };

  const none = { lo: 0, hi: 0, fill: 0, length: false, rate: false, dlo: 0, dhi: 0, dfill: 0, fade: false };
  const cases = [
    { what: "a step turned on", edit: (lane) => setStep(lane, 1, true), touched: { ...none, lo: 0x2 } },
    { what: "an accent", edit: (lane) => setAccent(lane, 33, true), touched: { ...none, hi: 0x2 } },
    { what: "a velocity alone", edit: (lane) => setVelocity(lane, 63, 5), touched: { ...none, hi: 0x80000000 } },
    { what: "a fill step and a fill velocity", edit: (lane) => (setStep(lane, 2, true, true), setVelocity(lane, 15, 9, true)), touched: { ...none, fill: 0x8004 } },
    { what: "length and rate", edit: (lane) => ((lane.length = 12), (lane.rate = 5)), touched: { ...none, length: true, rate: true } },
    { what: "a chance on step 32 and repeats on step 33", edit: (lane) => (setStepDetail(lane, 31, { chance: 40 }), setStepDetail(lane, 32, { repeats: 3 })), touched: { ...none, dlo: 0x80000000, dhi: 0x1 } },
    { what: "a fill step's condition", edit: (lane) => setStepDetail(lane, 15, { condition: 1 }, true), touched: { ...none, dfill: 0x8000 } },
    { what: "the repeat fade", edit: (lane) => setFade(lane, 50), touched: { ...none, fade: true } },
  ];
  for (const { what, edit, touched } of cases)
    test(`${what}: only that part is sent and lands beside the steps made elsewhere`, () => {
      const page = defaultLane(); // the page has not seen the steps made elsewhere
      const before = cloneLane(page);
      edit(page);
      assert.deepEqual(touchedParts(before, page), touched);
      assert.equal(noParts(touchedParts(before, page)), false);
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


describe("step details", () => {
  test("every condition code the program knows is offered once, by name, and nothing else", () => {
    const offered = CONDITIONS.map((c) => c.code);
    for (let code = 0; code < 256; ++code) assert.equal(offered.includes(code), conditionValid(code), `code ${code}`);
    assert.equal(new Set(offered).size, offered.length, "no code twice");
    assert.deepEqual(CONDITIONS.slice(0, 4).map((c) => c.name), ["Always", "1:2", "2:2", "1:3"]);
    assert.deepEqual(CONDITIONS.slice(-5).map((c) => c.name), ["8:8", "Fill", "Not fill", "First", "Not first"]);
    assert.equal(conditionName(loopCondition(3, 7)), "3:7");
    assert.equal(loopCondition(8, 8), 71);
  });

  const values = [
    { what: "a chance within range", set: { chance: 35 }, read: { chance: 35 } },
    { what: "a chance above 100", set: { chance: 140 }, read: { chance: 100 } },
    { what: "a negative chance", set: { chance: -3 }, read: { chance: 0 } },
    { what: "a loop condition", set: { condition: loopCondition(2, 5) }, read: { condition: 41 } },
    { what: "a condition that is none", set: { condition: 5 }, read: {} },
    { what: "a loop beyond its count", set: { condition: loopCondition(3, 2) }, read: {} },
    { what: "a late timing", set: { timing: 20.4 }, read: { timing: 20 } },
    { what: "a timing beyond half a step early", set: { timing: -80 }, read: { timing: -50 } },
    { what: "four repeats", set: { repeats: 4 }, read: { repeats: 4 } },
    { what: "no repeats", set: { repeats: 0 }, read: { repeats: 1 } },
    { what: "a number that is none", set: { chance: NaN, timing: Infinity }, read: {} },
  ];
  for (const fill of [false, true])
    for (const { what, set, read } of values)
      test(`${fill ? "fill bar" : "pattern"}: ${what}`, () => {
        const lane = defaultLane();
        const step = 12;
        setStepDetail(lane, step, { condition: 2 }, fill);
        setStepDetail(lane, step, set, fill);
        assert.deepEqual(stepDetail(lane, step, fill), { ...DEFAULT_DETAIL, condition: 2, ...read });
        assert.deepEqual(stepDetail(lane, step, !fill), DEFAULT_DETAIL, "the other bar");
        assert.deepEqual(stepDetail(lane, step - 1, fill), DEFAULT_DETAIL, "the step before");
      });

  test("a repeat fade is a whole percent from 25 to 100", () => {
    const lane = defaultLane();
    for (const [value, read] of [[60.6, 61], [10, 25], [120, 100], [NaN, 100]]) {
      setFade(lane, value);
      assert.equal(lane.fade, read, String(value));
    }
  });

  test("details and the fade make lanes differ, and a cloned lane's details are its own", () => {
    const lane = defaultLane();
    const copy = cloneLane(lane);
    setStepDetail(copy, 3, { timing: -5 });
    assert.equal(sameLane(lane, copy), false);
    assert.deepEqual(stepDetail(lane, 3), DEFAULT_DETAIL);
    const faded = cloneLane(lane);
    setFade(faded, 40);
    assert.equal(sameLane(lane, faded), false);
  });
});

describe("the calls of seqDetail", () => {
  test("one call per distinct detail, with the steps of both halves, the lane's before the fill bar's", () => {
    const before = defaultLane();
    const lane = cloneLane(before);
    const half = { chance: 50, condition: loopCondition(1, 2), timing: -12, repeats: 2 };
    for (const step of [0, 31, 63]) setStepDetail(lane, step, half);
    setStepDetail(lane, 32, { repeats: 3 });
    setStepDetail(lane, 15, { chance: 0 }, true);
    setStep(lane, 5, true); // a step, not a detail
    const t = touchedParts(before, lane);
    assert.equal(stepParts(t), true);
    assert.deepEqual(detailArguments(4, lane, t), [
      [4, 0, 0x80000001, 0x80000000, 50, 16, -12, 2],
      [4, 0, 0, 0x1, 100, 0, 0, 3],
      [4, 1, 0x8000, 0, 0, 0, 0, 1],
    ]);
  });

  test("a step whose detail went back to the default goes out as the default", () => {
    const before = defaultLane();
    setStepDetail(before, 7, { chance: 10 });
    const lane = cloneLane(before);
    setStepDetail(lane, 7, { chance: 100 });
    const t = touchedParts(before, lane);
    assert.equal(stepParts(t), false, "no seqSteps for a detail alone");
    assert.deepEqual(detailArguments(0, lane, t), [[0, 0, 0x80, 0, 100, 0, 0, 1]]);
  });
});

describe("reading the state's details and seed", () => {
  const texts = (byte, count) => perLane(byte.repeat(count), "");
  // Lane 0's step 0 from the texts; the base has step 0 at chance 7.
  const cases = [
    { what: "every field", seq: { chance: texts("32", 64), cond: texts("10", 64), timing: texts("00", 64), repeats: texts("04", 64) }, read: { chance: 50, condition: 16, timing: -50, repeats: 4 } },
    { what: "the latest timing", seq: { timing: texts("64", 64) }, read: { chance: 7, timing: 50 } },
    { what: "a chance above 100 keeps the lane's", seq: { chance: texts("65", 64) }, read: { chance: 7 } },
    { what: "a condition code that is none keeps the lane's", seq: { cond: perLane("05" + "00".repeat(63), "") }, read: { chance: 7 } },
    { what: "a timing beyond 100 keeps the lane's", seq: { timing: texts("65", 64) }, read: { chance: 7 } },
    { what: "no repeats keep the lane's", seq: { repeats: texts("00", 64) }, read: { chance: 7 } },
    { what: "five repeats keep the lane's", seq: { repeats: texts("05", 64) }, read: { chance: 7 } },
    { what: "a text of the fill bar's length keeps the lane's", seq: { chance: texts("32", 16) }, read: { chance: 7 } },
  ];
  for (const { what, seq, read } of cases)
    test(`lane: ${what}`, () => {
      const base = defaultSequence();
      setStepDetail(base.lanes[0], 0, { chance: 7 });
      const lane = readSequence(seq, base).lanes[0];
      assert.deepEqual(stepDetail(lane, 0), { ...DEFAULT_DETAIL, ...read });
      assert.deepEqual(stepDetail(base.lanes[0], 0), { ...DEFAULT_DETAIL, chance: 7 }, "the base's own lane");
    });

  test("the fill bar's texts are its own", () => {
    const seq = { fchance: texts("0a", 16), fcond: texts("02", 16), ftiming: texts("3c", 16), frepeats: texts("03", 16), chance: texts("0a", 16) };
    const lane = readSequence(seq, defaultSequence()).lanes[0];
    assert.deepEqual(stepDetail(lane, 15, true), { chance: 10, condition: 2, timing: 10, repeats: 3 });
    assert.deepEqual(stepDetail(lane, 15), DEFAULT_DETAIL);
  });

  const numbers = [
    { seq: { fade: perLane(40, 100) }, fade: 40, seed: 0 },
    { seq: { fade: perLane(3, 100) }, fade: 25, seed: 0 },
    { seq: { fade: perLane("high", 100) }, fade: 100, seed: 0 },
    { seq: { seed: 4294967295 }, fade: 100, seed: 4294967295 },
    { seq: { seed: -1 }, fade: 100, seed: 9 },
    { seq: { seed: 4294967296 }, fade: 100, seed: 9 },
    { seq: { seed: "12" }, fade: 100, seed: 9 },
  ];
  for (const { seq, fade, seed } of numbers)
    test(`${JSON.stringify(seq).slice(0, 40)} reads as fade ${fade}, seed ${seed}`, () => {
      const base = defaultSequence();
      if (!("fade" in seq)) base.seed = 9;
      const read = readSequence(seq, base);
      assert.equal(read.lanes[0].fade, fade);
      assert.equal(read.seed, "fade" in seq ? 0 : seed);
    });
});

describe("undo of details and seeds", () => {
  test("undo takes back this page's details; a detail changed since by another page stays", () => {
    const before = defaultLane();
    const after = cloneLane(before);
    setStepDetail(after, 2, { chance: 30 });
    setStepDetail(after, 3, { repeats: 2 });
    setFade(after, 60);
    const change = { voice: 0, before, after };
    // Since then another page set step 4's timing.
    const lane = cloneLane(after);
    setStepDetail(lane, 3, { timing: 9 });

    applyLaneChange(lane, change, "before");
    assert.deepEqual(stepDetail(lane, 2), DEFAULT_DETAIL);
    assert.deepEqual(stepDetail(lane, 3), { ...DEFAULT_DETAIL, repeats: 2, timing: 9 }, "the other page's detail stays");
    assert.equal(lane.fade, 100);
    applyLaneChange(lane, change, "after");
    assert.deepEqual(stepDetail(lane, 2), { ...DEFAULT_DETAIL, chance: 30 });
    assert.equal(lane.fade, 60);
  });

  test("a new seed is an edit of its own; undo and redo bring the seeds back unless the seed moved since", () => {
    const history = new History();
    history.record([], { before: 5, after: 5 });
    assert.equal(history.canUndo, false, "the same seed is no edit");
    history.record([], { before: 5, after: 77 });
    const group = history.undo();
    assert.deepEqual(group, { lanes: [], seed: { before: 5, after: 77 } });
    assert.equal(applySeedChange(77, group.seed, "before"), 5);
    assert.equal(applySeedChange(77, group.seed, "after"), 77);
    assert.equal(applySeedChange(5, group.seed, "after"), 77);
    assert.equal(applySeedChange(123, group.seed, "before"), 123, "a seed chosen elsewhere since stays");
    assert.deepEqual(history.redo(), group);
  });
});
