// Ticks applied once per animation frame: the ticks between two frames add
// up, and where frames are spaced out, a frame that comes too soon is
// passed over and what came meanwhile waits for the next one.

import assert from "node:assert/strict";
import { test } from "node:test";
import { TickFrames } from "../../../build-panel-model/resources/panel/src/panel/tickFrames.js";

// Animation frames by hand: `run(now)` runs the frames asked for so far.
function fakeFrames() {
  let asked = [];
  globalThis.window = {};
  globalThis.requestAnimationFrame = (callback) => asked.push(callback);
  return {
    run(now) {
      const due = asked;
      asked = [];
      for (const callback of due) callback(now);
    },
    get waiting() {
      return asked.length;
    },
  };
}

function frames(minFrameMs, moving = () => false) {
  const raf = fakeFrames();
  const applied = [];
  const ticks = new TickFrames((tick, now) => applied.push({ now, peak: tick.peak, hits: tick.hits, pos: tick.pos?.[0] ?? null }), moving, minFrameMs);
  return { raf, applied, ticks };
}

const positions = (p) => Array.from({ length: 16 }, () => p);

test("the ticks between two frames add up in the next frame", () => {
  const { raf, applied, ticks } = frames(0);
  ticks.take({ peak: 0.5, hits: 1, pos: positions(3) });
  ticks.take({ peak: 0.25, hits: 4, pos: positions(4) });
  raf.run(16);
  assert.deepEqual(applied, [{ now: 16, peak: 0.5, hits: 5, pos: 4 }]);
  raf.run(33);
  assert.equal(applied.length, 1, "a frame without ticks applies nothing");
  assert.equal(raf.waiting, 0, "no frame is asked for once nothing is pending or moving");
});

test("frames spaced out: a frame that comes too soon waits, and nothing is lost", () => {
  const { raf, applied, ticks } = frames(25);
  ticks.take({ peak: 0.1, hits: 1 });
  raf.run(0);
  // Ticks keep coming at 60 Hz; frames come at 60 Hz too.
  const times = [16.7, 33.3, 50, 66.7, 83.3];
  times.forEach((now, i) => {
    ticks.take({ peak: [0.2, 0.3, 0.4, 0.5, 0.6][i], hits: 2 << i, pos: positions(i) });
    raf.run(now);
  });
  assert.deepEqual(
    applied.map((a) => a.now),
    [0, 33.3, 66.7],
    "every other frame applies",
  );
  // What came in a passed-over frame is in the next frame applied.
  assert.equal(applied[1].hits, 2 | 4);
  assert.equal(applied[1].peak, 0.3);
  assert.equal(applied[1].pos, 1);
  assert.equal(applied[2].hits, 8 | 16);
  assert.equal(raf.waiting, 1, "the last tick still has a frame coming");
  raf.run(100);
  assert.equal(applied.at(-1).hits, 32);
  assert.equal(raf.waiting, 0);
});

test("what moves by itself is moved only in the frames applied", () => {
  const moved = [];
  const { raf, ticks } = frames(25, (now) => (moved.push(now), moved.length < 4));
  ticks.request();
  for (const now of [0, 16.7, 33.3, 50, 66.7, 83.3, 100]) raf.run(now);
  assert.deepEqual(moved, [0, 33.3, 66.7, 100]);
  assert.equal(raf.waiting, 0, "frames stop once nothing moves");
});
