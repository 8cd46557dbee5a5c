#!/usr/bin/env bash
# The One Definition Rule, checked where it can be seen: at a link-time
# optimised link, GCC meets every type of the program at once and -Wodr
# reports two different definitions of one name (two structs TidSet in two
# files, say), which an ordinary link accepts without a word and which can
# make inlined code use the wrong layout.
#
# Usage: scripts/odr-check.sh [TARGET...]
#   Configures a build of its own (build/odr, or $ODR_BUILD_DIR) with
#   -flto -Wodr -Werror=odr, builds the targets (by default every program:
#   apriori-mine, apriori-compare, apriori-bench, gen-transactions, and
#   apriori-mpi where MPI is found) and
#   fails on any ODR warning in the compile or link output.
#   $ODR_SOURCE_DIR checks another CMake project (the tests use a small one).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source_dir=${ODR_SOURCE_DIR:-$root}
build_dir=${ODR_BUILD_DIR:-$source_dir/build/odr}
jobs=${JOBS:-$(nproc)}
targets=("$@")

# -flto=auto follows make's jobs; the archives go through gcc-ar so that the
# LTO objects in them stay readable (CMake's IPO switch does both).
cmake -S "$source_dir" -B "$build_dir" -G "Unix Makefiles" --no-warn-unused-cli \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON \
  -DCMAKE_CXX_FLAGS="-Wodr -Werror=odr" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wodr -Werror=odr" \
  -DAPRIORI_BUILD_TESTS=OFF -DAPRIORI_MPI=ON >/dev/null
if [ ${#targets[@]} -eq 0 ]; then
  targets=(apriori-mine apriori-compare apriori-bench gen-transactions)
  # apriori-mpi where MPI was found.
  known=$(cmake --build "$build_dir" --target help)
  if grep -q ' apriori-mpi$' <<<"$known"; then
    targets+=(apriori-mpi)
  fi
fi

log="$build_dir/odr-check.log"
status=0
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}" >"$log" 2>&1 || status=$?
# A warning that -Werror=odr did not turn into a failure still fails the check.
if grep -q -e '-Wodr' -e 'violates the C++ One Definition Rule' "$log"; then
  grep -e '-Wodr' -e 'One Definition Rule' -A3 "$log" >&2 || true
  echo "odr-check: FAIL: ${targets[*]} breaks the One Definition Rule (see $log)" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  tail -n 30 "$log" >&2
  echo "odr-check: the build failed for another reason (see $log)" >&2
  exit "$status"
fi
echo "odr-check: PASS: ${targets[*]} linked with -flto -Wodr, no ODR warning"
