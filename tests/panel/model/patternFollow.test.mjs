// Following the program's pattern: a tick's revision past the one on show
// fetches the pattern, one fetch at a time; an answer asked for before an
// edit made here is not applied (it would take the edit back) and a newer
// one is asked for; a new connection starts the revisions again; a change
// the page knows of before any tick fetches the pattern too, and a whole
// state is followed by the revision of its pattern.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { PatternFollow } from "../../../build-panel-model/resources/panel/src/panel/patternFollow.js";

// A follower whose fetches wait until the test answers them.
function follower() {
  const asked = [];
  const applied = [];
  const follow = new PatternFollow(
    () =>
      new Promise((resolve, reject) => {
        asked.push({ resolve, reject });
      }),
    (seq) => applied.push(seq.rev),
  );
  // Answers the oldest open fetch with a pattern of `rev` and lets it land.
  const answer = async (rev) => {
    asked.shift().resolve({ rev });
    await new Promise((resolve) => setImmediate(resolve));
  };
  return { follow, asked, applied, answer };
}

describe("following the program's pattern", () => {
  test("a tick of a newer revision fetches once; the same or older fetches nothing", async () => {
    const { follow, asked, applied, answer } = follower();
    assert.equal(follow.arrived({ rev: 3 }, follow.mark()), true, "the state's pattern");
    assert.deepEqual(applied, [3]);
    follow.heard(3);
    follow.heard(2);
    assert.equal(asked.length, 0);
    follow.heard(5);
    follow.heard(6);
    assert.equal(asked.length, 1, "one fetch at a time");
    await answer(5);
    assert.deepEqual(applied, [3, 5]);
    assert.equal(asked.length, 1, "revision 6 was told: fetched again");
    await answer(6);
    assert.deepEqual(applied, [3, 5, 6]);
    assert.equal(asked.length, 0);
  });

  test("an answer asked for before an edit here is not applied; a newer one is", async () => {
    const { follow, asked, applied, answer } = follower();
    follow.arrived({ rev: 1 }, follow.mark());
    follow.heard(2);
    follow.edited();
    await answer(2);
    assert.deepEqual(applied, [1], "the page's edit stays on show");
    assert.equal(asked.length, 1, "asked again");
    await answer(3);
    assert.deepEqual(applied, [1, 3]);

    // A state asked for before an edit brings no pattern either.
    const mark = follow.mark();
    follow.edited();
    assert.equal(follow.arrived({ rev: 3 }, mark), false);
    assert.equal(asked.length, 0, "nothing newer than the pattern on show");
  });

  test("a failed fetch lets the next tick ask again; answers without a revision are ignored", async () => {
    const { follow, asked, applied } = follower();
    follow.heard(1);
    asked.shift().reject(new Error("gone"));
    await new Promise((resolve) => setImmediate(resolve));
    follow.heard(1);
    assert.equal(asked.length, 1);
    for (const seq of [undefined, {}, { rev: -1 }, { rev: 1.5 }, { rev: "2" }]) assert.equal(follow.arrived(seq, follow.mark()), false);
    assert.deepEqual(applied, []);
  });

  test("after a new connection a program whose revisions start again is followed", async () => {
    const { follow, asked, applied, answer } = follower();
    follow.arrived({ rev: 40 }, follow.mark());
    follow.reset();
    assert.equal(follow.arrived({ rev: 0 }, follow.mark()), true);
    follow.heard(1);
    await answer(1);
    assert.deepEqual(applied, [40, 0, 1]);
    assert.equal(asked.length, 0);
  });

  test("a change the page knows of fetches once the fetch under way is in, and again when its answer cannot be applied", async () => {
    const { follow, asked, applied, answer } = follower();
    follow.arrived({ rev: 4 }, follow.mark());
    follow.stale();
    assert.equal(asked.length, 1, "fetched without a newer revision");
    follow.stale();
    assert.equal(asked.length, 1, "one fetch at a time");
    await answer(4);
    assert.equal(asked.length, 1, "asked again after the answer to the fetch asked before");
    await answer(5);
    assert.deepEqual(applied, [4, 4, 5]);
    assert.equal(asked.length, 0);

    // Its answer came after an edit here: still due.
    follow.stale();
    follow.edited();
    await answer(5);
    assert.deepEqual(applied, [4, 4, 5]);
    assert.equal(asked.length, 1);
    await answer(6);
    assert.deepEqual(applied, [4, 4, 5, 6]);
    assert.equal(asked.length, 0);
  });

  test("answers that hold the pattern are followed by its revision", async () => {
    const asked = [];
    const applied = [];
    const follow = new PatternFollow(
      () => new Promise((resolve) => asked.push(resolve)),
      (state) => applied.push(state.seq.rev),
      (state) => state?.seq?.rev ?? null,
    );
    assert.equal(follow.arrived({ seq: { rev: 2 }, bank: {} }, follow.mark()), true);
    assert.equal(follow.arrived({ rev: 3 }, follow.mark()), false, "a bare pattern is not a state");
    follow.heard(3);
    asked.shift()({ seq: { rev: 3 } });
    await new Promise((resolve) => setImmediate(resolve));
    assert.deepEqual(applied, [2, 3]);
  });
});
