// The table of native functions as the program's tests read it from the
// source: one "name: count," line per function between the table's first
// and last line, giving the same table the panel runs with.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";
import { nativeFunctionArity } from "../../../build-panel-model/resources/panel/src/nativeCalls.js";

const SOURCE = new URL("../../../resources/panel/src/nativeCalls.ts", import.meta.url);
const FIRST = "export const nativeFunctionArity = {";
const LAST = "} as const;";
const ENTRY = /^\s+(\w+): (\d+),$/;

describe("native function table", () => {
  test("every line between the table's first and last is one entry the program's tests can read, and they give the panel's table", () => {
    const lines = readFileSync(SOURCE, "utf8").split("\n");
    const first = lines.indexOf(FIRST);
    assert.ok(first >= 0, `no line "${FIRST}"`);
    const last = lines.indexOf(LAST, first);
    assert.ok(last > first, `no line "${LAST}" after the table's first`);
    const read = {};
    for (const line of lines.slice(first + 1, last)) {
      const entry = ENTRY.exec(line);
      assert.ok(entry, `not an entry: ${JSON.stringify(line)}`);
      assert.ok(!(entry[1] in read), `${entry[1]} twice`);
      read[entry[1]] = Number(entry[2]);
    }
    assert.deepEqual(read, { ...nativeFunctionArity });
  });
});
