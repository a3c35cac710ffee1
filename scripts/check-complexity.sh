#!/usr/bin/env bash
# Fails when a function of the tree is above the cognitive complexity limit of
# .clang-tidy. Runs clang-tidy over every source file of a build's
# compile_commands.json (generated files left out), JOBS at a time.
# Usage: check-complexity.sh SOURCE_DIR BUILD_DIR [FILE...]
set -euo pipefail
src=$(cd "${1:?source dir}" && pwd)
build=$(cd "${2:?build dir}" && pwd)
shift 2
jobs=${JOBS:-$(nproc)}
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" |
    grep "^$src/" | grep -v "^$build/" | sort -u)
fi
[ ${#files[@]} -gt 0 ] || { echo "no source files in $build/compile_commands.json" >&2; exit 1; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -n 4 -P "$jobs" clang-tidy -p "$build" --config-file="$src/.clang-tidy" --quiet >"$out" 2>/dev/null || status=$?
if [ $status -ne 0 ]; then
  grep -E 'warning:|error:' "$out" | sort -u >&2 || cat "$out" >&2
  echo "functions above the complexity limit of .clang-tidy (split them along their steps)" >&2
  exit 1
fi
echo "${#files[@]} files within the complexity limit"
