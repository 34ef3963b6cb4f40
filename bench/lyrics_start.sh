#!/usr/bin/env bash
# The time --lyrics adds before sound starts: the program renders 10 ms of
# the stored song with its stored text and with each lyric file given, so
# the difference is the lyrics' work (speech library, timing, placement).
#
#   bench/lyrics_start.sh [BUILD_DIR] WORDS.txt...
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
shift || true
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
commands=("$build/guntavel --render $out/plain.wav --seconds 0.01")
for words in "$@"; do
  commands+=("$build/guntavel --lyrics $words --render $out/sung.wav --seconds 0.01")
done
hyperfine -N --warmup 3 --runs 40 "${commands[@]}"
