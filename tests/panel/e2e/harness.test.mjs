// The test client itself, against a fake panel server and fake programs, so
// that it is known to work before it is pointed at the real program.

import assert from "node:assert/strict";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { connect, rawUpgrade, startKorvo } from "./korvoClient.mjs";
import { NO_ANSWER, startFakeNative } from "./fakeNative.mjs";

const handlers = {
  echo: (args) => args,
  nothing: () => null,
  slow: async () => {
    await sleep(150);
    return "slow";
  },
  never: () => NO_ANSWER,
  ticks: (args, connection) => {
    for (let n = 1; n <= 5; ++n) connection.emit("tick", { n });
    connection.emit("other", { n: 3 });
    return args[0];
  },
};

describe("socket client", () => {
  let server;
  before(async () => {
    server = await startFakeNative({ handlers });
  });
  after(async () => {
    await server.close();
  });

  test("matches answers to calls by id, keeps null, and sends the page's origin", async () => {
    const client = await connect(server.url);
    try {
      const [slow, echo, nothing] = await Promise.all([
        client.call("slow"),
        client.call("echo", 1, "two", { three: [3] }),
        client.call("nothing"),
      ]);
      assert.equal(slow, "slow");
      assert.deepEqual(echo, [1, "two", { three: [3] }]);
      assert.equal(nothing, null);
      assert.equal(server.upgrades.at(-1).origin, `http://127.0.0.1:${server.port}`);
      assert.deepEqual(client.unreadable, []);
    } finally {
      await client.close();
    }
  });

  test("a call that is never answered rejects after its timeout", async () => {
    // The connection's own bound for calls is far longer: the call's ends it.
    const callTimeoutMs = 600_000;
    const client = await connect(server.url, { callTimeoutMs });
    try {
      const started = Date.now();
      await assert.rejects(client.callWithTimeout(200, "never"), /no answer within 200 ms/);
      assert.ok(Date.now() - started < callTimeoutMs);
      assert.deepEqual(await client.call("echo", "still"), ["still"], "the socket stays usable");
    } finally {
      await client.close();
    }
  });

  test("nextEvent skips events the predicate refuses; a recorder keeps every event in order", async () => {
    const client = await connect(server.url);
    try {
      const recorder = client.events("tick");
      const third = client.nextEvent("tick", (tick) => tick.n === 3);
      await client.call("ticks", "done");
      assert.deepEqual(await third, { n: 3 });
      recorder.stop();
      await client.call("ticks", "again");
      assert.deepEqual(
        recorder.payloads.map((tick) => tick.n),
        [1, 2, 3, 4, 5],
      );
      await assert.rejects(client.nextEvent("tick", () => true, 100), /no "tick" event within 100 ms/);
    } finally {
      await client.close();
    }
  });

  test("frames that are neither answers nor events are kept aside, not thrown", async () => {
    const client = await connect(server.url);
    try {
      const frames = ["{", "[]", "null", '{"id": 999, "result": 1}', '{"event": 5}'];
      for (const frame of frames) server.sendRawAll(frame);
      assert.deepEqual(await client.call("echo", "after"), ["after"]);
      assert.deepEqual(client.unreadable, frames);
    } finally {
      await client.close();
    }
  });

  test("a dropped server fails calls and waits at once; a restarted server is reachable again", async () => {
    const port = server.port;
    // Bounds far beyond the test's run: only the close can end these waits.
    const timeoutMs = 600_000;
    const client = await connect(server.url, { callTimeoutMs: timeoutMs });
    const waiting = client.call("never");
    const event = client.nextEvent("tick", () => true, timeoutMs);
    await server.waitForCall((call) => call.name === "never");
    const started = Date.now();
    server.dropAll();
    await assert.rejects(waiting, /closed/);
    await assert.rejects(event, /closed/);
    assert.ok(Date.now() - started < timeoutMs, "rejected when the socket closed, not at the timeout");
    await assert.rejects(client.call("echo"), /not open/);

    await server.close();
    await assert.rejects(connect(server.url));
    server = await startFakeNative({ port, handlers });
    const again = await connect(server.url);
    try {
      assert.deepEqual(await again.call("echo", "back"), ["back"]);
    } finally {
      await again.close();
    }
  });

  test("raw upgrade requests get the server's answer", async () => {
    const cases = [
      { what: "well-formed", options: {}, status: 101 },
      { what: "wrong token", options: { path: "/socket?token=nope" }, status: 403 },
      { what: "foreign origin", options: { headers: { Origin: "http://example.invalid" } }, status: 403 },
      { what: "no origin", options: { headers: { Origin: null } }, status: 403 },
      { what: "other path", options: { path: `/elsewhere?token=${server.token}` }, status: 404 },
    ];
    for (const c of cases) {
      const answer = await rawUpgrade(server.url, c.options);
      assert.equal(answer.status, c.status, c.what);
    }
    const wrongToken = server.url.replace(server.token, "nope");
    await assert.rejects(connect(wrongToken), (error) => error.status === 403);
  });
});

describe("starting the program", () => {
  let folder;
  before(() => {
    folder = mkdtempSync(path.join(tmpdir(), "korvo-harness-"));
  });
  after(() => {
    rmSync(folder, { recursive: true, force: true });
  });

  function fakeProgram(name, body) {
    const file = path.join(folder, name);
    writeFileSync(file, `#!/usr/bin/env node\n${body}\n`);
    chmodSync(file, 0o755);
    return file;
  }

  test("waits for the panel line, passes arguments and environment, and stops with SIGTERM", async () => {
    const program = fakeProgram(
      "ready",
      `console.log("starting " + JSON.stringify(process.argv.slice(2)) + " " + process.env.KORVO_TEST_VALUE);
       setTimeout(() => console.log("Korvo panel: http://127.0.0.1:45678/index.html?token=t0k3n&ui=%7B%7D"), 100);
       setInterval(() => {}, 1000);`,
    );
    const korvo = await startKorvo(program, { env: { KORVO_TEST_VALUE: "seen" }, args: ["--extra"] });
    assert.equal(korvo.port, 45678);
    assert.equal(korvo.token, "t0k3n");
    assert.equal(korvo.url, "http://127.0.0.1:45678/index.html?token=t0k3n&ui=%7B%7D");
    assert.match(korvo.output(), /starting \["--headless","--extra"\] seen/);
    assert.deepEqual(await korvo.stop(), { code: null, signal: "SIGTERM" });
  });

  // Only the case that waits for nothing has the short bound: the others end
  // as soon as the program does something, however long a busy machine
  // takes to start it.
  const failures = [
    { what: "exits early", body: `console.error("no audio"); process.exit(3);`, message: /exited \(code 3[\s\S]*no audio/ },
    { what: "never says where", body: `setInterval(() => {}, 1000);`, message: /no panel address within 500 ms/, timeoutMs: 500 },
    { what: "prints a broken address", body: `console.log("Korvo panel: ::nonsense"); setInterval(() => {}, 1000);`, message: /unreadable panel address/ },
  ];
  for (const c of failures) {
    test(`fails when the program ${c.what}`, async () => {
      const program = fakeProgram(c.what.replace(/\W+/g, "-"), c.body);
      await assert.rejects(startKorvo(program, { timeoutMs: c.timeoutMs }), c.message);
    });
  }

  test("stop kills a program that ignores SIGTERM, within its bound", async () => {
    const program = fakeProgram(
      "stubborn",
      `process.on("SIGTERM", () => {});
       console.log("Korvo panel: http://127.0.0.1:1/index.html?token=x");
       setInterval(() => {}, 1000);`,
    );
    const korvo = await startKorvo(program);
    await assert.rejects(korvo.stop(300), /did not exit within 300 ms/);
    assert.equal(korvo.process.signalCode, "SIGKILL");
  });
});
