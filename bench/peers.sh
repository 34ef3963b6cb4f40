#!/usr/bin/env bash
# Renders the same songs for the same length with our renderer and with two
# general XM players used as performance peers (xmp, openmpt123), each set
# to linear interpolation, 44100 Hz, 16-bit stereo, written to a WAV file,
# and prints the CPU time (user + sys) of each and how it compares to ours.
#
#   bench/peers.sh [BUILD_DIR] [SECONDS] [RUNS]
#
# BUILD_DIR defaults to ./build, SECONDS to 120, RUNS (best of) to 3. Songs
# come from $CORPUS (default: tests/data/modules).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
seconds="${2:-120}"
runs="${3:-3}"
corpus="${CORPUS:-$here/tests/data/modules}"
songs=(drozerix_-_crush.xm drozerix_-_dream_candy.xm)
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

for tool in xmp openmpt123; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
guntavel="$build/guntavel"
if [[ ! -x "$guntavel" ]] || ! "$guntavel" --help 2>&1 | grep -q -- '--render'; then
  echo "no $guntavel with --render: build it first" >&2
  exit 1
fi

# CPU seconds (user + sys) of one command, best of $runs.
cpu_seconds() {
  local best="" t
  for ((r = 0; r < runs; r++)); do
    t=$( { TIMEFORMAT='%U %S'; time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.3f", $1 + $2 }')
    if [[ -z "$best" ]] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best="$t"; fi
  done
  echo "$best"
}

printf '%-28s %-11s %9s %12s %10s\n' song tool cpu_s x_realtime vs_ours
for song in "${songs[@]}"; do
  file="$corpus/$song"
  [[ -f "$file" ]] || { echo "missing $file" >&2; continue; }
  ours=$(cpu_seconds "$guntavel" --render "$out/ours.wav" --seconds "$seconds" --song "$file")
  xmp_s=$(cpu_seconds xmp -q --nocmd --norc -i linear -f 44100 -b 16 -l -t "$seconds" -o "$out/xmp.wav" "$file")
  mpt_s=$(cpu_seconds openmpt123 --batch --quiet --no-float --dither 0 --filter 2 --samplerate 44100 \
            --repeat -1 --end-time "$seconds" --force -o "$out/mpt.wav" "$file")
  for entry in "guntavel:$ours" "xmp:$xmp_s" "openmpt123:$mpt_s"; do
    tool="${entry%%:*}"
    cpu="${entry#*:}"
    awk -v song="$song" -v tool="$tool" -v cpu="$cpu" -v ours="$ours" -v len="$seconds" 'BEGIN {
      if (cpu < 0.001) cpu = 0.001
      printf "%-28s %-11s %9.3f %12.0f %9.2fx\n", song, tool, cpu, len / cpu, cpu / ours
    }'
  done
done
echo "(vs_ours: the tool's CPU time divided by ours; above 1 means ours is faster)"
