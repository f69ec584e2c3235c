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

// MIDI learn as the program keeps it, for the page's tests: the target
// waiting for a MIDI control and the mappings, changed by the learn calls
// with the program's rules, every change told in a tick. `params` are the
// parameter IDs it can learn besides the buttons: the transport's, the
// kit's, the solos, the pads and the sixteen patterns. attach(server) sends
// the ticks to a server's pages; move() is a control moved on a MIDI device.
// `problem` says why the mapping saved for new sessions was not used.
const LEARN_VOICES = ["bd", "sd", "lt", "mt", "ht", "lc", "mc", "hc", "rs", "cl", "ma", "cp", "cb", "ch", "oh", "cy"];
const LEARN_ACTIONS = ["play", "stop", "fill", "tap", "kit_prev", "kit_next", "tempo", "swing", "accent"];
const LEARN_PATTERNS = Array.from({ length: 16 }, (_, n) => `pattern_${n + 1}`);
const LEARN_INPUTS = ["cc", "cc14", "rel2", "rel64", "note"];
const MAX_MAPPINGS = 128;

export function fakeLearn({ params = [], mappings = [], saved = "Saved as the mapping for new sessions", problem = "" } = {}) {
  const learn = { armed: "", mappings: mappings.map((m) => ({ ...m })) };
  const known = new Set([...params, ...LEARN_ACTIONS, ...LEARN_PATTERNS, ...LEARN_VOICES.flatMap((v) => [`solo_${v}`, `pad_${v}`])]);
  const fits = (m, input) => (m.input === "note" ? input === "note" : input !== "note" && (input !== "cc14" || m.number <= 31));
  const index = (value) => (Number.isInteger(value) && value >= 0 && value < learn.mappings.length ? value : -1);
  let server = null;
  const snapshot = () => ({ armed: learn.armed, mappings: learn.mappings.map((m) => ({ ...m })), ...(problem ? { problem } : {}) });
  const changed = () => server?.emitAll("tick", { learn: snapshot() });
  let taps = 0;
  return {
    knows: (target) => known.has(target),
    state: snapshot,
    get taps() {
      return taps;
    },
    attach(to) {
      server = to;
    },
    handlers: {
      learnStart: (args) => {
        if (args.length !== 1 || typeof args[0] !== "string") return false;
        if (args[0] !== "" && !known.has(args[0])) return false;
        learn.armed = args[0];
        changed();
        return true;
      },
      learnRemove: (args) => {
        const at = args.length === 1 ? index(args[0]) : -1;
        if (at < 0) return false;
        learn.mappings.splice(at, 1);
        changed();
        return true;
      },
      learnClear: () => {
        learn.mappings = [];
        changed();
        return null;
      },
      learnInput: (args) => {
        const at = args.length === 2 ? index(args[0]) : -1;
        if (at < 0 || !LEARN_INPUTS.includes(args[1]) || !fits(learn.mappings[at], args[1])) return false;
        if (learn.mappings[at].input === args[1]) return false;
        learn.mappings[at].input = args[1];
        changed();
        return true;
      },
      learnSaveDefault: () => saved,
      tapTempo: () => {
        ++taps;
        return null;
      },
    },
    // A control moved on a MIDI device (channel 1..16): the waiting target
    // learns it, in place of any mapping of that target or from that
    // source, and stops waiting. False when nothing was waiting.
    move({ channel = 1, input = "cc", number }) {
      if (learn.armed === "" || learn.mappings.length >= MAX_MAPPINGS) return false;
      const control = input === "note";
      learn.mappings = learn.mappings.filter((m) => m.target !== learn.armed && !(m.channel === channel && (m.input === "note") === control && m.number === number));
      learn.mappings.push({ target: learn.armed, channel, input, number });
      learn.armed = "";
      changed();
      return true;
    },
  };
}

// The pattern bank and the song as the program keeps them, for the page's
// tests: sixteen patterns of lanes (step masks, lengths and rates only),
// names, the pattern the editor shows, the one playing and the one
// waiting, the song, all changed by the bank's calls with the program's
// rules and told in a tick with a new revision. getPattern answers the
// lanes with the bank and the song beside them, as the state has them. A
// pattern's content goes out as an object of strings and is taken back
// only as such. `steps` gives patterns their lanes' low step masks:
// {pattern: {voice: mask}}.
// attach(server) sends the ticks to a server's pages; loopEnd() is the
// playing pattern's loop ending, playEntry() the song moving on.
// refuse(name) makes a call answer false from then on. `older` makes
// getPattern answer the lanes alone, as an older program's does.
const BANK_PATTERNS = 16;
const BANK_LANES = 16;

export function fakeBank({ names = {}, steps = {}, entries = [], atOnce = false, notes = -1, songOn = false, loop = true, playing = false, older = false } = {}) {
  const emptyLanes = () => ({
    lo: Array(BANK_LANES).fill(0),
    hi: Array(BANK_LANES).fill(0),
    alo: Array(BANK_LANES).fill(0),
    ahi: Array(BANK_LANES).fill(0),
    length: Array(BANK_LANES).fill(16),
    rate: Array(BANK_LANES).fill(3),
  });
  const patterns = Array.from({ length: BANK_PATTERNS }, (_, n) => ({ name: names[n] ?? "", lanes: emptyLanes() }));
  for (const [n, lanes] of Object.entries(steps)) for (const [voice, mask] of Object.entries(lanes)) patterns[n].lanes.lo[voice] = mask >>> 0;
  const bank = { selected: 0, playing: 0, queued: -1, atOnce, notes };
  const song = { on: songOn, loop, entries: entries.map((e) => [...e]) };
  const refused = new Set();
  let transport = playing;
  let entry = -1;
  let rev = 1;
  let server = null;

  const isPattern = (n) => Number.isInteger(n) && n >= 0 && n < BANK_PATTERNS;
  const used = (p) => p.lanes.lo.some((m) => m !== 0) || p.lanes.hi.some((m) => m !== 0);
  const copyLanes = (lanes) => Object.fromEntries(Object.entries(lanes).map(([key, list]) => [key, [...list]]));
  const seq = () => ({ rev, ...copyLanes(patterns[bank.selected].lanes), bpm: 120, playing: transport });
  const tickNow = () => server?.emitAll("tick", { rev, pattern: bank.playing, queued: bank.queued, entry, playing: transport });
  const changed = () => {
    ++rev;
    tickNow();
  };
  // A call the test refuses answers false and changes nothing.
  const rule = (name, act) => (args) => (refused.has(name) ? false : act(args));
  const readLanes = (text) => {
    let lanes;
    try {
      lanes = JSON.parse(text);
    } catch {
      return null;
    }
    const keys = ["lo", "hi", "alo", "ahi", "length", "rate"];
    const fits = lanes && typeof lanes === "object" && Object.keys(lanes).length === keys.length && keys.every((k) => Array.isArray(lanes[k]) && lanes[k].length === BANK_LANES && lanes[k].every(Number.isInteger));
    return fits ? lanes : null;
  };
  const validEntry = (e) => Array.isArray(e) && e.length === 2 && isPattern(e[0]) && Number.isInteger(e[1]) && e[1] >= 1 && e[1] <= 16;

  const bankState = () => ({ ...bank, names: patterns.map((p) => p.name), used: patterns.map(used) });
  const songState = () => ({ on: song.on, loop: song.loop, entries: song.entries.map((e) => [...e]) });

  return {
    state: () => ({ seq: seq(), bank: bankState(), song: songState() }),
    // Pattern `n` as the program has it.
    pattern: (n) => ({ name: patterns[n].name, lanes: copyLanes(patterns[n].lanes) }),
    get bank() {
      return { ...bank };
    },
    get song() {
      return songState();
    },
    attach(to) {
      server = to;
    },
    refuse(name) {
      refused.add(name);
    },
    accept(name) {
      refused.delete(name);
    },
    // The transport plays or stops, as from the host.
    setPlaying(on) {
      transport = on;
      tickNow();
    },
    // The playing pattern's loop ends: the one waiting takes over.
    loopEnd() {
      if (bank.queued >= 0) [bank.playing, bank.queued] = [bank.queued, -1];
      tickNow();
    },
    // The song plays entry `index`, or none (-1).
    playEntry(index) {
      entry = index;
      if (index >= 0) bank.playing = song.entries[index][0];
      tickNow();
    },
    handlers: {
      getPattern: () => (older ? seq() : { ...seq(), bank: bankState(), song: songState() }),
      transport: (args) => {
        transport = args[0] === "play";
        tickNow();
        return null;
      },
      patternSelect: rule("patternSelect", ([n]) => {
        if (!isPattern(n)) return false;
        bank.selected = n;
        if (!song.on) {
          if (!transport || bank.atOnce || n === bank.playing) [bank.playing, bank.queued] = [n, -1];
          else bank.queued = n;
        }
        changed();
        return true;
      }),
      patternGet: ([n]) => (isPattern(n) ? { name: patterns[n].name, data: { lanes: JSON.stringify(patterns[n].lanes) } } : null),
      patternPut: rule("patternPut", ([n, data]) => {
        if (!isPattern(n) || !data || typeof data !== "object" || Object.keys(data).join() !== "lanes" || typeof data.lanes !== "string") return false;
        const lanes = readLanes(data.lanes);
        if (!lanes) return false;
        patterns[n].lanes = lanes;
        changed();
        return true;
      }),
      patternClear: rule("patternClear", ([n]) => {
        if (!isPattern(n)) return false;
        patterns[n].lanes = emptyLanes();
        changed();
        return true;
      }),
      patternRename: rule("patternRename", ([n, name]) => {
        if (!isPattern(n) || typeof name !== "string" || [...name].length > 24 || /[\u0000-\u001f\u007f]/.test(name)) return false;
        patterns[n].name = name;
        changed();
        return true;
      }),
      patternSwitch: rule("patternSwitch", ([mode]) => {
        if (mode !== "end" && mode !== "now") return false;
        bank.atOnce = mode === "now";
        changed();
        return true;
      }),
      patternNotes: rule("patternNotes", ([octave]) => {
        if (!(octave === -1 || (Number.isInteger(octave) && octave >= 0 && octave <= 9))) return false;
        bank.notes = octave;
        changed();
        return true;
      }),
      songSet: rule("songSet", ([list]) => {
        if (!Array.isArray(list) || list.length > 64 || !list.every(validEntry)) return false;
        song.entries = list.map((e) => [...e]);
        changed();
        return true;
      }),
      songMode: rule("songMode", ([on]) => {
        if (typeof on !== "boolean") return false;
        song.on = on;
        changed();
        return true;
      }),
      songLoop: rule("songLoop", ([on]) => {
        if (typeof on !== "boolean") return false;
        song.loop = on;
        changed();
        return true;
      }),
      // The steps of a lane of the pattern the editor shows: the touched
      // steps (and the length and rate, when touched) as the page sent them.
      seqSteps: rule("seqSteps", (args) => {
        const [voice, lo, hi, length, rate, alo, ahi] = args;
        const [touchedLo, touchedHi, , touchedLane] = args.slice(11);
        if (!Number.isInteger(voice) || voice < 0 || voice >= BANK_LANES) return false;
        const lanes = patterns[bank.selected].lanes;
        const merge = (held, given, touched) => ((held & ~touched) | (given & touched)) >>> 0;
        lanes.lo[voice] = merge(lanes.lo[voice], lo, touchedLo);
        lanes.hi[voice] = merge(lanes.hi[voice], hi, touchedHi);
        lanes.alo[voice] = merge(lanes.alo[voice], alo, touchedLo);
        lanes.ahi[voice] = merge(lanes.ahi[voice], ahi, touchedHi);
        if (touchedLane & 1) lanes.length[voice] = length;
        if (touchedLane & 2) lanes.rate[voice] = rate;
        changed();
        return true;
      }),
    },
  };
}
