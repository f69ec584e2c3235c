// A stand-in for the program's panel server on the loopback interface, for
// tests that run without the program: serves a page under the panel's
// Content-Security-Policy and answers socket calls from a table of handlers.
// It checks the token and the Origin like the real server is expected to.

import http from "node:http";
import { WebSocketServer } from "ws";

export const NO_ANSWER = Symbol("no answer");
const MAX_MESSAGE_BYTES = 1024 * 1024;
const WAIT_DEADLINE_MS = 60_000;

// handlers: {name: (args, connection) => result | Promise<result> | NO_ANSWER}.
// Calls without a handler are answered with null.
export async function startFakeNative({ port = 0, token = "fake-token", page = "", handlers = {} } = {}) {
  const calls = [];
  const upgrades = [];
  const connections = new Set();
  const waiters = new Set();
  let refusing = false;

  const server = http.createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    if (url.pathname !== "/index.html" || url.searchParams.get("token") !== token) {
      response.writeHead(404).end();
      return;
    }
    const actualPort = server.address().port;
    response.writeHead(200, {
      "Content-Type": "text/html; charset=utf-8",
      "Cache-Control": "no-store",
      "Content-Security-Policy":
        "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: blob:; " +
        `connect-src ws://127.0.0.1:${actualPort}`,
    });
    response.end(page);
  });
  const sockets = new WebSocketServer({ noServer: true, maxPayload: MAX_MESSAGE_BYTES });

  server.on("upgrade", (request, socket, head) => {
    const url = new URL(request.url, "http://127.0.0.1");
    const expectedOrigin = `http://127.0.0.1:${server.address().port}`;
    const upgrade = { path: url.pathname, origin: request.headers.origin, refused: 0 };
    upgrades.push(upgrade);
    for (const waiter of [...waiters]) waiter();
    const refuse = (status) => {
      upgrade.refused = status;
      socket.end(`HTTP/1.1 ${status} ${http.STATUS_CODES[status]}\r\nContent-Length: 0\r\nConnection: close\r\n\r\n`);
      for (const waiter of [...waiters]) waiter();
    };
    if (refusing) return refuse(503);
    if (url.pathname !== "/socket") return refuse(404);
    if (url.searchParams.get("token") !== token || request.headers.origin !== expectedOrigin) return refuse(403);
    sockets.handleUpgrade(request, socket, head, (ws) => accept(ws));
  });

  function accept(ws) {
    const connection = {
      ws,
      emit: (event, payload) => ws.send(JSON.stringify({ event, payload })),
    };
    connections.add(connection);
    ws.on("close", () => connections.delete(connection));
    ws.on("error", () => {});
    ws.on("message", async (data) => {
      let message;
      try {
        message = JSON.parse(data.toString());
      } catch {
        return;
      }
      const call = { id: message.id, name: message.call, args: message.args, connection };
      calls.push(call);
      for (const waiter of [...waiters]) waiter();
      const handler = handlers[call.name];
      let result = null;
      try {
        result = handler ? await handler(call.args, connection) : null;
      } catch {
        result = null;
      }
      if (result === NO_ANSWER || ws.readyState !== ws.OPEN) return;
      ws.send(JSON.stringify({ id: call.id, result: result === undefined ? null : result }));
    });
  }

  // Resolves with what `find` finds, checked now and after every call and
  // refusal.
  function waitUntil(find, timeoutMs, failure) {
    return new Promise((resolve, reject) => {
      const check = () => {
        const found = find();
        if (!found) return;
        waiters.delete(check);
        clearTimeout(timer);
        resolve(found);
      };
      const timer = setTimeout(() => {
        waiters.delete(check);
        reject(new Error(failure()));
      }, timeoutMs);
      waiters.add(check);
      check();
    });
  }

  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", resolve);
  });
  const actualPort = server.address().port;

  return {
    port: actualPort,
    token,
    url: `http://127.0.0.1:${actualPort}/index.html?token=${token}`,
    calls,
    upgrades,
    connections,
    handlers,
    // Calls named `name` so far.
    callsNamed: (name) => calls.filter((call) => call.name === name),
    // Resolves with the first call (from the start) that the predicate
    // accepts; bounded by a deadline that only a page that never makes the
    // call reaches.
    waitForCall(predicate, timeoutMs = WAIT_DEADLINE_MS) {
      return waitUntil(() => calls.find(predicate), timeoutMs, () => `no such call within ${timeoutMs} ms; calls: ${calls.map((c) => c.name).join(", ")}`);
    },
    // Resolves with the first upgrade request (from the start) that the
    // predicate accepts, once answered if refused; bounded like waitForCall.
    waitForUpgrade(predicate, timeoutMs = WAIT_DEADLINE_MS) {
      return waitUntil(() => upgrades.find(predicate), timeoutMs, () => `no such upgrade request within ${timeoutMs} ms`);
    },
    emitAll(event, payload) {
      for (const connection of connections) connection.emit(event, payload);
    },
    sendRawAll(text) {
      for (const connection of connections) connection.ws.send(text);
    },
    // While refusing, socket upgrades get 503, as from a server that is
    // still starting.
    setRefusing(on) {
      refusing = on;
    },
    // Drops every socket at once, as a crashing server would.
    dropAll() {
      for (const connection of connections) connection.ws.terminate();
    },
    async close() {
      for (const connection of connections) connection.ws.terminate();
      sockets.close();
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
