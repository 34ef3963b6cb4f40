#!/usr/bin/env bash
# Makes sure the system packages the build needs are present. As root it
# installs what is missing with apt-get; otherwise it prints the exact command
# and fails. Extra package names may be given as arguments.
set -euo pipefail
packages=(g++ cmake make pkg-config libgtest-dev libbenchmark-dev libasound2-dev libespeak-ng-dev "$@")
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
  [[ $status == ii* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq -o DPkg::Lock::Timeout=300 >&2
  apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 "${missing[@]}" >&2
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
