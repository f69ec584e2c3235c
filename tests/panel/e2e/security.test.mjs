// The real program's panel server refuses what does not come from its own
// page: requests without the token, for another host or origin, for other
// paths, frames over the limit, bytes that are not HTTP, and connections
// beyond the limit. After each refusal a good page still gets its answers.

import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import net from "node:net";
import { after, before, describe, test } from "node:test";
import { connect, rawUpgrade } from "./korvoClient.mjs";
import { skipWithoutProgram, startSession, waitFor, within } from "./korvoProgram.mjs";

const MAX_MESSAGE_BYTES = 1024 * 1024;

// A plain HTTP request over its own connection: {status, headers, body}.
function httpRequest(url, { method = "GET", target, headers = {}, body = "" }) {
  const { port } = new URL(url);
  const fields = { Host: `127.0.0.1:${port}`, Connection: "close", ...headers };
  const text =
    `${method} ${target} HTTP/1.1\r\n` +
    Object.entries(fields)
      .filter(([, value]) => value !== null)
      .map(([name, value]) => `${name}: ${value}\r\n`)
      .join("") +
    "\r\n" +
    body;
  return rawUpgrade(url, { request: text });
}

// Writes bytes on a new TCP connection and resolves with what came back
// once the server closed it; rejects when it stays open past timeoutMs.
function sendBytes(port, bytes, timeoutMs = 60_000) {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host: "127.0.0.1", port });
    let received = Buffer.alloc(0);
    const timer = setTimeout(() => {
      socket.destroy();
      reject(new Error(`the server kept the connection open for ${timeoutMs} ms`));
    }, timeoutMs);
    socket.on("connect", () => socket.write(bytes));
    socket.on("data", (chunk) => {
      received = Buffer.concat([received, chunk]);
    });
    socket.on("error", () => {});
    socket.on("close", () => {
      clearTimeout(timer);
      resolve(received.toString("latin1"));
    });
  });
}

describe("panel server refusals", { skip: skipWithoutProgram }, () => {
  let session;
  let url;
  let port;
  let token;
  // Connected all along: every refusal must leave it working.
  let good;

  before(async () => {
    session = await startSession();
    ({ url, port, token } = session.korvo);
    good = session.client;
  });
  after(async () => {
    await session?.stop();
  });

  async function stillServed(what) {
    const state = await good.call("getState");
    assert.equal(state.standalone, true, `the good page after ${what}`);
  }

  test("the page: only with the token, for this host, at the document's path", async () => {
    const page = `/index.html?token=${token}`;
    const cases = [
      { what: "the document", target: page, status: 200 },
      { what: "the document at /", target: `/?token=${token}`, status: 200 },
      { what: "the document by the name localhost", target: page, headers: { Host: `localhost:${port}` }, status: 200 },
      { what: "HEAD", method: "HEAD", target: page, status: 200 },
      { what: "no token", target: "/index.html", status: 403 },
      { what: "an empty token", target: "/index.html?token=", status: 403 },
      { what: "a wrong token", target: `/index.html?token=${"0".repeat(32)}`, status: 403 },
      { what: "the token with more after it", target: `/index.html?token=${token}0`, status: 403 },
      { what: "the token given twice", target: `/index.html?token=${token}&token=${token}`, status: 403 },
      { what: "another host name", target: page, headers: { Host: `evil.example:${port}` }, status: 403 },
      { what: "another port", target: page, headers: { Host: `127.0.0.1:${port === 65535 ? 1 : port + 1}` }, status: 403 },
      { what: "the address without the port", target: page, headers: { Host: "127.0.0.1" }, status: 403 },
      { what: "no Host", target: page, headers: { Host: null }, status: 403 },
      { what: "another path", target: `/secrets.txt?token=${token}`, status: 404 },
      { what: "a name beside the document's", target: `/index.html.bak?token=${token}`, status: 404 },
      { what: "a path below the document", target: `/index.html/x?token=${token}`, status: 404 },
      { what: "the socket path without an upgrade", target: `/socket?token=${token}`, status: 404 },
      { what: "a POST", method: "POST", target: page, headers: { "Content-Length": "2" }, body: "{}", status: 405 },
    ];
    for (const c of cases) {
      const answer = await httpRequest(url, c);
      assert.equal(answer.status, c.status, `${c.what}: ${answer.statusLine}`);
      if (answer.status === 200 && c.method !== "HEAD") {
        assert.match(answer.headers["content-type"], /^text\/html/, c.what);
        assert.match(answer.body, /<html/i, c.what);
      } else if (answer.status !== 200) {
        assert.doesNotMatch(answer.body, /<html/i, `${c.what}: no document in a refusal`);
      }
      await stillServed(c.what);
    }
  });

  test("the socket: only with the token, from the page's origin, for this host", async () => {
    const socketPath = `/socket?token=${token}`;
    const cases = [
      { what: "the page's origin", options: {}, status: 101 },
      { what: "the page's origin by the name localhost", options: { headers: { Origin: `http://localhost:${port}` } }, status: 101 },
      { what: "the host by the name localhost", options: { headers: { Host: `localhost:${port}` } }, status: 101 },
      { what: "no token", options: { path: "/socket" }, status: 403 },
      { what: "a wrong token", options: { path: `/socket?token=${"f".repeat(32)}` }, status: 403 },
      { what: "a foreign origin", options: { headers: { Origin: "http://evil.example" } }, status: 403 },
      { what: "the origin on another port", options: { headers: { Origin: `http://127.0.0.1:${port + 1}` } }, status: 403 },
      { what: "the origin over https", options: { headers: { Origin: `https://127.0.0.1:${port}` } }, status: 403 },
      { what: "the origin null", options: { headers: { Origin: "null" } }, status: 403 },
      { what: "no origin", options: { headers: { Origin: null } }, status: 403 },
      { what: "another host name", options: { headers: { Host: `evil.example:${port}` } }, status: 403 },
      { what: "another path", options: { path: `/elsewhere?token=${token}` }, status: 404 },
      { what: "the document's path", options: { path: `/index.html?token=${token}` }, status: 404 },
    ];
    for (const c of cases) {
      const answer = await rawUpgrade(url, { path: socketPath, ...c.options });
      assert.equal(answer.status, c.status, `${c.what}: ${answer.statusLine}`);
      await stillServed(c.what);
    }
    await assert.rejects(connect(url.replace(token, "0".repeat(32))), (error) => error.status === 403);
    await assert.rejects(connect(url, { origin: "http://evil.example" }), (error) => error.status === 403);
    await stillServed("refused clients");
  });

  test("a frame over 1 MiB closes that connection alone; one just under is answered", async () => {
    const page = await connect(url);
    try {
      // {"id":1,"call":"seqBpm","args":[111,"xxxx…"]} of exactly the limit.
      const frame = (size) => {
        const head = '{"id":77,"call":"seqBpm","args":[111,"';
        const tail = '"]}';
        return head + "x".repeat(size - head.length - tail.length) + tail;
      };
      const answer = new Promise((resolve) => {
        page.socket.on("message", (data) => {
          const message = JSON.parse(data.toString());
          if (message.id === 77) resolve(message);
        });
      });
      page.sendRaw(frame(MAX_MESSAGE_BYTES));
      assert.deepEqual(await answer, { id: 77, result: null });
      assert.equal((await good.call("getState")).seq.bpm, 111);

      page.sendRaw(frame(MAX_MESSAGE_BYTES + 1));
      const closed = await within(page.closed, 60_000, "the close");
      // 1009 when the close frame arrives before the socket ends; a client
      // that is still sending can see the connection end first (1006).
      assert.ok([1009, 1006].includes(closed.code), `close code ${closed.code}`);
    } finally {
      await page.close();
    }
    assert.equal((await good.call("getState")).seq.bpm, 111, "the oversized call did not run");
    await stillServed("an oversized frame");
  });

  test("a binary frame closes that connection; text that is not a call is ignored", async () => {
    const page = await connect(url);
    try {
      for (const text of ["", "{", "\u0000\u0001", '"just text"', "[]", "null", "{".repeat(100) + "}".repeat(100)])
        page.sendRaw(text);
      assert.equal((await page.call("getState")).standalone, true, "the same page goes on");
      page.socket.send(Buffer.from('{"id":5,"call":"getState"}'), { binary: true });
      const closed = await within(page.closed, 60_000, "the close");
      assert.equal(closed.code, 1003);
    } finally {
      await page.close();
    }
    await stillServed("a binary frame");
  });

  test("bytes that are not HTTP end their connection", async () => {
    const cases = [
      { what: "random bytes", bytes: randomBytes(4096) },
      { what: "a broken request line", bytes: Buffer.from("GARBAGE\r\n\r\n") },
      { what: "a header over 16 KiB", bytes: Buffer.from(`GET /index.html?token=${token} HTTP/1.1\r\nX-Long: ${"a".repeat(17 * 1024)}\r\n\r\n`) },
      { what: "a WebSocket frame without a handshake", bytes: Buffer.from([0x81, 0x85, 1, 2, 3, 4, 0x7a, 0x67, 0x6f, 0x68, 0x6e]) },
    ];
    for (const c of cases) {
      const reply = await sendBytes(port, c.bytes);
      assert.ok(reply === "" || /^HTTP\/1\.1 4\d\d /.test(reply), `${c.what}: ${reply.slice(0, 40)}`);
      await stillServed(c.what);
    }
  });
});

describe("connection limit", { skip: skipWithoutProgram }, () => {
  let session;
  before(async () => {
    session = await startSession();
  });
  after(async () => {
    await session?.stop();
  });

  test("eight connections are served, a ninth is refused, and a freed place can be taken again", async () => {
    const { url } = session.korvo;
    const pages = [];
    try {
      // The session's own page is the first of eight.
      for (let n = 0; n < 7; ++n) pages.push(await connect(url));
      await assert.rejects(connect(url), "a ninth connection");
      for (const page of [session.client, ...pages]) assert.equal((await page.call("getState")).standalone, true);

      await pages.pop().close();
      // The server counts the connection as gone once it has seen the close.
      const again = await waitFor(
        () => connect(url).catch(() => null),
        Boolean,
        { intervalMs: 50, what: "a connection in the freed place" },
      );
      pages.push(again);
      assert.equal((await again.call("getState")).standalone, true);
    } finally {
      for (const page of pages) await page.close();
    }
    assert.equal((await session.client.call("getState")).standalone, true);
  });
});
