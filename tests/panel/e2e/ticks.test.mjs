// The status ticks of the real program: what each page's ticks carry, and
// what they show after a change, while idle and while playing. How often
// they come is tested with a controlled clock in PanelControllerTest.cpp and
// measured on the wall clock by bench/panel/tick-pace.mjs: a busy machine
// decides the pace of a real timer, not the program.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { parameterValues, recordUntil, skipWithoutProgram, startSession } from "./korvoProgram.mjs";

const TICK_KEYS = ["pos", "playing", "fill", "fpos", "host", "sync", "bpm", "peak", "hits", "pattern", "queued", "entry", "params"];

describe("what ticks carry", { skip: skipWithoutProgram }, () => {
  let session;
  before(async () => {
    session = await startSession();
  });
  after(async () => {
    await session?.stop();
  });

  test("each page's first tick carries every parameter and the kit; later ticks only what changed for that page", async () => {
    const a = session.client;
    const firstA = await a.firstEvent("tick");
    const state = await a.call("getState");
    assert.deepEqual(Object.keys(firstA), [...TICK_KEYS, "kit", "upd", "learn", "rev"]);
    assert.deepEqual(firstA.params, parameterValues(state), "every parameter at its value");
    assert.equal(firstA.rev, state.seq.rev, "the pattern's revision");
    assert.deepEqual(firstA.learn, state.learn, "the learned controls");
    assert.deepEqual(firstA.kit, { name: state.kits.name, src: state.kits.src, edited: state.kits.edited });
    assert.deepEqual(firstA.pos, new Array(16).fill(-1));
    assert.deepEqual([firstA.playing, firstA.fill, firstA.fpos, firstA.host, firstA.bpm], [false, 0, -1, false, 120]);

    // A second page starts from nothing while the first goes on from where it was.
    const ticksA = a.events("tick");
    const b = await session.openPage();
    const firstB = await b.firstEvent("tick");
    assert.deepEqual(Object.keys(firstB), [...TICK_KEYS, "kit", "upd", "learn", "rev"]);
    assert.deepEqual(firstB.params, parameterValues(state));
    await a.nextEvent("tick", () => true);
    ticksA.stop();
    for (const tick of ticksA.payloads) {
      assert.deepEqual(Object.keys(tick), TICK_KEYS);
      assert.deepEqual(tick.params, {});
    }

    // One change: the next tick of each page carries that parameter alone.
    const changedA = a.nextEvent("tick", (tick) => Object.keys(tick.params).length > 0);
    const changedB = b.nextEvent("tick", (tick) => Object.keys(tick.params).length > 0);
    assert.equal(await a.call("setParam", "bd_level", 1), null);
    const [tickA, tickB] = await Promise.all([changedA, changedB]);
    assert.deepEqual(tickA.params, { bd_level: 1 });
    assert.deepEqual(tickB.params, { bd_level: 1 });

    // The same value again is no change.
    const quiet = b.events("tick");
    await b.call("setParam", "bd_level", 1);
    await b.nextEvent("tick", () => quiet.payloads.length >= 3);
    quiet.stop();
    assert.ok(quiet.payloads.every((tick) => Object.keys(tick.params).length === 0));
  });

  test("the kit summary comes only when the kit changed", async () => {
    const a = session.client;
    const { kits } = await a.call("getState");
    const other = kits.factory.find((name) => name !== kits.name);
    const withKit = a.nextEvent("tick", (tick) => "kit" in tick);
    const reply = await a.call("kits", "load", "factory", other);
    assert.equal(reply.msg, `Loaded ${other}`);
    assert.deepEqual((await withKit).kit, { name: other, src: "factory", edited: false });

    // Editing a kit sound marks it edited; a kit parameter change comes with it.
    const edited = a.nextEvent("tick", (tick) => "kit" in tick);
    await a.call("setParam", "bd_decay", 0.1);
    const tick = await edited;
    assert.deepEqual(tick.kit, { name: other, src: "factory", edited: true });

    const later = await recordUntil(a, "tick", (r) => r.payloads.length >= 5);
    assert.ok(later.payloads.every((t) => !("kit" in t)), "no kit while it stays the same");
  });

  test("an audition's hit reaches every page", async () => {
    const a = session.client;
    const b = await session.openPage();
    const seenA = a.nextEvent("tick", (tick) => (tick.hits & (1 << 9)) !== 0);
    const seenB = b.nextEvent("tick", (tick) => (tick.hits & (1 << 9)) !== 0);
    await b.call("audition", 9);
    await Promise.all([seenA, seenB]);
  });

  test("bpm follows the sequencer tempo", async () => {
    const a = session.client;
    const seen = a.nextEvent("tick", (tick) => tick.bpm === 87.5);
    await a.call("seqBpm", 87.5);
    await seen;
    await a.call("seqBpm", 120);
  });
});

describe("ticks over time", { skip: skipWithoutProgram }, () => {
  let session;
  before(async () => {
    session = await startSession();
  });
  after(async () => {
    await session?.stop();
  });

  test("a change reaches the page in a tick, ticks go on while idle, and a later change comes at once after them", async () => {
    const client = session.client;
    await client.nextEvent("tick", () => true);
    const recorder = client.events("tick");
    await client.call("setParam", "ht_tune", 0.2);
    const state = await client.call("getState");
    const htTune = parameterValues(state).ht_tune;
    // The change, then a run of idle ticks that carry no parameter.
    await client.nextEvent("tick", () => {
      const carried = recorder.payloads.findIndex((tick) => tick.params.ht_tune === htTune);
      return carried >= 0 && recorder.payloads.slice(carried + 1).filter((tick) => Object.keys(tick.params).length === 0).length >= 6;
    });
    recorder.stop();
    assert.ok(recorder.payloads.every((tick) => tick.playing === false && tick.peak === 0), "nothing plays");

    // The next change is carried by the very next tick that carries anything.
    const again = client.events("tick");
    await client.call("setParam", "ht_tune", 0.4);
    const next = parameterValues(await client.call("getState")).ht_tune;
    await client.nextEvent("tick", (tick) => Object.keys(tick.params).length > 0);
    again.stop();
    const first = again.payloads.find((tick) => Object.keys(tick.params).length > 0);
    assert.deepEqual(first.params, { ht_tune: next });
  });

  test("while a pattern plays: the steps move, hits and a peak level", async () => {
    const client = session.client;
    // The bass drum on every step of a 16-step bar of sixteenths.
    await client.call("seqLane", 0, 0xffff, 0, 16, 3);
    await client.call("seqBpm", 120);
    await client.call("transport", "play");
    try {
      await client.nextEvent("tick", (tick) => tick.playing);
      // Until the bass drum lane has moved on four steps.
      const recorder = await recordUntil(client, "tick", (r) => new Set(r.payloads.map((tick) => tick.pos[0])).size >= 4);
      const { payloads } = recorder;
      assert.ok(payloads.every((tick) => tick.playing && tick.pos[0] >= 0 && tick.pos[0] < 16));
      assert.ok(new Set(payloads.map((tick) => tick.pos[0])).size >= 4, "the bass drum lane moves on");
      assert.ok(payloads.some((tick) => (tick.hits & 1) !== 0), "bass drum hits");
      assert.ok(payloads.every((tick) => (tick.hits & ~1) === 0), "no other lane plays");
      assert.ok(payloads.some((tick) => tick.peak > 0), "a peak level");
    } finally {
      await client.call("transport", "stop");
    }
    // Stopped: nothing sounds, the steps show -1 again.
    const stopped = await client.nextEvent("tick", (tick) => !tick.playing && tick.peak === 0);
    assert.deepEqual(stopped.pos, new Array(16).fill(-1));
  });
  test("a fill pressed while playing plays its own lanes from the next beat to the end of the bar", async () => {
    const client = session.client;
    // The pattern on the bass drum, the fill on the snare drum.
    await client.call("seqLane", 0, 0xffff, 0, 16, 3, 0, 0, "6e".repeat(64), 0, 0);
    await client.call("seqLane", 1, 0, 0, 16, 3, 0, 0, "6e".repeat(64), 0xffff, 0);
    await client.call("transport", "play");
    try {
      await client.nextEvent("tick", (tick) => tick.playing && tick.pos[0] >= 0);
      const recorder = client.events("tick");
      await client.call("fillPress");
      // Until the fill has played and is over.
      await client.nextEvent("tick", () => {
        const fills = recorder.payloads.map((tick) => tick.fill);
        return fills.includes(2) && fills.at(-1) === 0;
      });
      recorder.stop();

      const inFill = recorder.payloads.filter((tick) => tick.fpos >= 0);
      assert.ok(inFill.every((tick) => tick.fill === 2), "a fill position only while the fill plays");
      const positions = [...new Set(inFill.map((tick) => tick.fpos))];
      assert.deepEqual(positions, [...positions].sort((x, y) => x - y), "the fill moves forward");
      assert.equal(positions.at(-1), 15, "to the end of the bar");
      assert.equal(positions[0] % 4, 0, `from a beat: ${positions}`);
      assert.ok(inFill.some((tick) => (tick.hits & 2) !== 0), "the fill lane plays");
      // Inside the fill the pattern is silent.
      const inside = inFill.filter((tick, i) => i > 0 && inFill[i - 1].fpos >= 0 && tick.fpos > positions[0]);
      assert.ok(inside.every((tick) => (tick.hits & 1) === 0), "no pattern hits during the fill");
      // Before and after it only the pattern plays.
      const outside = recorder.payloads.filter((tick) => tick.fill === 0);
      assert.ok(outside.every((tick) => (tick.hits & 2) === 0), "no fill hits outside the fill");
    } finally {
      await client.call("transport", "stop");
    }
  });
});
