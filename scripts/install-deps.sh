#!/usr/bin/env bash
# Installs the Debian packages that a make target needs, only when one is missing.
# Usage: scripts/install-deps.sh GROUP...   (core perf clang plot format)
set -euo pipefail

packages_for() {
  case "$1" in
    core) echo "g++ cmake make libgtest-dev libcli11-dev" ;;
    perf) echo "libbenchmark-dev" ;;
    clang) echo "clang libomp-dev libclang-rt-14-dev" ;;
    plot) echo "gnuplot-nox" ;;
    format) echo "clang-format" ;;
    *) echo "install-deps: unknown group '$1'" >&2; exit 2 ;;
  esac
}

missing=()
for group in "$@"; do
  for pkg in $(packages_for "$group"); do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}" >&2
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else
    echo "install-deps: run as root: apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >&2
$SUDO apt-get install -y -qq "${missing[@]}" >&2
