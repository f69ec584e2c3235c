// Drawing the moving parts one per frame: the parts with changes take their
// turns in the given order, a part listed twice comes round twice as often,
// a part that still moves is drawn again, and nothing is drawn once every
// part is up to date. Where frames cost more than area, every part with
// changes is drawn in one frame.

import assert from "node:assert/strict";
import { test } from "node:test";
import { DrawParts, paintsInSoftware } from "../../../build-panel-model/resources/panel/src/panel/drawParts.js";

// Parts 0 (the meter's, moving for `meterFrames` draws), 1 and 2, drawn in
// the turns 0, 1, 0, 2; `drawn` lists them in order.
function parts(meterFrames = 0, onePerFrame = true) {
  const drawn = [];
  let meter = meterFrames;
  const draw = new DrawParts(
    [
      () => {
        drawn.push(0);
        return --meter > 0;
      },
      () => (drawn.push(1), false),
      () => (drawn.push(2), false),
    ],
    [0, 1, 0, 2],
    onePerFrame,
  );
  return { draw, drawn };
}

function frames(draw, count) {
  const more = [];
  for (let i = 0; i < count; ++i) more.push(draw.drawNext());
  return more;
}

test("every changed part is drawn once, one per frame, then the frames stop", () => {
  const { draw, drawn } = parts(1);
  draw.mark(2);
  draw.mark(1);
  draw.mark(0);
  assert.deepEqual(frames(draw, 4), [true, true, false, false]);
  assert.deepEqual(drawn, [0, 1, 2]);
});

test("a part that still moves comes round every other frame between the others", () => {
  const { draw, drawn } = parts(6);
  draw.mark(0);
  draw.mark(1);
  draw.mark(2);
  frames(draw, 5);
  assert.deepEqual(drawn, [0, 1, 0, 2, 0]);
  // With nothing else to draw it is drawn in every frame until it rests.
  frames(draw, 4);
  assert.deepEqual(drawn, [0, 1, 0, 2, 0, 0, 0, 0]);
});

test("a part marked again before its turn is drawn once", () => {
  const { draw, drawn } = parts();
  draw.mark(2);
  draw.mark(2);
  assert.equal(draw.drawNext(), false);
  assert.equal(draw.drawNext(), false);
  assert.deepEqual(drawn, [2]);
});

test("all parts with changes are drawn in one frame where the browser composites", () => {
  const { draw, drawn } = parts(2, false);
  draw.mark(2);
  draw.mark(0);
  assert.equal(draw.drawNext(), true);
  assert.deepEqual(drawn, [0, 2]);
  assert.equal(draw.drawNext(), false);
  assert.deepEqual(drawn, [0, 2, 0]);
});

test("the window's web view draws in parts; Chromium and Firefox do not", () => {
  const agents = [
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15", true],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/139.0.0.0 Safari/537.36", false],
    ["Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0", false],
  ];
  for (const [agent, inParts] of agents) assert.equal(paintsInSoftware(agent), inParts, agent);
});
