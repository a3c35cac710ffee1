#!/usr/bin/env bash
# Runs every libFuzzer target for the given number of seconds, with its corpus
# and the kept crash inputs as seeds.
set -euo pipefail
dir=${1:-build/fuzz}
seconds=${2:-600}
root=$(cd "$(dirname "$0")/.." && pwd)
for f in "$dir"/*_fuzzer; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  seeds="$root/tests/fuzz/corpus/$name"
  echo "== $name for ${seconds}s"
  "$f" -max_total_time="$seconds" -artifact_prefix="$dir/" "$corpus" $( [ -d "$seeds" ] && echo "$seeds" )
done
