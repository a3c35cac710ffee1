#!/usr/bin/env bash
# Fails when a C++ file deviates from the tree's .clang-format, naming each one.
# Usage: check-format.sh SOURCE_DIR [FILE...]; without files, every .cc and .h
# that git knows below SOURCE_DIR (tracked or new, not ignored). JOBS files
# are checked at a time.
set -euo pipefail
cd "${1:?source dir}"
shift
jobs=${JOBS:-$(nproc)}
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cc' '*.h' |
    sort -u)
fi
existing=()
for f in "${files[@]}"; do [ -f "$f" ] && existing+=("$f"); done
[ ${#existing[@]} -gt 0 ] || { echo "no C++ files found" >&2; exit 1; }
status=0
out=$(printf '%s\0' "${existing[@]}" |
  xargs -0 -n 16 -P "$jobs" clang-format --dry-run -Werror 2>&1 >/dev/null) || status=$?
if [ $status -ne 0 ]; then
  bad=$(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' <<<"$out" | sort -u)
  if [ -n "$bad" ]; then
    printf 'not formatted (run clang-format -i): %s\n' $bad >&2
  else
    printf '%s\n' "$out" >&2
  fi
  exit 1
fi
echo "${#existing[@]} files formatted"
