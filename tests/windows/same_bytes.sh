#!/usr/bin/env bash
# The Windows program renders exactly the bytes the Linux program renders.
#
#   same_bytes.sh LINUX_GUNTAVEL WINDOWS_BUILD_DIR HOST_CXX
#
# Offline renderings (--render) of the embedded song, a module of the corpus
# and two generated modules full of random notes, effects and volume column
# entries (one per frequency table, each with a random letter text) are made
# by the Linux build and by guntavel.exe under Wine, and compared byte for
# byte. Beforehand the math library probe compares every value the player
# takes from sin and pow on both platforms (main thread and a CreateThread
# thread, whose x87 precision differs on Windows): the integers the player
# derives must agree for every input; raw last-bit differences are reported.
#
# Exit 77 (skipped) when wine or the MinGW compiler is missing, unless
# CI=true, where that is a failure.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
linux=$(readlink -f "${1:?usage: same_bytes.sh LINUX_GUNTAVEL WINDOWS_BUILD_DIR HOST_CXX}")
build=$(readlink -f "$2")
host_cxx=${3:-c++}
seconds=${GUNTAVEL_COMPARE_SECONDS:-60}
corpus=${GUNTAVEL_CORPUS:-$here/../data/modules/drozerix_-_crush.xm}

command -v python3 >/dev/null 2>&1 || skip_or_fail "python3 is not installed"
mingw=$(find_mingw_cxx) || skip_or_fail "MinGW-w64 i686 compiler missing (apt-get install g++-mingw-w64-i686)"
need_wine
[ -f "$build/guntavel.exe" ] || { echo "FAIL: $build/guntavel.exe was not built" >&2; exit 1; }

tmp=$(mktemp -d /tmp/guntavel-bytes.XXXXXX)
cleanup() {
  cleanup_prefix
  rm -rf "$tmp"
}
trap cleanup EXIT
make_prefix "$tmp"
timeout 300 wineboot -i >/dev/null 2>&1 || { echo "FAIL: wineboot could not create the prefix" >&2; exit 1; }
result=0

# The math library, input by input.
flags=(-std=c++20 -O2 -Wall -Wextra -ffp-contract=off)
"$host_cxx" "${flags[@]}" -o "$tmp/probe" "$here/libm_probe.cpp" &&
  "$mingw" "${flags[@]}" -msse2 -mfpmath=sse -static -o "$tmp/probe.exe" "$here/libm_probe.cpp" ||
  { echo "FAIL: cannot build the math probe" >&2; exit 1; }
"$tmp/probe" "$tmp/probe-linux.txt"
(cd "$tmp" && timeout 60 wine probe.exe probe-main.txt probe-thread.txt 2>/dev/null)
for side in main thread; do
  label="main thread"
  [ "$side" = thread ] && label="CreateThread thread"
  tr -d '\r' < "$tmp/probe-$side.txt" > "$tmp/probe-$side.unix"
  report=$(paste -d' ' "$tmp/probe-linux.txt" "$tmp/probe-$side.unix" | awk -v side="$label" '
    NF != 8 || $1 != $5 || $2 != $6 { broken = 1; exit }
    $3 != $7 { raw[$1]++ }
    $4 != $8 { derived[$1]++; if (shown++ < 5) print "  " side ": " $1 " input " $2 ": " $4 " on Linux, " $8 " on Windows" }
    END {
      if (broken) { print "FAIL: the probe tables do not line up"; exit 1 }
      for (k in raw) printf "  %s: %s: %d inputs differ in the last bits of the double\n", side, k, raw[k]
      n = 0; for (k in derived) n += derived[k]
      if (n) { printf "FAIL: %d derived values differ\n", n; exit 1 }
    }') || result=1
  echo "$report"
done
[ $result -eq 0 ] && echo "math library: every derived value agrees"

# The renderings.
python3 "$here/random_xm.py" "$tmp/random-linear.xm" --seed 11 --text "$tmp/random-linear.txt"
python3 "$here/random_xm.py" "$tmp/random-amiga.xm" --seed 12 --amiga --text "$tmp/random-amiga.txt"
cp "$corpus" "$tmp/corpus.xm" || { echo "FAIL: no corpus module $corpus" >&2; exit 1; }

compare() {  # NAME [options for both programs, paths relative to $tmp]
  local name=$1
  shift
  local linux_args=() windows_args=() arg
  for arg in "$@"; do
    if [ -f "$tmp/$arg" ]; then
      linux_args+=("$tmp/$arg")
      windows_args+=("$(winpath "$tmp/$arg")")
    else
      linux_args+=("$arg")
      windows_args+=("$arg")
    fi
  done
  local start=$SECONDS
  "$linux" --render "$tmp/$name-linux.wav" --seconds "$seconds" "${linux_args[@]}" >/dev/null 2>&1 ||
    { echo "FAIL: $name: the Linux rendering failed" >&2; result=1; return; }
  timeout 600 wine "$build/guntavel.exe" --render "$(winpath "$tmp")\\$name-windows.wav" --seconds "$seconds" \
    "${windows_args[@]}" >/dev/null 2>&1 || { echo "FAIL: $name: the Windows rendering failed" >&2; result=1; return; }
  if cmp -s "$tmp/$name-linux.wav" "$tmp/$name-windows.wav"; then
    echo "$name: $seconds s, $(stat -c %s "$tmp/$name-linux.wav") bytes identical ($((SECONDS - start)) s)"
  else
    echo "FAIL: $name: the renderings differ: $(cmp "$tmp/$name-linux.wav" "$tmp/$name-windows.wav" 2>&1 | head -1)" \
      "(sizes $(stat -c %s "$tmp/$name-linux.wav") and $(stat -c %s "$tmp/$name-windows.wav"))" >&2
    result=1
  fi
}
compare embedded
compare corpus --song corpus.xm
compare random-linear --song random-linear.xm --text random-linear.txt
compare random-amiga --song random-amiga.xm --text random-amiga.txt
exit $result
