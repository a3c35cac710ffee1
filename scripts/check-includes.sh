#!/usr/bin/env bash
# Checks the quoted include lines of the C++ files under a source tree: each
# names its header by the path from the tree's root, beginning with a folder
# of the tree ("engine/table/work_area.h"). A bare name or a path with "./"
# or "../" would be looked up beside the including file and so pass by the
# include roots that keep the layers apart. Prints every offending line and
# fails when there is one.
set -euo pipefail
root=${1:-.}
cd "$root"
folders=$(find . -mindepth 1 -maxdepth 1 -type d ! -name build ! -name '.*' -printf '%f\n' | paste -sd '|')
bad=$(find . -path ./build -prune -o -path './.*' -prune -o -type f \( -name '*.cc' -o -name '*.h' \) -print |
  xargs -r grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
  grep -vE "#[[:space:]]*include[[:space:]]*\"($folders)/[^\"]*\"" || true)
bad+=$'\n'$(find . -path ./build -prune -o -path './.*' -prune -o -type f \( -name '*.cc' -o -name '*.h' \) -print |
  xargs -r grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*/)?\.\.?/' || true)
bad=$(sed '/^$/d' <<<"$bad")
if [ -n "$bad" ]; then
  echo "Include lines that do not name the header by its path from the source root:"
  echo "$bad"
  exit 1
fi
echo "include lines: all name headers from the source root"
