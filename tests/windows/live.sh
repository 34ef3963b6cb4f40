#!/usr/bin/env bash
# Plays the Windows program under Wine through a private sound server and
# checks what came out of it, frame by frame.
#
#   live.sh WINDOWS_BUILD_DIR   (holding guntavel.exe and send_esc.exe)
#
# A PulseAudio daemon of our own writes its only sink (a pipe sink clocked by
# the system timer, 44100 Hz s16le stereo) into a FIFO that is read into a
# file; a fresh 32-bit Wine prefix plays through winepulse into it. The
# program runs with no arguments on a pseudo-terminal, so that it has a real
# console; after about 8 s Esc is pressed on that console (send_esc.exe:
# bytes written to the terminal do not reach _kbhit under Wine). Checked:
# exit status 0, the banner, and the captured stream equal to the offline
# rendering with no frame missing or changed once the runs of silence the
# server inserts while the player is late (machine stalls, startup, after the
# end) are removed.
#
# The program's standard output goes to a file rather than to the terminal:
# Wine's console redraws terminal output one character at a time through the
# wineserver, which on a busy machine took minutes for the six banner lines.
# The file also shows the bytes exactly as written (CR LF line ends, as
# Windows' text mode writes them).
#
# GUNTAVEL_LIVE_SONG=FILE.xm plays that module (--song) instead of the stored
# song, for trying the device path with other material.
#
# Exit 77 (skipped) when wine, PulseAudio, script or python3 is missing,
# unless CI=true, where that is a failure. Only processes this script started
# are ended, by pid, and the wineserver of its own prefix.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
build=$(readlink -f "${1:?usage: live.sh WINDOWS_BUILD_DIR}")
play_seconds=${GUNTAVEL_LIVE_SECONDS:-8}

for tool in pulseaudio pactl script python3 timeout; do
  command -v "$tool" >/dev/null 2>&1 || skip_or_fail "$tool is not installed (apt-get install pulseaudio pulseaudio-utils)"
done
need_wine
for exe in guntavel.exe send_esc.exe; do
  [ -f "$build/$exe" ] || { echo "FAIL: $build/$exe was not built" >&2; exit 1; }
done

tmp=$(mktemp -d /tmp/guntavel-live.XXXXXX)
pulse_pid=
reader_pid=
player_pid=
cleanup() {
  [ -n "$player_pid" ] && kill "$player_pid" 2>/dev/null
  cleanup_prefix
  [ -n "$reader_pid" ] && kill "$reader_pid" 2>/dev/null
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null
  wait 2>/dev/null
  if [ "${GUNTAVEL_KEEP_TMP:-}" = 1 ]; then echo "kept $tmp" >&2; else rm -rf "$tmp"; fi
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
now() { date +%s.%N; }
started=$(now)

# The sound server: only our modules, no config files, no autospawn.
mkdir -p "$tmp/run" "$tmp/home" "$tmp/state"
chmod 700 "$tmp/run"
mkfifo "$tmp/sink.fifo"
export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/run PULSE_RUNTIME_PATH=$tmp/run PULSE_STATE_PATH=$tmp/state
export PULSE_SERVER=unix:$tmp/run/native
pulseaudio --daemonize=no --system=false -n --use-pid-file=no --exit-idle-time=-1 --disallow-exit \
  --log-target="file:$tmp/pulse.log" \
  --load="module-pipe-sink file=$tmp/sink.fifo sink_name=capture format=s16le rate=44100 channels=2 use_system_clock_for_timing=yes" \
  --load="module-native-protocol-unix socket=$tmp/run/native auth-anonymous=1" \
  </dev/null >/dev/null 2>>"$tmp/pulse.log" &
pulse_pid=$!
cat "$tmp/sink.fifo" > "$tmp/capture.raw" &
reader_pid=$!
for _ in $(seq 100); do
  timeout 5 pactl list short sinks 2>/dev/null | grep -q capture && break
  sleep 0.1
done
timeout 5 pactl list short sinks 2>/dev/null | grep -q capture || { tail -20 "$tmp/pulse.log" >&2; fail "PulseAudio did not start"; }
timeout 5 pactl set-sink-volume capture 100% && timeout 5 pactl set-sink-mute capture 0 || fail "cannot set the sink volume"

# A fresh 32-bit prefix; its audio goes to the server above through winepulse.
make_prefix "$tmp"
timeout 300 wineboot -i >/dev/null 2>&1 || fail "wineboot could not create the prefix"
prefix_ready=$(now)

song=
if [ -n "${GUNTAVEL_LIVE_SONG:-}" ]; then
  cp "$GUNTAVEL_LIVE_SONG" "$tmp/song.xm" || fail "cannot read $GUNTAVEL_LIVE_SONG"
  song=$(winpath "$tmp/song.xm")
fi

# The reference: the offline rendering of the same program.
timeout 120 wine "$build/guntavel.exe" --render "$(winpath "$tmp")\\render.wav" --seconds $((play_seconds + 15)) \
  ${song:+--song "$song"} >/dev/null 2>&1 || fail "offline rendering failed"
[ -s "$tmp/render.wav" ] || fail "offline rendering wrote nothing"
python3 "$here/compare_capture.py" --sound-through "$tmp/render.wav" $((play_seconds - 2)) >/dev/null ||
  fail "the offline rendering is silent after $((play_seconds - 2)) s: a live run could prove nothing"

# The live run, on a pseudo-terminal so that the console is a real one.
cd "$tmp"
script -q -e -c "wine '$build/guntavel.exe'${song:+ --song '$song'} > '$tmp/stdout.txt'" "$tmp/terminal.log" </dev/null >/dev/null 2>&1 &
player_pid=$!
shown=
for _ in $(seq 300); do
  if python3 "$here/check_banner.py" --shown "$tmp/stdout.txt"; then
    shown=1
    break
  fi
  kill -0 "$player_pid" 2>/dev/null || break
  sleep 0.2
done
[ -n "$shown" ] || fail "no banner within 60 s: $(python3 "$here/check_banner.py" "$tmp/stdout.txt")"
banner_at=$(now)
sleep "$play_seconds"
delivered=
for _ in 1 2 3 4 5; do
  if timeout 30 wine "$build/send_esc.exe" guntavel.exe >/dev/null 2>&1; then delivered=1; break; fi
  sleep 0.5
done
[ -n "$delivered" ] || fail "could not press Esc on the program's console"
status=
for _ in $(seq 300); do
  kill -0 "$player_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$player_pid" 2>/dev/null; then fail "the program did not end within 30 s of Esc"; fi
wait "$player_pid"
status=$?
player_pid=
ended=$(now)
sleep 0.5  # trailing silence, so the capture holds everything played

result=0
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status after Esc" >&2; result=1; }
python3 "$here/check_banner.py" "$tmp/stdout.txt" || result=1
kill "$reader_pid" 2>/dev/null
wait "$reader_pid" 2>/dev/null
reader_pid=
# Stalls of the machine eat into the time played, hence the margin.
python3 "$here/compare_capture.py" "$tmp/capture.raw" "$tmp/render.wav" --min-seconds $((play_seconds - 2)) || result=1
awk -v a="$started" -v b="$prefix_ready" -v c="$banner_at" -v d="$ended" \
  'BEGIN { printf "timings: prefix %.1f s, rendering and start to banner %.1f s, Esc to exit %.1f s, total %.1f s\n", b - a, c - b, d - c - '"$play_seconds"', d - a }'
exit $result
