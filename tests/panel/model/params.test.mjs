// The parameters as the panel knows them: descriptions read from the state
// with anything unreadable refused, normalised values on each parameter's
// grid, the text a musician reads for a value, and the store that keeps the
// values and tells the controls.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { formatValue, ParamStore, quantise, readParam, stepIndex } from "../../../build-panel-model/resources/panel/src/model/params.js";

const CHOKES = ["Off", "CH>OH", "Mutual"];

function param(description) {
  const read = readParam(description);
  assert.ok(read, `readable: ${JSON.stringify(description)}`);
  return read;
}

describe("reading a parameter's description", () => {
  const refused = [null, "bd_level", [], { value: 0.5 }, { id: "", value: 0.5 }, { id: 7, value: 0.5 }, { id: "bd_level" }, { id: "bd_level", value: "0.5" }, { id: "bd_level", value: NaN }];
  for (const description of refused)
    test(`${JSON.stringify(description) ?? String(description)} is refused`, () => {
      assert.equal(readParam(description), null);
    });

  const read = [
    { what: "a plain value", description: { id: "bd_level", name: "BD Level", value: 0.25, def: 0.8 }, param: { id: "bd_level", name: "BD Level", value: 0.25, def: 0.8, steps: 127 } },
    { what: "values out of range", description: { id: "bd_level", name: "BD Level", value: 1.5, def: -2 }, param: { id: "bd_level", name: "BD Level", value: 1, def: 0 } },
    { what: "no name and no default", description: { id: "bd_tune", value: 0.5 }, param: { id: "bd_tune", name: "bd_tune", value: 0.5, def: 0.5 } },
    { what: "an empty name and a default that is not a number", description: { id: "bd_tune", name: "", value: 2, def: "x" }, param: { name: "bd_tune", value: 1, def: 1 } },
    { what: "a choice", description: { id: "choke", value: 0.5, options: CHOKES }, param: { steps: 2, options: CHOKES } },
    { what: "a single option", description: { id: "x", value: 0, options: ["Only"] }, param: { steps: 127, options: undefined } },
    { what: "options that are not all text", description: { id: "x", value: 0, options: ["a", 1] }, param: { steps: 127, options: undefined } },
    { what: "a mute", description: { id: "mute_bd", value: 1 }, param: { steps: 1 } },
    { what: "the fill switch", description: { id: "fill", value: 0 }, param: { steps: 1 } },
    { what: "a fill setting that is not the switch", description: { id: "fill_every", value: 0 }, param: { steps: 127 } },
  ];
  for (const { what, description, param: expected } of read)
    test(`${what}`, () => {
      const got = param(description);
      for (const [key, value] of Object.entries(expected)) assert.deepEqual(got[key], value, key);
    });
});

describe("values on a parameter's grid", () => {
  const plain = param({ id: "bd_level", value: 0 });
  const choke = param({ id: "choke", value: 0, options: CHOKES });
  const mute = param({ id: "mute_bd", value: 0 });
  const cases = [
    { p: plain, value: 0.5, index: 64, quantised: 64 / 127 },
    { p: plain, value: 63.4 / 127, index: 63, quantised: 63 / 127 },
    { p: plain, value: -1, index: 0, quantised: 0 },
    { p: plain, value: 3, index: 127, quantised: 1 },
    { p: choke, value: 0.2, index: 0, quantised: 0 },
    { p: choke, value: 0.3, index: 1, quantised: 0.5 },
    { p: choke, value: 0.8, index: 2, quantised: 1 },
    { p: mute, value: 0.49, index: 0, quantised: 0 },
    { p: mute, value: 0.5, index: 1, quantised: 1 },
  ];
  for (const { p, value, index, quantised } of cases)
    test(`${p.id} at ${value} is step ${index}`, () => {
      assert.equal(stepIndex(p, value), index);
      assert.equal(quantise(p, value), quantised);
    });

  test("without a value, a parameter's own value counts", () => {
    const p = param({ id: "choke", value: 1, options: CHOKES });
    assert.equal(stepIndex(p), 2);
    assert.equal(formatValue(p), "Mutual");
  });
});

describe("what a musician reads for a value", () => {
  const cases = [
    { id: "bd_level", value: 0, text: "0" },
    { id: "bd_level", value: 0.5, text: "64" },
    { id: "bd_level", value: 1, text: "127" },
    { id: "bd_pan", value: 0, text: "L64" },
    { id: "bd_pan", value: 63 / 127, text: "L1" },
    { id: "bd_pan", value: 64 / 127, text: "C" },
    { id: "bd_pan", value: 1, text: "R63" },
    { id: "bd_tune", value: 0, text: "−64" },
    { id: "bd_tune", value: 64 / 127, text: "0" },
    { id: "bd_tune", value: 65 / 127, text: "+1" },
    { id: "mute_bd", value: 0, text: "Off" },
    { id: "mute_bd", value: 1, text: "On" },
    { id: "choke", options: CHOKES, value: 0.5, text: "CH>OH" },
  ];
  for (const { id, options, value, text } of cases)
    test(`${id} at ${value.toFixed(3)} reads "${text}"`, () => {
      assert.equal(formatValue(param({ id, value: 0, options }), value), text);
    });
});

describe("the parameter store", () => {
  const hear = (store, id) => {
    const heard = [];
    const stop = store.subscribe(id, (value) => heard.push(value));
    return { heard, stop };
  };

  test("a control hears the value when the parameter becomes known, or at once when it is", () => {
    const store = new ParamStore();
    const early = hear(store, "bd_level");
    assert.deepEqual(early.heard, []);
    store.load([{ id: "bd_level", value: 0.25 }]);
    assert.deepEqual(early.heard, [0.25]);
    assert.deepEqual(hear(store, "bd_level").heard, [0.25]);
  });

  test("set clamps, tells the controls of a change only, and ignores unknown parameters and values that are not numbers", () => {
    const store = new ParamStore();
    store.load([{ id: "bd_level", value: 0.25 }]);
    const { heard, stop } = hear(store, "bd_level");
    for (const value of [0.5, 0.5, 7, NaN, Infinity, -1]) store.set("bd_level", value);
    store.set("sd_level", 0.5);
    assert.deepEqual(heard, [0.25, 0.5, 1, 0]);
    assert.equal(store.get("sd_level"), undefined);
    stop();
    store.set("bd_level", 0.75);
    assert.deepEqual(heard, [0.25, 0.5, 1, 0], "after the control stopped listening");
    assert.equal(store.get("bd_level").value, 0.75);
  });

  test("a later state updates the descriptions and values; parameters it lacks stay known", () => {
    const store = new ParamStore();
    store.load([{ id: "bd_level", value: 0.25 }, { id: "choke", value: 0, options: ["Off", "On"] }]);
    const { heard } = hear(store, "choke");
    store.load([{ id: "choke", name: "Choke", value: 1, options: CHOKES }]);
    assert.deepEqual(heard, [0, 1]);
    const choke = store.get("choke");
    assert.deepEqual({ name: choke.name, options: choke.options, steps: choke.steps }, { name: "Choke", options: CHOKES, steps: 2 });
    assert.deepEqual(store.list.map((p) => p.id), ["choke"]);
    assert.equal(store.get("bd_level").value, 0.25);
  });

  test("a state without a readable parameter changes nothing", () => {
    const store = new ParamStore();
    store.load([{ id: "bd_level", value: 0.25 }]);
    const before = store.list;
    for (const list of [undefined, "params", [], [{ id: "" }, null]]) store.load(list);
    assert.equal(store.list, before);
    assert.equal(store.get("bd_level").value, 0.25);
  });
});
