// The built panel in Debian's Chromium against the real program.
//
// The page comes from a small loopback server of the test's own that serves
// the panel built from this tree and passes the page's socket through to the
// program, with the program's token, Host and Origin in the upgrade. So the
// page under test is this tree's panel even when the program embeds an older
// one, and the program can be stopped and another started behind the same
// page address, as the editor's web view sees a program come back.

import { spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

// The program looks for no update while it is tested: it talks to this
// machine only.
process.env.KORVO_NO_UPDATE_CHECK ??= "1";

export const CHROMIUM = process.env.KORVO_CHROMIUM ?? "/usr/bin/chromium";
export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
export const ARTEFACTS = path.resolve(ROOT, process.env.KORVO_ARTEFACT_DIR ?? "tests/panel/artefacts");

// Builds the panel into a temporary folder; resolves with its HTML.
export function buildPanel() {
  const outDir = mkdtempSync(path.join(tmpdir(), "korvo-panel-"));
  try {
    const built = spawnSync(process.execPath, [path.join(ROOT, "resources/panel/build.mjs"), "--outDir", outDir], {
      cwd: ROOT,
      encoding: "utf8",
      env: { ...process.env, INIT_CWD: ROOT },
    });
    if (built.status !== 0) throw new Error(`the panel did not build:\n${built.stderr}${built.stdout}`);
    return readFileSync(path.join(outDir, "index.html"), "utf8");
  } finally {
    rmSync(outDir, { recursive: true, force: true });
  }
}

// The page's server. `program` is {url} of the running program (its panel
// address); setProgram() points the socket at another one.
export async function startPageServer(html, program) {
  const token = randomBytes(12).toString("hex");
  let target = new URL(program.url);
  const pairs = new Set();
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    if (url.pathname !== "/index.html" || url.searchParams.get("token") !== token) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      "Content-Type": "text/html; charset=utf-8",
      "Cache-Control": "no-store",
      "Content-Security-Policy":
        "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: blob:; font-src data:; " +
        `connect-src ws://127.0.0.1:${server.address().port}`,
    });
    response.end(html);
  });
  server.on("upgrade", (request, socket, head) => {
    socket.on("error", () => {});
    const to = target;
    const upstream = net.connect({ host: "127.0.0.1", port: Number(to.port) });
    upstream.on("error", () => socket.destroy());
    upstream.on("connect", () => {
      const lines = [`GET /socket?token=${to.searchParams.get("token")} HTTP/1.1`];
      for (let i = 0; i < request.rawHeaders.length; i += 2) {
        const name = request.rawHeaders[i];
        let value = request.rawHeaders[i + 1];
        if (/^host$/i.test(name)) value = `127.0.0.1:${to.port}`;
        if (/^origin$/i.test(name)) value = `http://127.0.0.1:${to.port}`;
        lines.push(`${name}: ${value}`);
      }
      upstream.write(`${lines.join("\r\n")}\r\n\r\n`);
      if (head.length) upstream.write(head);
      socket.pipe(upstream);
      upstream.pipe(socket);
    });
    const pair = { socket, upstream };
    pairs.add(pair);
    const drop = () => {
      pairs.delete(pair);
      socket.destroy();
      upstream.destroy();
    };
    socket.on("close", drop);
    upstream.on("close", drop);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const ui = new URL(program.url).searchParams.get("ui");
  return {
    url: `http://127.0.0.1:${server.address().port}/index.html?token=${token}${ui ? `&ui=${encodeURIComponent(ui)}` : ""}`,
    setProgram(next) {
      target = new URL(next.url);
    },
    close() {
      for (const pair of pairs) {
        pair.socket.destroy();
        pair.upstream.destroy();
      }
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

// The bound of every wait on the page: it returns as soon as the page is
// there, and only a page that never gets there (something broken) reaches it,
// however slow the program's build and busy the machine.
export const PAGE_DEADLINE_MS = 120_000;

export function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: ["--no-sandbox"], timeout: PAGE_DEADLINE_MS });
}

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

let marks = 0;

// Logs a mark on the page's console and resolves once it has arrived here.
async function consoleMark(page) {
  const text = `korvo-test: mark ${++marks}`;
  const arrived = page.waitForEvent("console", (message) => message.text() === text);
  await page.evaluate((mark) => console.debug(mark), text);
  await arrived;
}

// Opens the panel in a new browser context; resolves once it shows the
// program's state. `frames` collects the calls the page sends; `problems`
// its errors.
//
// whileRestarting(during) runs `during`, in which the program behind the page
// stops and another comes up: until `during` has resolved (with the page
// connected again), the page's failed attempts to open its own socket are
// expected and kept in `reconnects`, not in `problems`. Anything else, and
// such a failure outside that window, is still a problem.
export async function openPanel(browser, pageServer, { width = 1152, height = 720, scale = 1 } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: scale, acceptDownloads: true });
  context.setDefaultTimeout(PAGE_DEADLINE_MS);
  context.setDefaultNavigationTimeout(PAGE_DEADLINE_MS);
  const page = await context.newPage();
  const problems = [];
  const reconnects = [];
  const frames = [];
  // Chromium's words for a socket that could not be opened, for the page's
  // own socket address only.
  const address = new URL(pageServer.url);
  const ownSocket = `ws://${address.host}/socket?token=${encodeURIComponent(address.searchParams.get("token") ?? "")}`;
  const failedOwnSocket = new RegExp(`^WebSocket connection to '${escapeRegExp(ownSocket)}' failed(: .*)?$`);
  let restarting = false;
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() !== "error") return;
    if (restarting && failedOwnSocket.test(message.text())) reconnects.push(message.text());
    else problems.push(`console: ${message.text()}`);
  });
  page.on("websocket", (ws) =>
    ws.on("framesent", (frame) => {
      try {
        const call = JSON.parse(frame.payload);
        frames.push({ name: call.call, args: call.args, at: Date.now() });
      } catch {
        // not a call
      }
    }),
  );
  await page.goto(pageServer.url);
  await page.locator(".korvo.ready").waitFor();
  return {
    context,
    page,
    problems,
    reconnects,
    frames,
    async whileRestarting(during) {
      restarting = true;
      try {
        const result = await during();
        // The page's messages come in order: once a mark logged now has
        // arrived, so has every failure logged during the restart.
        await consoleMark(page);
        return result;
      } finally {
        restarting = false;
      }
    },
  };
}

// A step's button in the grid: `voice` by name, `n` from 1.
export const step = (page, voice, n, fill = false) => page.getByRole("button", { name: `${voice} ${fill ? "fill step" : "step"} ${n}`, exact: true });

// Chooses `item` in the header's menu `name`.
export async function menu(page, name, item) {
  await page.getByRole("button", { name, exact: true }).click();
  await page.getByRole("menuitem", { name: item, exact: true }).click();
}

export function saveScreenshot(page, name) {
  mkdirSync(ARTEFACTS, { recursive: true });
  const file = path.join(ARTEFACTS, name);
  return page.screenshot({ path: file }).then(() => file);
}

// The boxes of every visible control, for checks of overlap and fit.
export function controlBoxes(page) {
  return page.evaluate(() => {
    const selector = "button, select, input, [role=slider], [role=spinbutton], [role=meter]";
    const boxes = [];
    for (const el of document.querySelectorAll(selector)) {
      if (el.closest("[hidden], .pop-sheet, .modal-backdrop, .visually-hidden")) continue;
      const style = getComputedStyle(el);
      if (style.visibility === "hidden" || style.display === "none") continue;
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      // Controls inside another control (a readout's input) belong to it.
      if (el.parentElement?.closest(selector)) continue;
      boxes.push({
        name: el.getAttribute("aria-label") || el.textContent.trim() || el.tagName,
        left: r.left,
        top: r.top,
        right: r.right,
        bottom: r.bottom,
      });
    }
    return { boxes, width: innerWidth, height: innerHeight };
  });
}

// Pairs of controls whose boxes overlap by more than `slack` pixels, and
// controls that leave the window.
export function layoutFaults({ boxes, width, height }, slack = 0.5) {
  const faults = [];
  for (const b of boxes)
    if (b.left < -slack || b.top < -slack || b.right > width + slack || b.bottom > height + slack) faults.push(`${b.name} leaves the window`);
  const sorted = [...boxes].sort((a, b) => a.left - b.left);
  for (let i = 0; i < sorted.length; ++i) {
    const a = sorted[i];
    for (let j = i + 1; j < sorted.length && sorted[j].left < a.right - slack; ++j) {
      const b = sorted[j];
      const x = Math.min(a.right, b.right) - Math.max(a.left, b.left);
      const y = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
      if (x > slack && y > slack) faults.push(`${a.name} overlaps ${b.name}`);
    }
  }
  return faults;
}
