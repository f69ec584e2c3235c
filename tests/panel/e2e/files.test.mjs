// File actions of the real program through the browser dialogs, the client
// acting as the page: a save arrives as a "fileSave" download, an open asks
// with "fileOpen" and is answered with the file's bytes in pieces.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { assertNear, makePlace, parameter, skipWithoutProgram, startSession } from "./korvoProgram.mjs";

const PIECE_BYTES = 512 * 1024;

// Runs a call that saves through the dialog; resolves with its reply and the
// download it caused.
async function saveThroughDialog(client, name, ...args) {
  const download = client.nextEvent("fileSave", () => true);
  const reply = await client.call(name, ...args);
  const file = await download;
  return { reply, file, bytes: Buffer.from(file.data, "base64") };
}

// Runs a call that opens through the dialog and answers the dialog with
// `answer(request)`; resolves with the call's reply and the request.
async function openThroughDialog(client, name, args, answer) {
  const asked = client.nextEvent("fileOpen", () => true);
  const reply = client.call(name, ...args);
  const request = await asked;
  await answer(request);
  return { reply: await reply, request };
}

// Sends a file the way the page does: base64 pieces of at most `pieceBytes`
// raw bytes, the last one marked.
async function sendFile(client, request, fileName, bytes, pieceBytes = PIECE_BYTES) {
  if (bytes.length === 0) {
    assert.equal(await client.call("fileOpened", request.req, fileName, "", true), null);
    return;
  }
  for (let start = 0; start < bytes.length; start += pieceBytes) {
    const piece = bytes.subarray(start, start + pieceBytes);
    const last = start + pieceBytes >= bytes.length;
    assert.equal(await client.call("fileOpened", request.req, fileName, piece.toString("base64"), last), null);
  }
}

const cancel = (client) => (request) => client.call("fileOpened", request.req);

// What a load may change: every parameter value and the whole pattern.
function soundAndPattern(state) {
  return { params: state.params.map((p) => [p.id, p.value]), seq: { ...state.seq, playing: undefined, rev: undefined } };
}

describe("presets through the browser dialogs", { skip: skipWithoutProgram }, () => {
  let session;
  let client;
  let preset; // the bytes of the saved preset
  let saved; // the sound and pattern it holds
  const state = () => client.call("getState");

  before(async () => {
    session = await startSession();
    client = session.client;
  });
  after(async () => {
    await session?.stop();
  });

  test("a saved preset arrives as a download", async () => {
    await client.call("setParam", "bd_decay", 20 / 127);
    await client.call("seqLane", 4, 0xf0f0, 0, 16, 3, 0x1010, 0, "44".repeat(64));
    await client.call("seqBpm", 140);
    saved = soundAndPattern(await state());

    const { reply, file, bytes } = await saveThroughDialog(client, "exchange", "presetSave");
    assert.deepEqual(reply, { msg: "Saved" });
    assert.deepEqual(Object.keys(file), ["req", "title", "name", "data"]);
    assert.equal(file.title, "Save preset");
    assert.match(file.name, /\.korvopreset$/);
    assert.match(bytes.toString("utf8"), /^<\?xml/);
    preset = bytes;
  });

  test("loading it back in pieces restores the sound and the pattern", async () => {
    await client.call("setParam", "bd_decay", 1);
    await client.call("seqLane", 4, 0x000f, 0, 32, 2);
    await client.call("seqBpm", 90);
    assert.notDeepEqual(soundAndPattern(await state()), saved);

    // Small pieces, so that the file comes in several.
    const pieceBytes = Math.ceil(preset.length / 3);
    const { reply, request } = await openThroughDialog(client, "exchange", ["presetLoad"], (request) =>
      sendFile(client, request, "Chosen.korvopreset", preset, pieceBytes),
    );
    assert.deepEqual(Object.keys(request), ["req", "title", "accept"]);
    assert.equal(request.title, "Load preset");
    assert.equal(request.accept, ".korvopreset");
    // The page reloads its whole view after a preset.
    assert.deepEqual(reply, { msg: "Loaded", reload: true });
    const now = await state();
    assert.deepEqual(soundAndPattern(now), saved);
    assert.equal(now.seq.bpm, 140);
    assertNear(parameter(now, "bd_decay").value, 20 / 127, "bd_decay");
  });

  test("a file that is not a good preset is refused and changes nothing", async () => {
    const sound = await saveThroughDialog(client, "exchange", "soundSave", 0);
    const cases = [
      { what: "a truncated preset", bytes: () => preset.subarray(0, Math.floor(preset.length / 2)) },
      { what: "random bytes", bytes: () => randomBytes(3000) },
      { what: "an empty file", bytes: () => Buffer.alloc(0) },
      { what: "text that is not UTF-8", bytes: () => Buffer.concat([preset.subarray(0, 200), Buffer.from([0xff, 0xfe, 0xc0])]) },
      { what: "a sound file", bytes: () => sound.bytes },
      { what: "a preset over the size limit", bytes: () => Buffer.concat([preset, Buffer.alloc(5 * 1024 * 1024, 0x20)]) },
    ];
    await client.call("setParam", "bd_decay", 64 / 127);
    const before = soundAndPattern(await state());
    for (const c of cases) {
      const { reply } = await openThroughDialog(client, "exchange", ["presetLoad"], (request) =>
        sendFile(client, request, "Damaged.korvopreset", c.bytes()),
      );
      assert.equal(typeof reply.msg, "string", c.what);
      assert.ok(reply.msg !== "" && reply.msg !== "Loaded", `${c.what}: "${reply.msg}"`);
      assert.deepEqual(soundAndPattern(await state()), before, `${c.what} changed the state`);
    }
  });

  test("a piece that is not base64 ends the transfer with a refusal", async () => {
    const before = soundAndPattern(await state());
    const { reply } = await openThroughDialog(client, "exchange", ["presetLoad"], async (request) => {
      await client.call("fileOpened", request.req, "Broken.korvopreset", preset.subarray(0, 100).toString("base64"), false);
      await client.call("fileOpened", request.req, "Broken.korvopreset", "%%% not base64 %%%", true);
    });
    assert.ok(reply.msg !== "" && reply.msg !== "Loaded", `"${reply.msg}"`);
    assert.deepEqual(soundAndPattern(await state()), before);
  });

  test("cancelling the dialog answers with an empty message; pieces for another request are ignored", async () => {
    const before = soundAndPattern(await state());
    const { reply } = await openThroughDialog(client, "exchange", ["presetLoad"], async (request) => {
      // Meant for no open dialog: ignored, the dialog stays open.
      await sendFile(client, { req: request.req + 1000 }, "Other.korvopreset", preset);
      await cancel(client)(request);
    });
    assert.deepEqual(reply, { msg: "" });
    assert.deepEqual(soundAndPattern(await state()), before);
    // The dialog is closed: a late piece for it finds nothing.
    assert.equal(await client.call("fileOpened", 1, "Late.korvopreset", preset.toString("base64"), true), null);
    assert.deepEqual(soundAndPattern(await state()), before);
  });

  test("a download goes to the page that asked alone; while a dialog is open other file actions are busy", async () => {
    const other = await session.openPage();
    const elsewhere = other.events("fileSave");
    const { reply, file } = await saveThroughDialog(client, "exchange", "presetSave");
    assert.deepEqual(reply, { msg: "Saved" });
    assert.match(file.name, /\.korvopreset$/);
    // By the answer to a later call on the other page, a download sent to it would have come.
    await other.call("getState");
    elsewhere.stop();
    assert.deepEqual(elsewhere.payloads, []);

    const askedOther = other.events("fileOpen");
    const { reply: cancelled } = await openThroughDialog(client, "exchange", ["presetLoad"], async (request) => {
      for (const args of [["presetSave"], ["presetLoad"], ["soundSave", 0], ["midiExport"]])
        assert.deepEqual(await other.call("exchange", ...args), { msg: "Busy" }, args[0]);
      await cancel(client)(request);
    });
    assert.deepEqual(cancelled, { msg: "" });
    askedOther.stop();
    assert.deepEqual(askedOther.payloads, [], "no dialog opened on the other page");
    await other.close();
  });

  test("a page that goes away with a dialog open leaves no dialog behind", async () => {
    const page = await session.openPage();
    const asked = page.nextEvent("fileOpen", () => true);
    const lost = page.call("exchange", "presetLoad").catch(() => "closed");
    await asked;
    await page.close();
    await lost;
    // The next load is not refused as busy.
    const { reply } = await openThroughDialog(client, "exchange", ["presetLoad"], cancel(client));
    assert.deepEqual(reply, { msg: "" });
  });
});

describe("sounds and MIDI through the browser dialogs", { skip: skipWithoutProgram }, () => {
  let session;
  let client;
  const state = () => client.call("getState");

  before(async () => {
    session = await startSession();
    client = session.client;
  });
  after(async () => {
    await session?.stop();
  });

  test("a sound saved from one voice and loaded back restores that voice alone", async () => {
    await client.call("setParam", "sd_snappy", 10 / 127);
    const { reply, file, bytes } = await saveThroughDialog(client, "exchange", "soundSave", 1);
    assert.deepEqual(reply, { msg: "Saved" });
    assert.match(file.name, /\.korvosound$/);

    await client.call("setParam", "sd_snappy", 1);
    await client.call("setParam", "bd_tune", 0);
    const loaded = await openThroughDialog(client, "exchange", ["soundLoad"], (request) => {
      assert.equal(request.accept, ".korvosound");
      return sendFile(client, request, file.name, bytes);
    });
    assert.deepEqual(loaded.reply, { msg: "Loaded", voice: 1 });
    const now = await state();
    assertNear(parameter(now, "sd_snappy").value, 10 / 127, "sd_snappy");
    assert.equal(parameter(now, "bd_tune").value, 0, "another voice is left alone");
  });

  test("soundSave with a voice out of range saves nothing", async () => {
    for (const voice of [-1, 16, 99]) {
      const downloads = client.events("fileSave");
      assert.deepEqual(await client.call("exchange", "soundSave", voice), { msg: "" }, `voice ${voice}`);
      downloads.stop();
      assert.deepEqual(downloads.payloads, []);
    }
  });

  test("an exported pattern reads back as the pattern for the page to set", async () => {
    await client.call("seqLane", 0, 0x1111, 0, 16, 3);
    await client.call("seqLane", 2, 0x0404, 0, 16, 3, 0x0400, 0);
    await client.call("seqBpm", 100);
    const { reply, file, bytes } = await saveThroughDialog(client, "exchange", "midiExport");
    assert.deepEqual(reply, { msg: "Saved" });
    assert.equal(file.name, "Korvo pattern 100 BPM.mid");
    assert.equal(bytes.subarray(0, 4).toString("latin1"), "MThd");

    const loaded = await openThroughDialog(client, "exchange", ["midiImport"], (request) => {
      assert.equal(request.accept, ".mid,.midi");
      return sendFile(client, request, file.name, bytes);
    });
    assert.equal(loaded.reply.msg, "Imported");
    const { seq } = loaded.reply;
    assert.equal(seq.length, 16);
    assert.equal(seq.bpm, 100);
    assert.equal(seq.lanes[0].slice(0, 16), "1000100010001000");
    assert.equal(seq.lanes[2].slice(0, 16), "0010000000200000");
    assert.equal(seq.lanes[1], "0".repeat(64));

    const refused = await openThroughDialog(client, "exchange", ["midiImport"], (request) =>
      sendFile(client, request, "noise.mid", randomBytes(200)),
    );
    assert.deepEqual(refused.reply, { msg: "Not a MIDI file" });
  });
});

describe("rendering the loop", { skip: skipWithoutProgram }, () => {
  let session;
  before(async () => {
    session = await startSession();
  });
  after(async () => {
    await session?.stop();
  });

  // The render ends after the call has returned; its download still goes to
  // the page that asked.
  test(
    "bars at 120 BPM arrive as stereo WAVE files of 4-byte samples, two seconds a bar",
    async () => {
      const client = session.client;
      await client.call("seqLane", 0, 0x1111, 0, 16, 3);
      await client.call("seqBpm", 120);
      for (const bars of [1, 2]) {
        const { reply, file, bytes } = await saveThroughDialog(client, "exchange", "wav", bars);
        assert.deepEqual(reply, { msg: "Saved" });
        assert.match(file.name, /\.wav$/);
        const wave = readWave(bytes);
        assert.deepEqual([wave.channels, wave.bits], [2, 32], `${bars} bars`);
        assert.ok([44100, 48000, 88200, 96000].includes(wave.rate), `rate ${wave.rate}`);
        assert.equal(wave.dataBytes, wave.rate * 2 * bars * 2 * 4, `${bars} bars of stereo 4-byte samples`);
      }
    },
  );
});

// The format and data size of a RIFF/WAVE file.
function readWave(bytes) {
  assert.equal(bytes.toString("latin1", 0, 4), "RIFF");
  assert.equal(bytes.readUInt32LE(4), bytes.length - 8, "the RIFF size");
  assert.equal(bytes.toString("latin1", 8, 12), "WAVE");
  const chunks = {};
  for (let at = 12; at + 8 <= bytes.length; ) {
    const id = bytes.toString("latin1", at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    chunks[id] = { at: at + 8, size };
    at += 8 + size + (size & 1);
  }
  assert.ok(chunks["fmt "] && chunks.data, `chunks: ${Object.keys(chunks)}`);
  const fmt = chunks["fmt "].at;
  return {
    channels: bytes.readUInt16LE(fmt + 2),
    rate: bytes.readUInt32LE(fmt + 4),
    bits: bytes.readUInt16LE(fmt + 14),
    dataBytes: chunks.data.size,
  };
}

describe("kits through the browser dialogs", { skip: skipWithoutProgram }, () => {
  let session;
  let client;
  const state = () => client.call("getState");

  before(async () => {
    session = await startSession();
    client = session.client;
  });
  after(async () => {
    await session?.stop();
  });

  test("an exported kit imports as a new kit of one's own under its name, again under a new name", async () => {
    const { kits } = await state();
    await client.call("setParam", "bd_decay", 30 / 127);
    const exported = await saveThroughDialog(client, "kits", "export");
    assert.equal(exported.reply.msg, `Exported ${kits.name}`);
    assert.equal(exported.file.name, `${kits.name}.kit`);
    assert.equal(exported.file.title, "Export kit");

    await client.call("setParam", "bd_decay", 1);
    // The name in the file is the kit's name, whatever the file is called.
    const first = await openThroughDialog(client, "kits", ["import"], (request) => {
      assert.equal(request.title, "Import kit");
      assert.deepEqual(request.accept.split(",").sort(), [".kit", ".korvopreset"]);
      return sendFile(client, request, "renamed.kit", exported.bytes);
    });
    const name = kits.name;
    assert.deepEqual(
      { ...first.reply, factory: undefined },
      { name, src: "user", edited: false, factory: undefined, mine: [name], msg: `Imported ${name}` },
    );
    assert.deepEqual(first.reply.factory, kits.factory);
    const now = await state();
    assertNear(parameter(now, "bd_decay").value, 30 / 127, "bd_decay");
    assert.deepEqual(now.kits.mine, [name]);
    const kitFile = path.join(session.place.kits, `${name}.kit`);
    assert.ok(existsSync(kitFile), "written to the kits folder");
    assert.deepEqual(JSON.parse(readFileSync(kitFile, "utf8")).params, JSON.parse(exported.bytes.toString("utf8")).params);

    const second = await openThroughDialog(client, "kits", ["import"], (request) =>
      sendFile(client, request, "renamed.kit", exported.bytes),
    );
    assert.equal(second.reply.msg, `Imported ${name} 2`);
    assert.deepEqual(second.reply.mine, [name, `${name} 2`]);
    assert.equal(second.reply.name, `${name} 2`);
  });

  test("a damaged kit is refused; a cancelled import changes nothing", async () => {
    const before = await state();
    const cases = [
      { what: "random bytes", bytes: randomBytes(500), refused: true },
      { what: "JSON that is not a kit", bytes: Buffer.from('{"format":"something else"}'), refused: true },
      { what: "an empty file", bytes: Buffer.alloc(0), refused: true },
    ];
    for (const c of cases) {
      const { reply } = await openThroughDialog(client, "kits", ["import"], (request) =>
        sendFile(client, request, "Broken.kit", c.bytes),
      );
      assert.ok(reply.msg !== "" && !reply.msg.startsWith("Imported"), `${c.what}: "${reply.msg}"`);
      assert.deepEqual(reply.mine, before.kits.mine, c.what);
    }
    const { reply } = await openThroughDialog(client, "kits", ["import"], cancel(client));
    assert.equal(reply.msg, "");
    const after = await state();
    assert.deepEqual(after.kits, before.kits);
    assert.deepEqual(soundAndPattern(after), soundAndPattern(before));
  });
});

// A state file is the program's saved state in its envelope: "VC2!", the
// length of the XML text (32 bits, little-endian), the text and a zero byte.
function stateText(bytes) {
  return bytes.subarray(8, 8 + bytes.readUInt32LE(4)).toString("utf8");
}
function stateBytes(text) {
  const body = Buffer.from(text, "utf8");
  const head = Buffer.alloc(8);
  head.write("VC2!", 0, "latin1");
  head.writeUInt32LE(body.length, 4);
  return Buffer.concat([head, body, Buffer.from([0])]);
}

describe("the whole state through the browser dialogs", { skip: skipWithoutProgram }, () => {
  let session;
  let client;
  let saved; // the bytes of the saved state
  let held; // what they hold
  const state = () => client.call("getState");
  // What a state load may change: the sound, the pattern and the kit.
  const whole = (s) => ({ ...soundAndPattern(s), kit: [s.kits.src, s.kits.name] });
  const changeEverything = async () => {
    await client.call("setParam", "bd_decay", 1);
    await client.call("seqLane", 4, 0x000f, 0, 32, 2);
    await client.call("seqBpm", 90);
    await client.call("seqMutes", 0);
    await client.call("kits", "load", "factory", "Classic 8");
  };

  before(async () => {
    session = await startSession();
    client = session.client;
  });
  after(async () => {
    await session?.stop();
  });

  test("a saved state arrives as a download and loads back whole", async () => {
    await client.call("kits", "load", "factory", "Trap Room");
    await client.call("setParam", "bd_decay", 20 / 127);
    await client.call("seqLane", 4, 0xf0f0, 0, 16, 3, 0x1010, 0, "44".repeat(64));
    await client.call("seqBpm", 140);
    await client.call("seqMutes", 1 << 5);
    held = whole(await state());

    const { reply, file, bytes } = await saveThroughDialog(client, "exchange", "stateSave");
    assert.deepEqual(reply, { msg: "Saved" });
    assert.equal(file.title, "Save state");
    assert.equal(file.name, "Korvo state.korvostate");
    assert.match(stateText(bytes), /<KorvoState /);
    saved = bytes;

    await changeEverything();
    assert.notDeepEqual(whole(await state()), held);
    const { reply: loaded, request } = await openThroughDialog(client, "exchange", ["stateLoad"], (request) =>
      sendFile(client, request, "Chosen.korvostate", saved),
    );
    assert.equal(request.title, "Load state");
    assert.equal(request.accept, ".korvostate");
    assert.deepEqual(loaded, { msg: "Loaded", reload: true });
    assert.deepEqual(whole(await state()), held);
  });

  test("a file that is not a good state is refused with its message and changes nothing", async () => {
    const preset = await saveThroughDialog(client, "exchange", "presetSave");
    const text = stateText(saved);
    assert.match(text, /version="6"/);
    assert.match(text, /<LEARN\/>/);
    assert.match(text, / bpm="[^"]*"/);
    const cases = [
      { what: "a preset", bytes: preset.bytes, msg: "Not a Korvo state" },
      { what: "random bytes", bytes: randomBytes(3000), msg: "Not a Korvo state" },
      { what: "an empty file", bytes: Buffer.alloc(0), msg: "Can't read the file" },
      { what: "half a state", bytes: saved.subarray(0, Math.floor(saved.length / 2)), msg: "Not a Korvo state" },
      { what: "another document", bytes: stateBytes('<Other version="3"/>'), msg: "Not a Korvo state" },
      { what: "a newer state", bytes: stateBytes(text.replace('version="6"', 'version="7"')), msg: "Made by a newer Korvo" },
      { what: "a tempo out of range", bytes: stateBytes(text.replace(/ bpm="[^"]*"/, ' bpm="999"')), msg: "Damaged state" },
      {
        what: "a learned control of no target",
        bytes: stateBytes(text.replace("<LEARN/>", '<LEARN><MAP target="bd_colour" channel="1" input="cc" number="7"/></LEARN>')),
        msg: "Damaged state",
      },
    ];
    await changeEverything();
    const before = whole(await state());
    for (const c of cases) {
      const { reply } = await openThroughDialog(client, "exchange", ["stateLoad"], (request) =>
        sendFile(client, request, "Damaged.korvostate", c.bytes),
      );
      assert.deepEqual(reply, { msg: c.msg }, c.what);
      assert.deepEqual(whole(await state()), before, `${c.what} changed the state`);
    }
    // The state itself, wrapped anew, still loads.
    const { reply } = await openThroughDialog(client, "exchange", ["stateLoad"], (request) =>
      sendFile(client, request, "Again.korvostate", stateBytes(text)),
    );
    assert.equal(reply.msg, "Loaded");
    assert.deepEqual(whole(await state()), held);
  });

  test('the app actions "save" and "load" go through the same dialogs', async () => {
    const download = client.nextEvent("fileSave", () => true);
    assert.equal(await client.call("appAction", "save"), null);
    const file = await download;
    assert.equal(file.name, "Korvo state.korvostate");
    assert.deepEqual(Buffer.from(file.data, "base64"), saved);

    await changeEverything();
    const asked = client.nextEvent("fileOpen", () => true);
    assert.equal(await client.call("appAction", "load"), null);
    const request = await asked;
    assert.equal(request.title, "Load state");
    await sendFile(client, request, file.name, saved);
    assert.deepEqual(whole(await state()), held);
  });
});

describe("a settings folder made read-only while running", { skip: skipWithoutProgram }, () => {
  // The settings folder (~/.config) on a small file system of its own, which
  // can be made read-only under the running program.
  function mountSettingsFolder(place) {
    const folder = path.join(place.home, ".config");
    mkdirSync(folder);
    try {
      execFileSync("mount", ["-t", "tmpfs", "-o", "size=4m", "korvo-settings", folder], { stdio: "ignore" });
    } catch {
      return null;
    }
    return {
      readOnly: (on) => execFileSync("mount", ["-o", `remount,${on ? "ro" : "rw"}`, folder]),
      unmount: () => execFileSync("umount", [folder]),
    };
  }

  test("the quit keeps the last saved session, saves this one as a state file and says where", async (t) => {
    const place = makePlace();
    const settings = mountSettingsFolder(place);
    if (!settings) {
      place.remove();
      t.skip("no file system can be mounted here (needs root)");
      return;
    }
    try {
      const first = await startSession({ place });
      try {
        await first.client.call("seqBpm", 133);
      } finally {
        assert.deepEqual(await first.stop(), { code: 0, signal: null });
      }
      const saved = readFileSync(place.appSettingsFile);

      const second = await startSession({ place });
      let playing;
      try {
        settings.readOnly(true);
        await second.client.call("seqLane", 4, 0xf0f0, 0, 16, 3, 0x1010, 0, "44".repeat(64));
        await second.client.call("seqBpm", 150);
        playing = soundAndPattern(await second.client.call("getState"));
      } finally {
        // A session that could not be stored for the next start is a failure.
        assert.deepEqual(await second.stop(), { code: 1, signal: null });
      }
      settings.readOnly(false);
      assert.deepEqual(readFileSync(place.appSettingsFile), saved, "the last saved session is kept whole");
      const said = /Korvo: can't save the session in (.+); it is saved in (.+\.korvostate) instead \(Load state opens it\)/.exec(
        second.korvo.output(),
      );
      assert.ok(said, second.korvo.output());
      assert.equal(said[1], place.appSettingsFile);
      assert.equal(path.dirname(said[2]), path.join(place.home, "Documents", "Halden Works", "Korvo"));

      // The next start has the last saved session; the state file brings
      // back the one that could not be saved.
      const third = await startSession({ place });
      try {
        assert.equal((await third.client.call("getState")).seq.bpm, 133);
        const { reply } = await openThroughDialog(third.client, "exchange", ["stateLoad"], (request) =>
          sendFile(third.client, request, path.basename(said[2]), readFileSync(said[2])),
        );
        assert.deepEqual(reply, { msg: "Loaded", reload: true });
        assert.deepEqual(soundAndPattern(await third.client.call("getState")), playing);
      } finally {
        assert.deepEqual(await third.stop(), { code: 0, signal: null });
      }
    } finally {
      settings.unmount();
      place.remove();
    }
  });
});
