#!/usr/bin/env bash
# Cross-builds the Windows program and the Esc helper for the Wine tests.
#   cross_build.sh SOURCE_DIR BUILD_DIR
# Leaves BUILD_DIR/guntavel.exe and BUILD_DIR/send_esc.exe. Checks that the
# program imports only system DLLs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
src=$1
out=$2

cxx=$(find_mingw_cxx) || skip_or_fail "MinGW-w64 i686 compiler missing (apt-get install g++-mingw-w64-i686)"
cmake -S "$src" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" -j "${GUNTAVEL_JOBS:-2}" --target guntavel
"$cxx" -std=c++20 -O2 -Wall -Wextra -static -o "$out/send_esc.exe" "$src/tools/wine/send_esc.cpp"

objdump=${cxx%-g++*}-objdump
dlls=$("$objdump" -p "$out/guntavel.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
echo "guntavel.exe imports:" $dlls
for dll in $dlls; do
  case $dll in
    kernel32.dll|msvcrt.dll|winmm.dll|user32.dll|advapi32.dll|api-ms-win-*) ;;
    *) echo "FAIL: guntavel.exe imports $dll, which Windows does not ship" >&2; exit 1 ;;
  esac
done
