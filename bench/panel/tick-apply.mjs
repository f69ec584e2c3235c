// What the panel costs while a busy pattern plays, in headless Chromium on
// the real program, for each interface: the script time to apply one tick
// (measured inside the page around each frame's tick work) and frames per
// second; and the gzipped size of the built document.
//
//   node bench/panel/tick-apply.mjs [--seconds N] [--interfaces a,b] [--skin name] [--json]
//
// KORVO_BINARY and KORVO_CHROMIUM name the program and the browser as in the
// end-to-end tests.

import { gzipSync } from "node:zlib";
import { setTimeout as sleep } from "node:timers/promises";
import { startSession } from "../../tests/panel/e2e/korvoProgram.mjs";
import { buildPanel, launchBrowser, openPanel, startPageServer } from "../../tests/panel/e2e/panelPage.mjs";

const args = process.argv.slice(2);
const seconds = Number(args[args.indexOf("--seconds") + 1]) > 0 ? Number(args[args.indexOf("--seconds") + 1]) : 6;
const asJson = args.includes("--json");
const INTERFACES = ["full", "quadraverb", "kamon", "hanko", "radar"];
const interfaces = args.includes("--interfaces") ? args[args.indexOf("--interfaces") + 1].split(",") : INTERFACES;
const skin = args.includes("--skin") ? args[args.indexOf("--skin") + 1] : "trinitron";

function quantile(sorted, q) {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

const html = buildPanel();
const gzipBytes = gzipSync(Buffer.from(html)).length;

const session = await startSession();
const browser = await launchBrowser();
let pageServer;
try {
  // Every lane busy, at lengths and rates that keep every lane moving, all
  // steps with accents and changing velocities, quick.
  const client = session.client;
  const lengths = [16, 12, 64, 7, 32, 5, 48, 16, 9, 16, 24, 16, 13, 16, 11, 64];
  for (let lane = 0; lane < 16; ++lane) {
    const vel = Array.from({ length: 64 }, (_, s) => (20 + ((s * 37 + lane * 11) % 107)).toString(16).padStart(2, "0")).join("");
    await client.call("seqLane", lane, 0xffffffff, 0xffffffff, lengths[lane], lane % 3 === 0 ? 5 : 3, 0x11111111, 0x11111111, vel, 0xffff, 0x1111);
  }
  await client.call("seqBpm", 200);
  await client.call("transport", "play");

  pageServer = await startPageServer(html, session.korvo);
  const results = {};
  for (const iface of interfaces) results[iface] = await measure(iface);
  const result = { seconds, skin, interfaces: results, documentBytes: Buffer.byteLength(html), documentGzipBytes: gzipBytes };
  if (asJson) console.log(JSON.stringify(result, null, 2));
  else {
    const ms = (v) => `${v.toFixed(3)} ms`;
    console.log(`skin        ${skin}`);
    for (const [iface, r] of Object.entries(results)) {
      console.log(`${iface.padEnd(11)} ticks ${String(r.ticksApplied).padStart(4)} in ${seconds} s, tick apply median ${ms(r.tickApplyMs.median)}, p95 ${ms(r.tickApplyMs.p95)}, p99 ${ms(r.tickApplyMs.p99)}, max ${ms(r.tickApplyMs.max)}; ${r.framesPerSecond.toFixed(1)} fps`);
      if (r.pageProblems.length) console.log(`${"".padEnd(11)} page problems: ${r.pageProblems.join("; ")}`);
    }
    console.log(`document    ${result.documentBytes} bytes, ${result.documentGzipBytes} gzipped (${(result.documentGzipBytes / 1024).toFixed(1)} KiB)`);
  }

  // One interface: the page opened on it, ticks timed while parameters move
  // as they do while a host automates them.
  async function measure(iface) {
    await client.call("appAction", `ui:${JSON.stringify({ iface, skin, radar: true })}`);
    const { page, context, problems } = await openPanel(browser, pageServer);
    await page.locator(`.korvo[data-iface="${iface}"][data-skin="${skin}"]`).waitFor({ timeout: 5000 });
    await page.evaluate(() => {
      window.__korvoTickTimes = [];
    });
    let moving = true;
    const automation = (async () => {
      for (let i = 0; moving; ++i) {
        await client.call("setParam", "bd_decay", (i % 128) / 127);
        await client.call("setParam", "volume", ((i * 3) % 128) / 127);
        await sleep(30);
      }
    })();
    const frames = await page.evaluate(
      (ms) =>
        new Promise((resolve) => {
          let count = 0;
          const start = performance.now();
          const step = (now) => {
            ++count;
            if (now - start < ms) requestAnimationFrame(step);
            else resolve({ count, ms: now - start });
          };
          requestAnimationFrame(step);
        }),
      seconds * 1000,
    );
    moving = false;
    await automation;
    const times = await page.evaluate(() => window.__korvoTickTimes);
    await context.close();
    const sorted = [...times].sort((a, b) => a - b);
    return {
      ticksApplied: times.length,
      tickApplyMs: {
        median: quantile(sorted, 0.5),
        p95: quantile(sorted, 0.95),
        p99: quantile(sorted, 0.99),
        max: sorted.at(-1) ?? NaN,
        mean: times.reduce((a, b) => a + b, 0) / Math.max(1, times.length),
      },
      framesPerSecond: (frames.count * 1000) / frames.ms,
      pageProblems: problems,
    };
  }
} finally {
  await browser.close();
  await pageServer?.close();
  await session.stop();
}
