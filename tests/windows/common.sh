# Shared by the Windows test scripts: finding the tools, and the rule that a
# missing tool skips the test (exit 77) except in CI, where it fails it.

skip_or_fail() {
  if [ "${CI:-}" = "true" ]; then
    echo "FAIL (CI): $*" >&2
    exit 1
  fi
  echo "SKIP: $*" >&2
  exit 77
}

find_mingw_cxx() {
  local c
  for c in i686-w64-mingw32-g++-posix i686-w64-mingw32-g++; do
    if command -v "$c" >/dev/null 2>&1; then command -v "$c"; return 0; fi
  done
  return 1
}

need_wine() {
  command -v wine >/dev/null 2>&1 || skip_or_fail "wine is not installed (apt-get install wine wine32:i386)"
  # 32-bit programs need the i386 loader (Debian and Ubuntu: wine32:i386,
  # which installs /usr/lib/wine/wine; WineHQ packages: wine-stable).
  [ -x /usr/lib/wine/wine ] || command -v wine-stable >/dev/null 2>&1 ||
    skip_or_fail "32-bit wine is not installed (dpkg --add-architecture i386; apt-get install wine32:i386)"
}

# A Wine prefix of our own in a temporary directory, with no debug output and
# no desktop integration; removed (with its wineserver) by cleanup_prefix.
make_prefix() {
  export WINEPREFIX="$1/prefix"
  export WINEARCH=win32
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
  mkdir -p "$WINEPREFIX"
}

cleanup_prefix() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  fi
}

# The Windows path Wine gives a Unix path (through the Z: drive).
winpath() {
  printf 'Z:%s' "$(readlink -f "$1" | tr / '\\')"
}
