// Test client for the program's panel server: starts the headless program,
// talks the panel's socket protocol, and makes raw upgrade requests for the
// refusal cases. Every wait is bounded.
//
//   const korvo = await startKorvo(binary, { env, args });
//   const client = await connect(korvo.url);
//   await client.call("getState");
//   await client.nextEvent("tick", (t) => t.hits !== 0);
//   await client.close(); await korvo.stop();

import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import net from "node:net";
import WebSocket from "ws";

const READY_LINE = /^Korvo panel: (\S+)\s*$/;
// Deadlines, not delays: each wait ends as soon as its event comes, and only
// a program that never does what is awaited reaches one, however slow its
// build (a sanitizer's) and busy the machine.
const START_TIMEOUT_MS = 120_000;
const STOP_TIMEOUT_MS = 60_000;
const CALL_TIMEOUT_MS = 60_000;
const EVENT_TIMEOUT_MS = 60_000;
const CONNECT_TIMEOUT_MS = 60_000;
const MAX_KEPT_OUTPUT = 64 * 1024;

function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no result within ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// Starts `binaryPath --headless ...args` (or in its window, with headless
// false and a display) and waits for its "Korvo panel: URL" line. Resolves
// with {url, port, token, process, output(), stop()}. The program's update
// check is off: a test never asks the real service.
export function startKorvo(binaryPath, { env = {}, args = [], headless = true, timeoutMs = START_TIMEOUT_MS } = {}) {
  const child = spawn(binaryPath, headless ? ["--headless", ...args] : args, {
    env: { ...process.env, KORVO_NO_UPDATE_CHECK: "1", ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  const keep = (chunk) => {
    output = (output + chunk).slice(-MAX_KEPT_OUTPUT);
  };
  const exited = new Promise((resolve) => {
    child.once("exit", (code, signal) => resolve({ code, signal }));
  });
  let exitStatus = null;
  exited.then((status) => {
    exitStatus = status;
  });

  async function stop(stopTimeoutMs = STOP_TIMEOUT_MS) {
    if (exitStatus === null && child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
    try {
      return await withTimeout(exited, stopTimeoutMs, "Korvo stopping");
    } catch (error) {
      child.kill("SIGKILL");
      await exited;
      throw new Error(`Korvo did not exit within ${stopTimeoutMs} ms of SIGTERM and was killed\n${output}`);
    }
  }

  return new Promise((resolve, reject) => {
    let pending = "";
    let settled = false;
    const fail = (message) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      if (exitStatus === null) child.kill("SIGKILL");
      reject(new Error(`${message}\n--- output ---\n${output}`));
    };
    const timer = setTimeout(() => fail(`Korvo printed no panel address within ${timeoutMs} ms`), timeoutMs);

    child.stderr.setEncoding("utf8");
    child.stderr.on("data", keep);
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (chunk) => {
      keep(chunk);
      if (settled) return;
      pending += chunk;
      let newline;
      while ((newline = pending.indexOf("\n")) >= 0) {
        const line = pending.slice(0, newline).replace(/\r$/, "");
        pending = pending.slice(newline + 1);
        const match = READY_LINE.exec(line);
        if (!match) continue;
        let address;
        try {
          address = new URL(match[1]);
        } catch {
          fail(`Korvo printed an unreadable panel address: ${match[1]}`);
          return;
        }
        settled = true;
        clearTimeout(timer);
        resolve({
          url: address.href,
          port: Number(address.port),
          token: address.searchParams.get("token") ?? "",
          process: child,
          output: () => output,
          stop,
        });
        return;
      }
    });
    child.once("error", (error) => fail(`Korvo could not be started: ${error.message}`));
    exited.then(({ code, signal }) => fail(`Korvo exited (code ${code}, signal ${signal}) before printing its panel address`));
  });
}

// The socket address and the page's origin for a panel URL (the page's own
// http address with its token, or a ws:// socket address).
export function socketAddress(url) {
  const page = new URL(url);
  const token = page.searchParams.get("token") ?? "";
  return {
    socket: `ws://${page.host}/socket?token=${encodeURIComponent(token)}`,
    origin: `http://127.0.0.1:${page.port}`,
    host: page.hostname,
    port: Number(page.port),
    token,
  };
}

// Opens the panel socket. Resolves with the client once open; rejects with
// the refusal's status (error.status) when the server does not upgrade.
export function connect(url, { origin, callTimeoutMs = CALL_TIMEOUT_MS, timeoutMs = CONNECT_TIMEOUT_MS } = {}) {
  const address = socketAddress(url);
  const ws = new WebSocket(address.socket, {
    origin: origin ?? address.origin,
    handshakeTimeout: timeoutMs,
    maxPayload: 16 * 1024 * 1024,
  });
  return new Promise((resolve, reject) => {
    ws.once("unexpected-response", (request, response) => {
      const error = new Error(`the server refused the socket with ${response.statusCode}`);
      error.status = response.statusCode;
      response.resume();
      ws.terminate();
      reject(error);
    });
    ws.once("error", reject);
    ws.once("open", () => {
      ws.off("error", reject);
      resolve(new PanelClient(ws, callTimeoutMs));
    });
  });
}

class PanelClient {
  #ws;
  #nextId = 1;
  #calls = new Map();
  #listeners = new Set();
  #firstPayloads = new Map(); // event name -> the first payload since the connection opened
  #callTimeoutMs;

  constructor(ws, callTimeoutMs) {
    this.#ws = ws;
    this.#callTimeoutMs = callTimeoutMs;
    // Frames that were not a well-formed answer or event, as received.
    this.unreadable = [];
    this.closed = new Promise((resolve) => {
      ws.once("close", (code, reason) => {
        const error = new Error(`the socket closed (${code}) before the answer`);
        for (const call of this.#calls.values()) {
          clearTimeout(call.timer);
          call.reject(error);
        }
        this.#calls.clear();
        resolve({ code, reason: reason.toString() });
      });
    });
    ws.on("error", () => {});
    ws.on("message", (data, isBinary) => this.#receive(data, isBinary));
  }

  get socket() {
    return this.#ws;
  }

  get isOpen() {
    return this.#ws.readyState === WebSocket.OPEN;
  }

  #receive(data, isBinary) {
    const text = data.toString();
    let message;
    try {
      message = isBinary ? undefined : JSON.parse(text);
    } catch {
      message = undefined;
    }
    if (typeof message !== "object" || message === null || Array.isArray(message)) {
      this.unreadable.push(text);
      return;
    }
    if (typeof message.id === "number" && "result" in message) {
      const call = this.#calls.get(message.id);
      if (!call) {
        this.unreadable.push(text);
        return;
      }
      this.#calls.delete(message.id);
      clearTimeout(call.timer);
      call.resolve(message.result);
    } else if (typeof message.event === "string") {
      if (!this.#firstPayloads.has(message.event)) this.#firstPayloads.set(message.event, message.payload);
      for (const listener of [...this.#listeners]) listener(message.event, message.payload);
    } else {
      this.unreadable.push(text);
    }
  }

  // Calls `name`; resolves with the raw result (null stays null). Rejects
  // when no answer comes within the call timeout or the socket closes first.
  call(name, ...args) {
    return this.callWithTimeout(this.#callTimeoutMs, name, ...args);
  }

  callWithTimeout(timeoutMs, name, ...args) {
    const id = this.#nextId++;
    return new Promise((resolve, reject) => {
      if (!this.isOpen) {
        reject(new Error(`"${name}": the socket is not open`));
        return;
      }
      const timer = setTimeout(() => {
        this.#calls.delete(id);
        reject(new Error(`"${name}": no answer within ${timeoutMs} ms`));
      }, timeoutMs);
      this.#calls.set(id, { resolve, reject, timer });
      this.#ws.send(JSON.stringify({ id, call: name, args }));
    });
  }

  // Sends a frame as it is, for malformed-input tests.
  sendRaw(text) {
    this.#ws.send(text);
  }

  // The payload of the first event `name` this page got since it connected,
  // whether it came before this call or comes later.
  firstEvent(name) {
    if (this.#firstPayloads.has(name)) return Promise.resolve(this.#firstPayloads.get(name));
    return this.nextEvent(name);
  }

  // The payload of the next event `name` from now on that the predicate
  // accepts.
  nextEvent(name, predicate = () => true, timeoutMs = EVENT_TIMEOUT_MS) {
    return new Promise((resolve, reject) => {
      const done = () => {
        clearTimeout(timer);
        this.#listeners.delete(listener);
      };
      const listener = (event, payload) => {
        if (event !== name) return;
        let accepted;
        try {
          accepted = predicate(payload);
        } catch (error) {
          done();
          reject(error);
          return;
        }
        if (accepted) {
          done();
          resolve(payload);
        }
      };
      const timer = setTimeout(() => {
        done();
        reject(new Error(`no "${name}" event within ${timeoutMs} ms`));
      }, timeoutMs);
      this.#listeners.add(listener);
      this.closed.then(() => {
        if (!this.#listeners.has(listener)) return;
        done();
        reject(new Error(`the socket closed before a "${name}" event`));
      });
    });
  }

  // Records the payloads of every event `name` from now on, in order, and
  // their arrival times (performance.now(), ms), until stop().
  events(name) {
    const payloads = [];
    const times = [];
    const listener = (event, payload) => {
      if (event !== name) return;
      payloads.push(payload);
      times.push(performance.now());
    };
    this.#listeners.add(listener);
    return {
      payloads,
      times,
      stop: () => {
        this.#listeners.delete(listener);
      },
    };
  }

  // Closes the socket and waits (bounded) until it is closed.
  async close(timeoutMs = 2000) {
    if (this.#ws.readyState === WebSocket.CLOSED) return this.closed;
    this.#ws.close(1000);
    try {
      return await withTimeout(this.closed, timeoutMs, "closing the socket");
    } catch {
      this.#ws.terminate();
      return this.closed;
    }
  }
}

// Sends a WebSocket upgrade request by hand and resolves with the server's
// answer: {status (0 when it closed without one), statusLine, headers, body}.
// `headers` are added to (or, with the value null, taken out of) a
// well-formed request with the right Origin; `request` replaces the whole
// request text.
export function rawUpgrade(url, { path, headers = {}, request, timeoutMs = CONNECT_TIMEOUT_MS } = {}) {
  const address = socketAddress(url);
  const target = path ?? new URL(address.socket).pathname + new URL(address.socket).search;
  const fields = {
    Host: `127.0.0.1:${address.port}`,
    Connection: "Upgrade",
    Upgrade: "websocket",
    "Sec-WebSocket-Version": "13",
    "Sec-WebSocket-Key": randomBytes(16).toString("base64"),
    Origin: address.origin,
  };
  for (const [name, value] of Object.entries(headers)) {
    const existing = Object.keys(fields).find((key) => key.toLowerCase() === name.toLowerCase());
    if (existing) delete fields[existing];
    if (value !== null && value !== undefined) fields[name] = value;
  }
  const text =
    request ??
    `GET ${target} HTTP/1.1\r\n` +
      Object.entries(fields)
        .map(([name, value]) => `${name}: ${value}\r\n`)
        .join("") +
      "\r\n";

  return new Promise((resolve, reject) => {
    const socket = net.connect({ host: address.host, port: address.port });
    let received = Buffer.alloc(0);
    let settled = false;
    const finish = (result, error) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      socket.destroy();
      if (error) reject(error);
      else resolve(result);
    };
    const parse = (complete) => {
      const raw = received.toString("latin1");
      const end = raw.indexOf("\r\n\r\n");
      if (end < 0) {
        if (complete) finish({ status: 0, statusLine: "", headers: {}, body: raw });
        return;
      }
      const [statusLine, ...lines] = raw.slice(0, end).split("\r\n");
      const responseHeaders = {};
      for (const line of lines) {
        const colon = line.indexOf(":");
        if (colon > 0) responseHeaders[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
      }
      const status = Number(/^HTTP\/1\.[01] (\d{3})/.exec(statusLine)?.[1] ?? 0);
      const body = raw.slice(end + 4);
      const length = Number(responseHeaders["content-length"] ?? NaN);
      // A switch has no body; a refusal is read up to its length or the close.
      if (status === 101 || complete || (Number.isFinite(length) && body.length >= length))
        finish({ status, statusLine, headers: responseHeaders, body });
    };
    const timer = setTimeout(() => {
      if (received.length > 0) parse(true);
      finish(null, new Error(`no answer to the upgrade request within ${timeoutMs} ms`));
    }, timeoutMs);
    socket.on("connect", () => socket.write(text, "latin1"));
    socket.on("data", (chunk) => {
      received = Buffer.concat([received, chunk]);
      parse(false);
    });
    socket.on("end", () => parse(true));
    socket.on("close", () => parse(true));
    socket.on("error", (error) => {
      if (received.length > 0) parse(true);
      else finish(null, error);
    });
  });
}
