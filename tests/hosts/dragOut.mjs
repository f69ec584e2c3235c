// Dragging the pattern as MIDI out of Korvo's panel, in a window on an Xvfb
// screen, onto another program: korvo_xdnd_target, which takes files dropped
// on it over XDND and keeps their bytes.

import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { waitFor } from "../panel/e2e/korvoProgram.mjs";

export const DROP_TARGET = process.env.KORVO_XDND_TARGET;

const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8", timeout: 60_000 }).trim();

// The note-on times, in ticks, of `key` in a standard MIDI file.
export function noteOnTimes(bytes, key) {
  assert.equal(bytes.subarray(0, 4).toString("latin1"), "MThd", "a MIDI file");
  const times = [];
  for (let at = 8 + bytes.readUInt32BE(4); at + 8 <= bytes.length; ) {
    const end = at + 8 + bytes.readUInt32BE(at + 4);
    const isTrack = bytes.subarray(at, at + 4).toString("latin1") === "MTrk";
    let p = at + 8;
    let time = 0;
    let status = 0;
    const number = () => {
      let value = 0;
      let byte;
      do {
        byte = bytes[p++];
        value = value * 128 + (byte & 0x7f);
      } while (byte & 0x80);
      return value;
    };
    while (isTrack && p < end) {
      time += number();
      if (bytes[p] & 0x80) status = bytes[p++];
      if (status === 0xff || status === 0xf0 || status === 0xf7) {
        if (status === 0xff) p++; // the meta event's type
        const length = number();
        p += length;
      } else {
        const kind = status & 0xf0;
        const note = bytes[p++];
        const velocity = kind === 0xc0 || kind === 0xd0 ? 0 : bytes[p++];
        if (kind === 0x90 && velocity > 0 && note === key) times.push(time);
      }
    }
    at = end;
  }
  return times;
}

// Opens the Files sheet in the panel and drags "Drag MIDI" onto a drop target
// shown at `targetArea` ([x, y, width, height] on the screen, clear of the
// panel's Files button and sheet). The panel fills `window` ({x, y, width,
// height}) and shows the page at `url`; `browser` lays the same page out to
// find where things are. Resolves with the dropped file's path and bytes.
export async function dragPatternOut({ browser, url, window, targetArea, folder }) {
  const page = await browser.newPage({ viewport: { width: window.width, height: window.height } });
  await page.goto(url);
  const filesButton = page.getByRole("button", { name: "Files", exact: true });
  const files = await filesButton.boundingBox();
  await filesButton.click();
  const drag = await page.getByRole("menuitem", { name: "Drag the pattern as MIDI" }).boundingBox();
  await page.close();
  const centre = (box) => [window.x + box.x + box.width / 2, window.y + box.y + box.height / 2].map((n) => String(Math.round(n)));
  const crop = `${Math.round(drag.width)}x${Math.round(drag.height)}+${Math.round(window.x + drag.x)}+${Math.round(window.y + drag.y)}`;
  const screen = () => execFileSync("import", ["-window", "root", "-crop", crop, "png:-"]);

  const dropped = path.join(folder, "dropped");
  const heard = [];
  const target = spawn(DROP_TARGET, [dropped, ...targetArea.map(String)], { stdio: ["ignore", "pipe", "inherit"] });
  target.stdout.on("data", (data) => heard.push(...data.toString().split("\n").filter(Boolean)));
  try {
    await waitFor(() => heard, (lines) => lines.includes("ready"), { what: "the drop target's window" });
    const before = screen();
    xdotool("mousemove", ...centre(files), "click", "1");
    await waitFor(screen, (now) => !now.equals(before), { intervalMs: 100, what: "the file sheet drawn in the window" });
    xdotool("mousemove", ...centre(drag));
    xdotool("mousedown", "1");
    // Carried over the other program's window until it feels the drag.
    const [x, y] = [targetArea[0] + targetArea[2] / 2, targetArea[1] + targetArea[3] / 2].map(Math.round);
    let step = 0;
    await waitFor(
      () => {
        xdotool("mousemove", String(x + (step++ % 2)), String(y));
        return heard;
      },
      (lines) => lines.includes("over"),
      { intervalMs: 100, what: "the drag over the drop target" },
    );
    xdotool("mouseup", "1");
    await waitFor(() => heard, (lines) => lines.includes("dropped 1"), { what: "the drop" });
  } finally {
    target.kill();
  }
  return { path: readFileSync(dropped, "utf8").trim(), bytes: readFileSync(`${dropped}.1`) };
}

// What the drop must hold: "Korvo pattern.mid" with the bass drum on every
// fourth step (the lane set with seqLane 0, 0x1111), at 96 ticks a beat.
export function assertDroppedPattern({ path: dropped, bytes }) {
  assert.equal(path.basename(dropped), "Korvo pattern.mid");
  assert.deepEqual(noteOnTimes(bytes, 36), [0, 96, 192, 288], "the bass drum on every fourth step, at 96 ticks a beat");
}
