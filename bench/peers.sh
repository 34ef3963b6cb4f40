#!/usr/bin/env bash
# Renders the same songs for the same length with our renderer and with two
# general XM players used as performance peers (xmp, openmpt123), each set
# to linear interpolation, 44100 Hz, 16-bit stereo, written to a WAV file,
# and prints the CPU time (user + sys) of each whole process and how it
# compares to ours.
#
#   bench/peers.sh [BUILD_DIR] [SECONDS] [PAIRS]
#
# BUILD_DIR defaults to ./build, SECONDS to 120, PAIRS to 5. Songs come from
# $CORPUS (default: tests/data/modules). With $BEFORE naming another guntavel
# program (an earlier build), it runs in the same rounds as a fourth tool, so
# a change is measured against its peers and its predecessor in one run.
#
# The machine may be busy and its speed may drift, so the runs alternate:
# each round runs ours, then xmp, then openmpt123 (the order rotating from
# round to round), and each peer's round gives one ratio, its CPU time over
# ours in the same round. The table shows the median CPU time of each tool
# and the median of its ratios (with the lowest and the highest), so a slow
# spell that hits one round moves one ratio, not the figure.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
seconds="${2:-120}"
pairs="${3:-5}"
corpus="${CORPUS:-$here/tests/data/modules}"
songs=(drozerix_-_crush.xm drozerix_-_dream_candy.xm drozerix_-_bit_loader.xm)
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

# CPU seconds (user + sys) of one run of a command.
cpu_seconds() {
  local t
  t=$( { TIMEFORMAT='%U %S'; time "$@" >/dev/null 2>&1; } 2>&1 | tail -n 1)
  awk -v t="$t" 'BEGIN { split(t, f, " "); v = f[1] + f[2]; if (v < 0.001) v = 0.001; printf "%.3f", v }'
}

# One run of a tool on a song.
run_tool() {
  local tool="$1" file="$2"
  case "$tool" in
    guntavel) cpu_seconds "$guntavel" --render "$out/ours.wav" --seconds "$seconds" --song "$file" ;;
    before) cpu_seconds "$BEFORE" --render "$out/before.wav" --seconds "$seconds" --song "$file" ;;
    xmp) cpu_seconds xmp -q --nocmd --norc -i linear -f 44100 -b 16 -l -t "$seconds" -o "$out/xmp.wav" "$file" ;;
    openmpt123) cpu_seconds openmpt123 --batch --quiet --no-float --dither 0 --filter 2 --samplerate 44100 \
                  --repeat -1 --end-time "$seconds" --force -o "$out/mpt.wav" "$file" ;;
  esac
}

# The median of the numbers given as arguments.
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

tools=(guntavel xmp openmpt123)
if [[ -n "${BEFORE:-}" ]]; then
  [[ -x "$BEFORE" ]] || { echo "no program $BEFORE" >&2; exit 1; }
  tools+=(before)
fi
printf '%-28s %-11s %9s %12s %9s %17s\n' song tool cpu_s x_realtime vs_ours "(min..max)"
for song in "${songs[@]}"; do
  file="$corpus/$song"
  [[ -f "$file" ]] || { echo "missing $file" >&2; continue; }
  declare -A cpu=() ratios=()
  for ((r = 0; r < pairs; r++)); do
    declare -A round=()
    for ((k = 0; k < ${#tools[@]}; k++)); do
      tool="${tools[$(((k + r) % ${#tools[@]}))]}"
      round[$tool]=$(run_tool "$tool" "$file")
    done
    for tool in "${tools[@]}"; do
      cpu[$tool]+="${round[$tool]} "
      ratios[$tool]+="$(awk -v a="${round[$tool]}" -v b="${round[guntavel]}" 'BEGIN { printf "%.4f", a / b }') "
    done
  done
  for tool in "${tools[@]}"; do
    # shellcheck disable=SC2086
    c=$(median ${cpu[$tool]})
    # shellcheck disable=SC2086
    ratio=$(median ${ratios[$tool]})
    range=$(printf '%s\n' ${ratios[$tool]} | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f..%.2f", lo, hi }')
    awk -v song="$song" -v tool="$tool" -v cpu="$c" -v ratio="$ratio" -v range="$range" -v len="$seconds" 'BEGIN {
      printf "%-28s %-11s %9.3f %12.0f %8.2fx %17s\n", song, tool, cpu, len / cpu, ratio, "(" range ")"
    }'
  done
  unset cpu ratios
done
echo "(cpu_s: median CPU seconds, user + sys, of $pairs runs; vs_ours: median over the rounds of the tool's"
echo " CPU time divided by ours in the same round; above 1 means ours is faster)"
