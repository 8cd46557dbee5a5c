#!/usr/bin/env bash
# Installs the Debian packages that a make target needs, only when one is missing.
# Usage: scripts/install-deps.sh GROUP...   (core mpi perf clang plot format speed python)
# core holds help2man, which makes the manual pages from the programs' --help.
# Recommended packages are left out: gnuplot alone would bring ImageMagick and
# Ghostscript.
set -euo pipefail

# The sanitizer and fuzzer runtime matching the clang that is (or will be)
# installed: libclang-rt-N-dev for clang N.
clang_runtime() {
  local version=""
  if command -v clang >/dev/null 2>&1; then
    version=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
  fi
  if [ -z "$version" ]; then
    version=$(apt-cache depends clang 2>/dev/null | sed -n 's/.*Depends: clang-\([0-9][0-9]*\)$/\1/p' |
      head -n 1)
  fi
  echo "libclang-rt-${version:-14}-dev"
}

packages_for() {
  case "$1" in
    core) echo "g++ cmake make libgtest-dev libcli11-dev help2man zlib1g-dev libzstd-dev" ;;
    perf) echo "libbenchmark-dev" ;;
    mpi) echo "openmpi-bin libopenmpi-dev" ;;
    clang) echo "clang libomp-dev $(clang_runtime)" ;;
    plot) echo "gnuplot-nox" ;;
    format) echo "clang-format" ;;
    speed) echo "time" ;;
    python) echo "python3 python3-venv python3-dev" ;;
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
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
