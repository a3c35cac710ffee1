#!/usr/bin/env bash
# Opens the demo log in ./demo (made on the first run; a user's log is never touched).
set -euo pipefail
dir=${1:-build/release}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/demo"
if [ -x "$dir/app/kelvane" ]; then
  cd "$root/demo" && exec "$root/$dir/app/kelvane"
fi
# Until the window exists: the demo table in the command-line tool.
cli="$root/$dir/cli/kelvane-db"
cd "$root/demo"
if [ ! -f people.dbf ]; then
  "$cli" "CREATE people (name C 20, born D, ok L, amount N 10 2)"
fi
"$cli" "USE people" "DISPLAY STRUCTURE" "LIST"
