// Following the program's pattern: a tick's revision past the one on show
// fetches the pattern, one fetch at a time; an answer asked for before an
// edit made here is not applied (it would take the edit back) and a newer
// one is asked for; a new connection starts the revisions again; a change
// the page knows of before any tick fetches the pattern too, and a whole
// state is followed by the revision of its pattern. What is fetched: the
// pattern answer with the bank and the song, or from an older program
// whose pattern answer has the pattern alone, the whole state.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { FollowFetch, PatternFollow, stateRevision } from "../../../build-panel-model/resources/panel/src/panel/patternFollow.js";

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
      stateRevision,
    );
    assert.equal(follow.arrived({ seq: { rev: 2 }, bank: {} }, follow.mark()), true);
    for (const answer of [{ rev: 3 }, { seq: { rev: -1 } }, { seq: null }, null]) assert.equal(follow.arrived(answer, follow.mark()), false, `${JSON.stringify(answer)} holds no pattern`);
    follow.heard(3);
    asked.shift()({ seq: { rev: 3 } });
    await new Promise((resolve) => setImmediate(resolve));
    assert.deepEqual(applied, [2, 3]);
  });
});

describe("what a moved revision is followed with", () => {
  const BANK = { selected: 2, playing: 0, queued: -1, names: ["", "", "Verse"] };
  const SONG = { on: true, loop: false, entries: [[2, 4]] };
  const LANES = { rev: 7, lo: [1, 0], length: [16, 16] };
  const STATE = { params: [{ id: "volume", value: 0.5 }], seq: { rev: 7, lo: [1, 0] }, bank: { ...BANK, selected: 0 }, song: { ...SONG, on: false }, kits: {} };

  // A fetcher over a program whose getPattern answers `answer` (or throws
  // it, when an Error); it records the calls made.
  function fetcher(answer) {
    const calls = [];
    const fetch = new FollowFetch(
      async () => {
        calls.push("getPattern");
        if (answer instanceof Error) throw answer;
        return structuredClone(answer);
      },
      async () => {
        calls.push("getState");
        return structuredClone(STATE);
      },
    );
    return { fetch, calls };
  }

  test("the program's pattern answer is all it takes: the lanes, the bank and the song in a state's shape", async () => {
    const { fetch, calls } = fetcher({ ...LANES, bank: BANK, song: SONG });
    for (let n = 1; n <= 2; ++n) {
      const got = await fetch.fetch();
      assert.deepEqual(got, { seq: { ...LANES, bank: BANK, song: SONG }, bank: BANK, song: SONG });
      assert.equal(stateRevision(got), 7);
      assert.deepEqual(calls, Array(n).fill("getPattern"), "never the whole state");
    }
  });

  test("an older program's pattern answer, without the bank or the song, is followed by the whole state from then on until a new connection", async () => {
    const OLDER = [
      { what: "the pattern alone", answer: LANES },
      { what: "the bank without the song", answer: { ...LANES, bank: BANK } },
      { what: "the song without the bank", answer: { ...LANES, song: SONG } },
      { what: "a bank that is no object", answer: { ...LANES, bank: 2, song: SONG } },
      { what: "no answer", answer: null },
    ];
    for (const { what, answer } of OLDER) {
      const { fetch, calls } = fetcher(answer);
      assert.deepEqual(await fetch.fetch(), STATE, what);
      assert.deepEqual(calls, ["getPattern", "getState"], what);
      assert.deepEqual(await fetch.fetch(), STATE, what);
      assert.deepEqual(calls, ["getPattern", "getState", "getState"], `${what}: the pattern answer is not asked for again`);
      fetch.reset();
      await fetch.fetch();
      assert.deepEqual(calls.slice(3), ["getPattern", "getState"], `${what}: a new connection asks for it again`);
    }
  });

  test("a pattern fetch that fails fails the follow's fetch, and the next one asks for the pattern again", async () => {
    const { fetch, calls } = fetcher(new Error("connection lost before the answer"));
    await assert.rejects(fetch.fetch(), /connection lost/);
    await assert.rejects(fetch.fetch(), /connection lost/);
    assert.deepEqual(calls, ["getPattern", "getPattern"]);
  });

  test("a follower on it applies the pattern answer with the bank it names", async () => {
    const { fetch, calls } = fetcher({ ...LANES, rev: 8, bank: BANK, song: SONG });
    const applied = [];
    const follow = new PatternFollow(() => fetch.fetch(), (answer) => applied.push([answer.seq.rev, answer.bank.selected]), stateRevision);
    assert.equal(follow.arrived(STATE, follow.mark()), true, "the state at the start");
    follow.heard(8);
    await new Promise((resolve) => setImmediate(resolve));
    assert.deepEqual(applied, [
      [7, 0],
      [8, 2],
    ]);
    assert.deepEqual(calls, ["getPattern"]);
  });
});
