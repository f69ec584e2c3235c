#!/usr/bin/env bash
# The standalone on a JACK device follows JACK's transport: under a dummy
# JACK server, Korvo runs headless with JACK as its saved audio device, says
# in its ticks that JACK gives the tempo, plays and stops when jack_transport
# starts and stops the transport, and its own play and stop move the
# transport for every client.
set -euo pipefail
app=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
export HOME=$work
source "$here/jack_session.sh"
trap 'end_session; rm -rf "$work"' EXIT

start_jack "$work/jackd.log" || exit 1

# JACK as the saved device, as the audio settings window would leave it.
mkdir -p "$work/.config"
cat >"$work/.config/Korvo.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
</PROPERTIES>
SETTINGS

"$app" --headless >"$work/app.log" 2>&1 &
pid=$!
track "$pid"
for ((i = 0; i < session_deadline * 5; i++)); do
    grep -q "^Korvo panel: " "$work/app.log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
url=$(sed -n 's/^Korvo panel: //p' "$work/app.log" | sed -n 1p)
[ -n "$url" ] || { echo "no panel address"; cat "$work/app.log"; exit 1; }
wait_for_port "Korvo:out_1" "$session_deadline" "$pid" || { echo "Korvo did not open the JACK device"; exit 1; }

# Each step waits for the tick that shows it; the client's own deadline only
# matters when it never comes.
node --input-type=module - "$here/../panel/e2e/korvoClient.mjs" "$url" <<'CLIENT'
const [clientPath, url] = process.argv.slice(2);
const { connect } = await import(clientPath);
const { execFileSync } = await import("node:child_process");
const page = await connect(url);
const transport = (command) => execFileSync("jack_transport", [], { input: `${command}\n`, stdio: ["pipe", "ignore", "ignore"] });
const fail = (what) => {
  console.log(what);
  process.exit(1);
};

const state = await page.call("getState");
if (state.sync?.choice !== "jack" || !state.sync.options.includes("jack")) fail(`sync in the state: ${JSON.stringify(state.sync)}`);
let tick = await page.nextEvent("tick", (t) => t.sync === "jack");
if (tick.playing) fail("playing before the transport rolled");
console.log("JACK gives the tempo");

transport("play");
tick = await page.nextEvent("tick", (t) => t.playing === true);
console.log(`jack_transport play: Korvo plays (sync ${tick.sync})`);
transport("stop");
await page.nextEvent("tick", (t) => t.playing === false);
console.log("jack_transport stop: Korvo stops");

await page.call("transport", "play");
await page.nextEvent("tick", (t) => t.playing === true);
await page.call("transport", "stop");
await page.nextEvent("tick", (t) => t.playing === false);
console.log("Korvo's play and stop went through the transport");

await page.close();
CLIENT
