// A soak of the headless program: a busy pattern plays while four panel
// clients call native functions at random as fast as they are answered, for a
// bounded time, on loopback only. It checks that every call is answered, that
// no client goes without ticks (a fast caller must not starve the others),
// that memory stays flat after the first minute (or the first fifth of a
// shorter run), and that SIGTERM ends the program cleanly with its state
// saved. It prints the memory curve.
//
//   node tests/soak/soak.mjs [SECONDS]        (default 600)
//
// KORVO_BINARY names the program (default: the Release build's).

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { connect, startKorvo } from "../panel/e2e/korvoClient.mjs";
import { KORVO_BINARY, makePlace, readSettingsValues } from "../panel/e2e/korvoProgram.mjs";

const seconds = Number(process.argv[2] ?? 600);
const CLIENTS = 4;
const SAMPLE_MS = Math.min(10_000, (seconds * 1000) / 20);
// Longest stretch a client may go without a tick while the pattern plays:
// long enough for a busy machine, short enough for a stalled message
// thread. How often ticks come is measured by bench/panel/tick-pace.mjs.
const LONGEST_TICK_GAP_MS = 5000;
// Growth allowed from the end of the warm-up to the end, in KiB.
const FLAT_KIB = 4096;

const PARAMETERS = ["bd_decay", "bd_tune", "sd_snappy", "ch_decay", "cp_level", "master_volume", "rev_decay", "dly_fdbk"];
const pick = (list) => list[Math.floor(Math.random() * list.length)];
const randomInt = (n) => Math.floor(Math.random() * n);

// One random call with its arguments: edits, transport, auditions, reads.
function randomCall() {
  switch (randomInt(10)) {
    case 0:
      return ["setParam", pick(PARAMETERS), Math.random()];
    case 1:
      return ["seqLane", randomInt(16), randomInt(0x10000), 0, 16, 3];
    case 2:
      return ["seqBpm", 60 + randomInt(180)];
    case 3:
      return ["seqSwing", 0.5 + Math.random() / 4];
    case 4:
      return ["audition", randomInt(16)];
    case 5:
      return ["fillPress", Math.random() < 0.5];
    case 6:
      return ["seqAccent", Math.random()];
    case 7:
      return ["seqMutes", randomInt(0x10000) & randomInt(0x10000) & randomInt(0x10000)];
    case 8:
      return ["transport", "play"];
    default:
      return ["getState"];
  }
}

function rssKiB(pid) {
  const match = /^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
  return match ? Number(match[1]) : 0;
}

const place = makePlace("korvo-soak-");
const korvo = await startKorvo(KORVO_BINARY, { env: place.env });
const clients = [];
for (let i = 0; i < CLIENTS; ++i) clients.push(await connect(korvo.url));

try {
  // Every lane busy, then play.
  for (let lane = 0; lane < 16; ++lane) await clients[0].call("seqLane", lane, 0x5555 | (0x1111 << lane % 4), 0, 16, 3);
  await clients[0].call("seqBpm", 140);
  await clients[0].call("transport", "play");

  const ticks = clients.map((client) => client.events("tick"));
  const end = performance.now() + seconds * 1000;
  const counts = clients.map(() => ({ sent: 0, answered: 0, refused: 0 }));
  const failures = [];

  const callers = clients.map(async (client, index) => {
    while (performance.now() < end) {
      const [name, ...args] = randomCall();
      counts[index].sent++;
      try {
        await client.call(name, ...args);
        counts[index].answered++;
      } catch (error) {
        // A refusal is an answer; a missing answer is a failure.
        if (/no result|closed|timed out/i.test(String(error.message))) {
          failures.push(`${name}: ${error.message}`);
        } else {
          counts[index].answered++;
          counts[index].refused++;
        }
      }
    }
  });

  const curve = [];
  const sampler = (async () => {
    const started = performance.now();
    while (performance.now() < end) {
      curve.push({ s: Math.round((performance.now() - started) / 1000), kib: rssKiB(korvo.process.pid) });
      await sleep(SAMPLE_MS);
    }
    curve.push({ s: Math.round((performance.now() - started) / 1000), kib: rssKiB(korvo.process.pid) });
  })();

  await Promise.all([...callers, sampler]);
  for (const t of ticks) t.stop();

  console.log("memory (RSS, KiB) by second:", curve.map((p) => `${p.s}:${p.kib}`).join(" "));
  console.log("calls per client:", counts.map((c) => `${c.answered}/${c.sent} answered (${c.refused} refused)`).join(", "));
  const gaps = ticks.map((t) => {
    let longest = 0;
    for (let i = 1; i < t.times.length; ++i) longest = Math.max(longest, t.times[i] - t.times[i - 1]);
    return { count: t.times.length, longest: Math.round(longest) };
  });
  console.log("ticks per client:", gaps.map((g) => `${g.count} (longest gap ${g.longest} ms)`).join(", "));

  assert.deepEqual(failures, [], "calls without an answer");
  for (const c of counts) assert.equal(c.answered, c.sent, "every call answered");
  for (const g of gaps) {
    assert.ok(g.count >= seconds, `a client got only ${g.count} ticks in ${seconds} s`);
    assert.ok(g.longest <= LONGEST_TICK_GAP_MS, `a client went ${g.longest} ms without a tick`);
  }
  const warm = curve.find((p) => p.s >= Math.min(60, seconds / 5)) ?? curve[0];
  const last = curve[curve.length - 1];
  console.log(`memory after warm-up ${warm.kib} KiB at ${warm.s} s, at the end ${last.kib} KiB`);
  assert.ok(last.kib - warm.kib <= FLAT_KIB, `memory grew by ${last.kib - warm.kib} KiB after the warm-up`);
} finally {
  for (const client of clients) await client.close();
}

const status = await korvo.stop();
assert.equal(status.code, 0, `exit status on SIGTERM: ${JSON.stringify(status)}`);
assert.ok(readSettingsValues(place.appSettingsFile).filterState, "the quit saved no state");
place.remove();
console.log("soak passed");
