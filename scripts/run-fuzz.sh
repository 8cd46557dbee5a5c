#!/usr/bin/env bash
# Runs a fuzzer (the transaction-parse fuzzer unless named) for a bounded time
# on a scratch copy of its seed corpus, so new inputs never land in the
# repository.
# Usage: scripts/run-fuzz.sh BIN_DIR SECONDS [FUZZER CORPUS_DIR]
#   e.g. scripts/run-fuzz.sh build/fuzz/bin 60 formats_fuzzer fuzz/formats_corpus
# (exits non-zero on any crash)
set -euo pipefail
bin="${1:?usage: run-fuzz.sh BIN_DIR SECONDS}"
seconds="${2:?usage: run-fuzz.sh BIN_DIR SECONDS}"
root="$(cd "$(dirname "$0")/.." && pwd)"
name="${3:-parse_fuzzer}"
seeds="${4:-fuzz/corpus}"
fuzzer="$(cd "$bin" 2>/dev/null && pwd)/$name"
[ -x "$fuzzer" ] || { echo "run-fuzz: no fuzzer at $fuzzer (build the fuzz preset)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/parse-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
cp "$root/$seeds"/* "$work/corpus/"

echo "run-fuzz: $fuzzer for ${seconds}s (scratch folder $work)"
status=0
(cd "$work" && TMPDIR="$work" "$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -rss_limit_mb=2048 -artifact_prefix="$work/artifacts/" -print_final_stats=1 corpus) || status=$?
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/artifacts")" ]; then
  # Keep the crashing input where the repository ignores it, for a look afterwards.
  mkdir -p "$root/fuzz/corpus-work"
  cp "$work"/artifacts/* "$root/fuzz/corpus-work/" 2>/dev/null || true
  echo "run-fuzz: the fuzzer failed (exit $status); inputs kept in fuzz/corpus-work/" >&2
  exit 1
fi
echo "run-fuzz: no crash in ${seconds}s"
