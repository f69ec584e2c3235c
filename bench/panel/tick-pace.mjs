// How often the real program sends its status ticks, measured on the wall
// clock: every frame for about a second after a change, then four a second
// while idle, and every frame while a pattern plays. The cadence itself is
// tested with a controlled clock (tests/panel/PanelControllerTest.cpp); this
// shows what the program's timer makes of it on this machine.
//
//   node bench/panel/tick-pace.mjs [--json]
//
// KORVO_BINARY names the program as in the end-to-end tests.

import { intervals, median, recordUntil, startSession } from "../../tests/panel/e2e/korvoProgram.mjs";

const FRAME_MS = 1000 / 60;
const asJson = process.argv.includes("--json");

const session = await startSession();
const client = session.client;
const result = {};
try {
  await client.nextEvent("tick", () => true);
  await client.call("setParam", "ht_tune", 0.2);
  const changedAt = performance.now();
  const idleFrom = changedAt + 1300;
  const { times } = await recordUntil(client, "tick", (r) => r.times.filter((t) => t > idleFrom).length >= 12);
  result.busyMedianMs = median(intervals(times.filter((t) => t < changedAt + 900)));
  result.idleMedianMs = median(intervals(times.filter((t) => t > idleFrom)));
  result.quickForMs = Math.max(...times.filter((t, i) => i > 0 && t - times[i - 1] < 60)) - changedAt;

  await client.call("seqLane", 0, 0xffff, 0, 16, 3);
  await client.call("transport", "play");
  await client.nextEvent("tick", (tick) => tick.playing);
  const playing = await recordUntil(client, "tick", (r) => r.payloads.length >= 120);
  result.playingMedianMs = median(intervals(playing.times));
  await client.call("transport", "stop");
} finally {
  await session.stop();
}

if (asJson) {
  console.log(JSON.stringify(result));
} else {
  const frames = (ms) => `${ms.toFixed(1)} ms (${(ms / FRAME_MS).toFixed(2)} frames)`;
  console.log(`after a change: a tick every ${frames(result.busyMedianMs)}, for ${result.quickForMs.toFixed(0)} ms`);
  console.log(`idle: a tick every ${result.idleMedianMs.toFixed(0)} ms (expected 250)`);
  console.log(`playing: a tick every ${frames(result.playingMedianMs)}`);
}
