#!/bin/bash
# End to end: plays the program into a real sound server and proves that what
# the sink receives is exactly the program's offline rendering of the song.
#
#   run_e2e.sh --player PATH [--seconds S] [--key esc|ctrl-c] [--load]
#              [--song FILE.xm] [--text]
#
# One run: a PulseAudio daemon of its own (installed when missing, see
# audio-sandbox/), a private null sink, a recorder on the sink's monitor started
# before the player, the player in a pseudo-terminal exactly as a user starts it
# (pty_play.py: banner, key, exit status, terminal settings), then the player's
# offline rendering of the same song compared with the recording
# (compare_audio.py). --load keeps both cores busy with two CPU hogs while the
# player plays. --text sings a small generated text instead of the embedded one.
#
# Exit status: 0 pass, 1 fail, 77 skipped (no sound server can be had here;
# with CI=true a skip is a failure). Every process it starts (daemon, recorder,
# player, CPU hogs) is ended by its pid on every way out, and the null sink is
# unloaded. GUNTAVEL_E2E_STRICT=1 makes missed timing targets fail the run;
# GUNTAVEL_E2E_KEEP=1 keeps the working directory.
set -u
here=$(cd "$(dirname "$0")" && pwd)
sandbox=$here/audio-sandbox

player= seconds=8 key=esc load=0 song= text=0
while [ $# -gt 0 ]; do
  case $1 in
    --player) player=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --key) key=$2; shift 2 ;;
    --load) load=1; shift ;;
    --song) song=$2; shift 2 ;;
    --text) text=1; shift ;;
    *) echo "run_e2e.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -x "$player" ] || { echo "run_e2e.sh: no player at '$player'" >&2; exit 2; }

skip() {
  echo "SKIP: $*"
  if [ "${CI:-}" = true ]; then
    echo "FAIL: CI=true, where an end-to-end test must not be skipped"
    exit 1
  fi
  exit 77
}

command -v python3 > /dev/null || skip "python3 is not installed"
if [ -n "$song" ] && [ ! -f "$song" ]; then skip "song not found: $song"; fi
command -v flock > /dev/null || skip "flock (util-linux) is not installed"

# The sound server is installed by audio-sandbox/start when missing; that
# needs root and apt-get (or, as on hosted CI runners, sudo without a
# password). Tell a skip from a failure before trying. Several runs may want
# to install at once: one at a time, under a lock held until the server runs.
lock=/tmp/guntavel-e2e-sandbox.lock
[ -e "$lock" ] || : > "$lock" 2> /dev/null
exec 9< "$lock" || skip "cannot open the lock file $lock"
flock -w 900 9 || skip "another run held $lock for 15 minutes"
missing=
for p in pulseaudio pulseaudio-utils libasound2-plugins libasound2-dev alsa-utils sox; do  # as audio-sandbox/start
  case $(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2> /dev/null || true) in
    ii*) ;;
    *) missing="$missing $p" ;;
  esac
done
if [ -n "$missing" ] && { [ "$(id -u)" -ne 0 ] || ! command -v apt-get > /dev/null; }; then
  if command -v apt-get > /dev/null && sudo -n true 2> /dev/null; then
    echo "installing with sudo:$missing"
    sudo -n env DEBIAN_FRONTEND=noninteractive apt-get update -qq -o DPkg::Lock::Timeout=300 &&
      sudo -n env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        -o DPkg::Lock::Timeout=300 $missing ||
      skip "installing the sound server with sudo failed"
  else
    skip "the sound server ($missing) is not installed, and installing it needs root and apt-get"
  fi
fi

work=$(mktemp -d /tmp/guntavel-e2e.XXXXXX)
export AUDIO_SANDBOX_DIR=$work/sb   # a daemon of our own: parallel runs never meet
capture=$work/capture.raw
sink_module= hogs=() driver= failed=0

stop_hogs() {
  local pid
  for pid in "${hogs[@]}"; do kill "$pid" 2> /dev/null; done
  for pid in "${hogs[@]}"; do wait "$pid" 2> /dev/null; done
  hogs=()
}

cleanup() {
  local status=$?
  trap - EXIT INT TERM
  stop_hogs
  if [ -n "$driver" ]; then kill "$driver" 2> /dev/null; wait "$driver" 2> /dev/null; fi
  # the player, should its driver have died (pty_play.py ends it otherwise)
  local pid
  pid=$(cat "$work/player.pid" 2> /dev/null)
  if [ -n "$pid" ] && tr '\0' ' ' 2> /dev/null < "/proc/$pid/cmdline" | grep -q guntavel; then
    kill -9 "$pid"
  fi
  if [ -f "$capture.pid" ]; then kill "$(cat "$capture.pid")" 2> /dev/null; fi
  if [ -n "$sink_module" ]; then timeout 5 pactl unload-module "$sink_module" 2> /dev/null; fi
  bash "$sandbox/stop" 2> /dev/null
  if [ "${GUNTAVEL_E2E_KEEP:-}" = 1 ]; then
    echo "kept: $work"
  else
    rm -rf "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() { echo "FAIL: $*"; failed=1; }

if ! bash "$sandbox/start" > /dev/null 2> "$work/start.log" 9<&-; then  # the daemon must not keep the lock
  cat "$work/start.log"
  skip "the sound server could not be installed or started (see above)"
fi
exec 9<&-   # installed and running: let the next run go
. "$AUDIO_SANDBOX_DIR/env"

sink=guntavel_e2e_$$
sink_module=$(timeout 5 pactl load-module module-null-sink sink_name="$sink" \
  rate=44100 format=s16le channels=2 norewinds=1) || { sink_module=; fail "cannot load a null sink"; exit 1; }
timeout 5 pactl set-sink-mute "$sink" 0
timeout 5 pactl set-sink-volume "$sink" 100%
export PULSE_SINK=$sink

args=()
if [ -n "$song" ]; then
  cp "$song" "$work/song.xm"
  args+=(--song "$work/song.xm")
fi
if [ "$text" = 1 ]; then
  # CR LF lines of four-letter groups, as the embedded text is written
  for line in "  zoro daba -mix prel" "kadi rozo -s-l ba-d" "yoyo meki lupo tadr" "-e-a noza ribu saxe"; do
    printf '%s\r\n' "$line"
  done > "$work/text.txt"
  args+=(--text "$work/text.txt")
fi

echo "player: $player ${args[*]}"
echo "sink: $sink on the server at $PULSE_SERVER; play ${seconds} s, then ${key}$([ "$load" = 1 ] && echo ', both cores busy')"

bash "$sandbox/capture" start "$capture" "$sink" || { fail "the recorder did not start"; exit 1; }
# How far ahead of its clock the sink renders (its configured latency): the
# recording runs that much ahead of the moment a frame is due.
sink_lead_us=$(LC_ALL=C timeout 5 pactl list sinks | awk -v s="$sink" '
  $1 == "Name:" { mine = ($2 == s) }
  mine && $1 == "Latency:" { for (i = 1; i < NF; i++) if ($i == "configured") { print $(i + 1); exit } }')

if [ "$load" = 1 ]; then
  limit=$((${seconds%.*} + 60))   # a hog outlives nothing, even if this script is killed
  if command -v stress-ng > /dev/null; then
    stress-ng --cpu 2 --timeout "${limit}s" --quiet &
    hogs+=($!)
  else
    for _ in 1 2; do
      timeout "$limit" bash -c 'while :; do :; done' &
      hogs+=($!)
    done
  fi
  sleep 0.5
  echo "load: pids ${hogs[*]}"
fi

# In the background and waited for, so that a signal to this script is acted
# on at once rather than after the driver's minute is over.
python3 "$here/pty_play.py" --player "$player" --capture "$capture" --seconds "$seconds" \
  --key "$key" --workdir "$work" --report "$work/run.json" -- "${args[@]}" &
driver=$!
wait "$driver" || fail "player run"
driver=
stop_hogs

bash "$sandbox/capture" stop "$capture"

streams=$(timeout 5 pactl list short sink-inputs)
if [ -n "$streams" ]; then fail "streams left on the sound server after the player ended: $streams"; fi

render_seconds=$((${seconds%.*} + 4))
if ! "$player" --render "$work/render.wav" --seconds "$render_seconds" "${args[@]}" > "$work/render.log" 2>&1; then
  cat "$work/render.log"
  fail "the offline rendering failed"
  exit 1
fi

compare_opts=()
[ "${GUNTAVEL_E2E_STRICT:-}" = 1 ] && compare_opts=(--strict)
# Under load the sound server, too, waits for a core before it starts the
# stream: allow for that in the banner's order (the unloaded runs check it
# closely).
[ "$load" = 1 ] && compare_opts+=(--banner-slack-ms 60)
run_json=()
[ -f "$work/run.json" ] && run_json=(--run "$work/run.json" --sink-lead-us "${sink_lead_us:-0}")
python3 "$here/compare_audio.py" "$capture" "$work/render.wav" "${run_json[@]}" "${compare_opts[@]}" \
  || fail "the sink did not receive exactly the rendering"

if [ "$failed" = 0 ]; then echo "PASS"; exit 0; fi
exit 1
