#!/usr/bin/env bash
# Fails when a C++ file deviates from the tree's .clang-format, naming each one.
# Usage: check-format.sh SOURCE_DIR [FILE...]; without files, every .cc and .h
# that git knows below SOURCE_DIR (tracked or new, not ignored).
set -euo pipefail
cd "${1:?source dir}"
shift
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cc' '*.h' |
    sort -u)
fi
[ ${#files[@]} -gt 0 ] || { echo "no C++ files found" >&2; exit 1; }
bad=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  printf 'not formatted (run clang-format -i): %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "${#files[@]} files formatted"
