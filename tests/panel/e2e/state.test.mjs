// The state object of the real program, its panel settings file and the
// state it keeps from one start to the next.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  defaultSequencer,
  exitOf,
  makePlace,
  parameter,
  readSettingsValues,
  skipWithoutProgram,
  startSession,
  writeUiSettings,
} from "./korvoProgram.mjs";

const STATE_KEYS = ["params", "seq", "bank", "song", "zoom", "ui", "kits", "view", "touch", "standalone", "gm", "drag", "learn", "update", "sync"];
const SEQ_KEYS = [
  "lo", "hi", "length", "rate", "mutes", "solos", "bpm", "swing", "alo", "ahi",
  "accent", "vel", "enabled", "playing", "fill", "facc", "fvel",
  "chance", "cond", "timing", "repeats", "fchance", "fcond", "ftiming", "frepeats", "fade", "seed", "every", "rev",
];

describe("state object", { skip: skipWithoutProgram }, () => {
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

  test("a fresh start: keys in order, the default pattern and plain values", async () => {
    const s = await state();
    assert.deepEqual(Object.keys(s), STATE_KEYS);
    assert.deepEqual(Object.keys(s.seq), SEQ_KEYS);
    assert.deepEqual(
      { ...s, params: undefined, kits: undefined, ui: undefined },
      {
        params: undefined,
        seq: defaultSequencer(),
        bank: { selected: 0, playing: 0, queued: -1, names: Array(16).fill(""), used: Array(16).fill(false), atOnce: false, notes: -1 },
        song: { on: false, loop: true, entries: [] },
        zoom: 1,
        ui: undefined,
        kits: undefined,
        view: null,
        touch: false,
        standalone: true,
        gm: false,
        drag: true,
        learn: { armed: "", mappings: [] },
        update: "",
        // No JACK device here: Korvo's own clock, MIDI clock or Link.
        sync: { choice: "jack", options: ["internal", "clock", "link"], sendClock: false },
      },
    );
    assert.deepEqual(s.ui, { iface: "full", skin: "trinitron" });
    assert.deepEqual(Object.keys(s.kits), ["name", "src", "edited", "factory", "mine", "msg"]);
    assert.equal(s.kits.name, s.kits.factory[0]);
    assert.deepEqual(s.kits.mine, []);
  });

  test("every parameter: a unique id, a name, value and default in 0..1, choices listed", async () => {
    const { params } = await state();
    const ids = new Set();
    for (const p of params) {
      assert.ok(typeof p.id === "string" && p.id.length > 0 && !ids.has(p.id), `id ${p.id}`);
      ids.add(p.id);
      assert.ok(typeof p.name === "string" && p.name.length > 0, `name of ${p.id}`);
      for (const key of ["value", "def"]) assert.ok(p[key] >= 0 && p[key] <= 1, `${key} of ${p.id}: ${p[key]}`);
      assert.deepEqual(Object.keys(p), "options" in p ? ["id", "name", "value", "def", "options"] : ["id", "name", "value", "def"]);
      if ("options" in p) assert.ok(p.options.length >= 2 && p.options.every((o) => typeof o === "string"), `options of ${p.id}`);
      assert.equal(p.value, p.def, `${p.id} starts at its default`);
    }
    for (const id of ["fill_every", "note_map"]) assert.ok(ids.has(id), `has ${id}`);
  });

  test("steps 0..63 split into two 32-bit words, step 63 the top bit of hi", async () => {
    const cases = [
      { lo: 0, hi: 2147483648, steps: [63] },
      { lo: 2147483649, hi: 0, steps: [0, 31] },
      { lo: 0, hi: 1, steps: [32] },
      { lo: 4294967295, hi: 4294967295, steps: "all" },
    ];
    for (const c of cases) {
      await client.call("seqLane", 5, c.lo, c.hi, 64, 3, c.lo, c.hi);
      const { seq } = await state();
      assert.deepEqual(
        [seq.lo[5], seq.hi[5], seq.alo[5], seq.ahi[5]],
        [c.lo, c.hi, c.lo, c.hi],
        `steps ${c.steps}`,
      );
    }
  });

  test("velocities read as lower-case hex, step 0 first; the fill setting as bars", async () => {
    const velocities = "01" + "7f".repeat(62) + "2a";
    await client.call("seqLane", 2, 1, 0, 16, 3, 0, 0, velocities.toUpperCase(), 3, 1, "0A".repeat(16));
    await client.call("fillEvery", 4);
    const { seq } = await state();
    assert.equal(seq.vel[2], velocities);
    assert.equal(seq.vel[1], "6e".repeat(64));
    assert.equal(seq.fvel[2], "0a".repeat(16));
    assert.deepEqual([seq.fill[2], seq.facc[2]], [3, 1]);
    assert.equal(seq.every, 4);
  });

  test("the mute mask and the lanes' mute parameters are one setting", async () => {
    const muted = (s) => s.params.filter((p) => p.id.startsWith("mute_") && p.value === 1).map((p) => p.id);
    await client.call("seqMutes", 0b101);
    let s = await state();
    assert.equal(s.seq.mutes, 0b101);
    assert.deepEqual(muted(s), ["mute_bd", "mute_lt"]);
    await client.call("setParam", "mute_sd", 1);
    s = await state();
    assert.equal(s.seq.mutes, 0b111);
    await client.call("seqMutes", 0);
    assert.deepEqual(muted(await state()), []);
  });

  test("the view text set by the page, and the note map", async () => {
    await client.call("viewState", "tab=mixer");
    await client.call("appAction", "gm:1");
    const s = await state();
    assert.equal(s.view, "tab=mixer");
    assert.equal(s.gm, true);
    assert.equal(parameter(s, "note_map").value > 0, true);
  });
});

describe("panel settings file", { skip: skipWithoutProgram }, () => {
  // What the program makes of the "ui" value it finds at start: in the state
  // object and in the page address it prints.
  const cases = [
    { what: "no settings", ui: null, expect: { iface: "full", skin: "trinitron" } },
    { what: "a JSON array", ui: "[1,2]", expect: { iface: "full", skin: "trinitron" } },
    { what: "text that is not JSON", ui: '{"iface":"kamon"', expect: { iface: "full", skin: "trinitron" } },
    {
      what: "every interface by name, skins by exact name",
      ui: '{"iface":"hanko","skin":"section9"}',
      expect: { iface: "hanko", skin: "section9" },
    },
    { what: "a skin in another letter case", ui: '{"iface":"quadraverb","skin":"Section9"}', expect: { iface: "quadraverb", skin: "trinitron" } },
    { what: "an unknown interface", ui: '{"iface":"other","skin":7}', expect: { iface: "full", skin: "trinitron" } },
    { what: "radar without its switch", ui: '{"iface":"radar"}', expect: { iface: "full", skin: "trinitron" } },
    { what: "radar with its switch off", ui: '{"iface":"radar","radar":false}', expect: { iface: "full", skin: "trinitron", radar: false } },
    { what: "radar with its switch on", ui: '{"iface":"radar","radar":true}', expect: { iface: "radar", skin: "trinitron", radar: true } },
    {
      what: "the plug-in's interface is not the standalone's, other keys pass through",
      ui: '{"pluginIface":"kamon","keep":{"a":[1,"b"]},"startLast":true}',
      expect: { iface: "full", skin: "trinitron", keep: { a: [1, "b"] }, startLast: true },
    },
  ];
  for (const c of cases) {
    test(c.what, async () => {
      const place = makePlace();
      try {
        if (c.ui !== null) writeUiSettings(place, c.ui);
        const session = await startSession({ place });
        try {
          const ui = (await session.client.call("getState")).ui;
          assert.deepEqual(ui, c.expect);
          assert.deepEqual(JSON.parse(new URL(session.korvo.url).searchParams.get("ui")), c.expect, "in the address");
        } finally {
          await session.stop();
        }
      } finally {
        place.remove();
      }
    });
  }

  test('"ui:" merges into the file, keeps unknown keys and shows at once', async () => {
    const place = makePlace();
    try {
      writeUiSettings(place, '{"custom":"kept","skin":"section9"}');
      const session = await startSession({ place });
      try {
        const { client } = session;
        const fileUi = () => JSON.parse(readSettingsValues(place.uiSettingsFile).ui);
        const steps = [
          {
            action: 'ui:{"iface":"kamon","other":[1,2]}',
            file: { custom: "kept", skin: "section9", iface: "kamon", other: [1, 2] },
            state: { custom: "kept", skin: "section9", iface: "kamon", other: [1, 2] },
          },
          {
            action: 'ui:{"iface":"radar","skin":"SECTION9"}',
            file: { custom: "kept", skin: "SECTION9", iface: "radar", other: [1, 2] },
            state: { custom: "kept", skin: "trinitron", iface: "full", other: [1, 2] },
          },
          {
            action: 'ui:{"radar":true,"other":null}',
            file: { custom: "kept", skin: "SECTION9", iface: "radar", other: null, radar: true },
            state: { custom: "kept", skin: "trinitron", iface: "radar", other: null, radar: true },
          },
          // Not an object: nothing changes.
          {
            action: "ui:[3]",
            file: { custom: "kept", skin: "SECTION9", iface: "radar", other: null, radar: true },
            state: { custom: "kept", skin: "trinitron", iface: "radar", other: null, radar: true },
          },
        ];
        for (const step of steps) {
          assert.equal(await client.call("appAction", step.action), null);
          assert.deepEqual(fileUi(), step.file, `file after ${step.action}`);
          assert.deepEqual((await client.call("getState")).ui, step.state, `state after ${step.action}`);
        }
      } finally {
        await session.stop();
      }
      // The next start reads what was merged.
      const again = await startSession({ place });
      try {
        assert.equal((await again.client.call("getState")).ui.iface, "radar");
      } finally {
        await again.stop();
      }
    } finally {
      place.remove();
    }
  });
});

describe("starting where the last run stopped", { skip: skipWithoutProgram }, () => {
  const LANE_ARGS = [1, 0x11111111, 0x80000000, 48, 2, 0x01010101, 0, "33".repeat(64)];
  const PARAMETER = "sd_snappy";
  const CHANGED = 0;

  async function changeSoundAndPattern(client) {
    await client.call("setParam", PARAMETER, CHANGED);
    await client.call("seqLane", ...LANE_ARGS);
    await client.call("seqBpm", 133);
  }

  function summary(state) {
    const { seq } = state;
    return {
      value: parameter(state, PARAMETER).value,
      lane: [seq.lo[1], seq.hi[1], seq.length[1], seq.rate[1], seq.alo[1], seq.vel[1]],
      bpm: seq.bpm,
    };
  }
  const changed = { value: CHANGED, lane: [0x11111111, 0x80000000, 48, 2, 0x01010101, "33".repeat(64)], bpm: 133 };

  test("with startLast on (the default) SIGTERM saves the sound and pattern and the next start restores them", async () => {
    const place = makePlace();
    try {
      const first = await startSession({ place });
      let defaults;
      try {
        defaults = summary(await first.client.call("getState"));
        assert.notDeepEqual(defaults, changed);
        await changeSoundAndPattern(first.client);
        assert.deepEqual(summary(await first.client.call("getState")), changed);
      } finally {
        assert.deepEqual(await first.stop(), { code: 0, signal: null });
      }
      assert.ok(readSettingsValues(place.appSettingsFile).filterState, "filterState saved");

      const second = await startSession({ place });
      try {
        assert.deepEqual(summary(await second.client.call("getState")), changed);
      } finally {
        assert.deepEqual(await second.stop(), { code: 0, signal: null });
      }
    } finally {
      place.remove();
    }
  });

  test("turning startLast off removes the saved state at once and the next start has the defaults", async () => {
    const place = makePlace();
    try {
      // A run that leaves a saved state behind.
      const first = await startSession({ place });
      let defaults;
      try {
        defaults = summary(await first.client.call("getState"));
        await changeSoundAndPattern(first.client);
      } finally {
        await first.stop();
      }
      assert.ok(readSettingsValues(place.appSettingsFile).filterState, "filterState saved");

      const second = await startSession({ place });
      try {
        assert.deepEqual(summary(await second.client.call("getState")), changed);
        assert.equal(await second.client.call("appAction", 'ui:{"startLast":false}'), null);
        assert.equal(readSettingsValues(place.appSettingsFile).filterState, undefined, "removed at once");
        assert.equal(JSON.parse(readSettingsValues(place.uiSettingsFile).ui).startLast, false);
      } finally {
        assert.deepEqual(await second.stop(), { code: 0, signal: null });
      }
      assert.equal(readSettingsValues(place.appSettingsFile).filterState, undefined, "not saved on the way out");

      const third = await startSession({ place });
      try {
        assert.deepEqual(summary(await third.client.call("getState")), defaults);
        // Turned on again: saved at once, so a run that is killed keeps it.
        await changeSoundAndPattern(third.client);
        await third.client.call("appAction", 'ui:{"startLast":true}');
        assert.ok(readSettingsValues(place.appSettingsFile).filterState, "saved when turned on");
      } finally {
        await third.stop();
      }
      const fourth = await startSession({ place });
      try {
        assert.deepEqual(summary(await fourth.client.call("getState")), changed);
      } finally {
        await fourth.stop();
      }
    } finally {
      place.remove();
    }
  });

  test("two headless programs, each with its own home, run side by side", async () => {
    const first = await startSession();
    try {
      const second = await startSession();
      try {
        await second.client.call("seqBpm", 150);
        assert.equal((await second.client.call("getState")).seq.bpm, 150);
        assert.equal((await first.client.call("getState")).seq.bpm, 120);
      } finally {
        await second.stop();
      }
    } finally {
      await first.stop();
    }
  });

  test("SIGINT quits cleanly too", async () => {
    const session = await startSession();
    try {
      await session.client.call("seqBpm", 99);
      session.korvo.process.kill("SIGINT");
      assert.deepEqual(await exitOf(session.korvo.process, 10_000), { code: 0, signal: null });
      assert.ok(readSettingsValues(session.place.appSettingsFile).filterState, "filterState saved");
    } finally {
      await session.stop();
    }
  });
});
