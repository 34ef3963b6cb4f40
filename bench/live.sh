#!/usr/bin/env bash
# Live playback cost, ours against xmp, into the same private PulseAudio null
# sink (tests/e2e/audio-sandbox): CPU of one core (CPU time of all threads /
# wall, counted by perf), wake-ups per second (context switches of all threads),
# peak RSS (VmHWM), and in a separate run under strace the system calls per
# second. The players alternate (ours, xmp, ours, xmp, ...) so a drifting
# machine weighs on both alike; the figures are the medians of the rounds.
#
#   bench/live.sh [PLAYER] [SECONDS] [ROUNDS]
#
# PLAYER defaults to ./build/guntavel, SECONDS (measured per run, after 2 s of
# start-up) to 20, ROUNDS to 3. XMP_DRIVER chooses xmp's output (default
# pulseaudio; alsa plays through the same ALSA plugin as ours). Songs: the
# stored song (data/song.xm for xmp) and tests/data/modules/drozerix_-_crush.xm.
# STRACE_SECONDS (default 12; 0 skips) sets the length of the counted runs.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
player="${1:-$here/build/guntavel}"
seconds="${2:-20}"
rounds="${3:-3}"
strace_seconds="${STRACE_SECONDS:-12}"
xmp_driver="${XMP_DRIVER:-pulseaudio}"
settle=2
crush="$here/tests/data/modules/drozerix_-_crush.xm"
stored="$here/data/song.xm"
hz=$(getconf CLK_TCK)
perf=""
perf stat -e task-clock -- true > /dev/null 2>&1 && perf=perf

for tool in xmp strace; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
[[ -x "$player" ]] || { echo "no player at $player: build it first" >&2; exit 1; }

work="$(mktemp -d)"
export AUDIO_SANDBOX_DIR="$work/sandbox"
sandbox="$here/tests/e2e/audio-sandbox"
child=""
cleanup() {
  [[ -n "$child" ]] && kill "$child" 2>/dev/null || true
  [[ -n "${feeder:-}" ]] && kill "$feeder" 2>/dev/null || true
  bash "$sandbox/stop" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
bash "$sandbox/start" > /dev/null 2>&1 || { echo "no sound server could be started" >&2; exit 1; }
. "$AUDIO_SANDBOX_DIR/env"

# The players read their keyboard from a pipe that stays open and silent, as
# a terminal with nobody typing does.
mkfifo "$work/keys"
sleep 100000 > "$work/keys" &
feeder=$!

command_for() {  # tool song
  local song_file
  if [[ "$1" == ours ]]; then
    if [[ "$2" == stored ]]; then echo "$player"; else echo "$player --song $crush"; fi
  else
    if [[ "$2" == stored ]]; then song_file=$stored; else song_file=$crush; fi
    echo "xmp --norc --nocmd -q -l -d $xmp_driver $song_file"
  fi
}

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}

# One measured run: sets result to "cpu_percent wakeups_per_s peak_rss_kb".
# With perf the CPU time and the context switches of all threads are counted
# exactly (task-clock); without it they come from /proc (CPU in clock ticks).
measure() {  # tool song
  local cmd t0 c0 s0 t1 c1 s1 hwm
  cmd=$(command_for "$1" "$2")
  $cmd < "$work/keys" > /dev/null 2> "$work/stderr" &
  child=$!
  sleep "$settle"
  if [[ -n "$perf" ]]; then
    perf stat -x, -e task-clock,context-switches -p "$child" -- sleep "$seconds" 2> "$work/perf.txt"
    result=$(awk -F, -v w="$seconds" '$3 == "task-clock" { ms = $1 } $3 == "context-switches" { cs = $1 }
      END { printf "%.3f %.0f", ms / 10 / w, cs / w }' "$work/perf.txt")
  else
    t0=$(date +%s.%N); c0=$(cpu_ticks "$child"); s0=$(switches "$child")
    sleep "$seconds"
    t1=$(date +%s.%N); c1=$(cpu_ticks "$child"); s1=$(switches "$child")
    result=$(awk -v t0="$t0" -v t1="$t1" -v c0="$c0" -v c1="$c1" -v s0="$s0" -v s1="$s1" -v hz="$hz" \
      'BEGIN { w = t1 - t0; printf "%.3f %.0f", 100 * (c1 - c0) / hz / w, (s1 - s0) / w }')
  fi
  hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$child/status")
  result="$result $hwm"
  kill -TERM "$child"; wait "$child" 2>/dev/null || true; child=""
}

# A run under strace -f -c: sets result to the calls per second and keeps the table.
count_calls() {  # tool song
  local cmd start end tracee
  cmd=$(command_for "$1" "$2")
  start=$(date +%s.%N)
  strace -f -c -o "$work/strace-$1-$2.txt" $cmd < "$work/keys" > /dev/null 2>&1 &
  child=$!
  sleep "$strace_seconds"
  tracee=$(pgrep -P "$child" | head -1)
  kill -TERM "$tracee" 2>/dev/null || true
  wait "$child" 2>/dev/null || true; child=""
  end=$(date +%s.%N)
  result=$(awk -v w="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" \
    '$NF == "total" { printf "%.0f\n", $4 / w }' "$work/strace-$1-$2.txt")
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A cpu wake rss calls
for ((round = 1; round <= rounds; round++)); do
  for song in stored crush; do
    for tool in ours xmp; do
      measure "$tool" "$song"
      read -r c w r <<< "$result"
      cpu[$tool.$song]+="$c "; wake[$tool.$song]+="$w "; rss[$tool.$song]+="$r "
      echo "round $round $song $tool: cpu ${c} %, ${w} wake-ups/s, peak RSS ${r} kB" >&2
    done
  done
done
if [[ "$strace_seconds" != 0 ]]; then
  for song in stored crush; do
    for tool in ours xmp; do count_calls "$tool" "$song"; calls[$tool.$song]=$result; done
  done
fi

echo "live playback, ${seconds} s per run after ${settle} s, median of $rounds alternating rounds; xmp -d $xmp_driver"
printf '%-7s %-5s %8s %11s %11s %12s\n' song tool cpu_% wakeups/s syscalls/s peak_RSS_MB
for song in stored crush; do
  for tool in ours xmp; do
    c=$(tr ' ' '\n' <<< "${cpu[$tool.$song]}" | grep . | median)
    w=$(tr ' ' '\n' <<< "${wake[$tool.$song]}" | grep . | median)
    r=$(tr ' ' '\n' <<< "${rss[$tool.$song]}" | grep . | sort -g | tail -1)
    printf '%-7s %-5s %8.2f %11.0f %11s %12.1f\n' "$song" "$tool" "$c" "$w" "${calls[$tool.$song]:--}" "$(awk -v r="$r" 'BEGIN { print r / 1024 }')"
  done
done
if [[ "$strace_seconds" != 0 && -n "${SHOW_CALLS:-}" ]]; then
  for f in "$work"/strace-*.txt; do echo "== $(basename "$f" .txt)"; head -14 "$f"; done
fi
