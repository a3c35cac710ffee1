#!/usr/bin/env bash
# Opens the logbook on the demo log in ./demo. The demo (a dozen records with
# test-card pictures) is made on the first run; a log of yours is never
# touched. Kelvane looks for pictures in its own directory, so the program
# is copied into ./demo and started from there.
set -euo pipefail
dir=${1:-build/release}
root=$(cd "$(dirname "$0")/.." && pwd)
# The build directory may be given relative to the source tree or absolute.
case "$dir" in /*) ;; *) dir="$root/$dir" ;; esac
demo="$root/demo"
mkdir -p "$demo"
if [ -x "$dir/app/kelvane" ]; then
  cp -f "$dir/app/kelvane" "$demo/kelvane"
  cp -f "$root/app/help/kelvane.HLP" "$demo/kelvane.HLP"
  if [ ! -f "$demo/vestra.dbf" ]; then
    "$dir/app/kelvane-demo" make "$demo"
  fi
  cd "$demo" && exec ./kelvane
fi
# Without the window (no Qt build): the demo table in the command-line tool.
cli="$dir/cli/kelvane-db"
cd "$demo"
if [ ! -f people.dbf ]; then
  # Dates typed as MM/DD/YYYY whatever the user's country is.
  COUNTRY=1 "$cli" "CREATE people (name C 20, born D, ok L, amount N 10 2)" "USE people" \
    "APPEND BLANK" "REPLACE name WITH 'Ada Lovelace', born WITH CTOD('12/10/1815'), ok WITH .T., amount WITH 12.5" \
    "APPEND BLANK" "REPLACE name WITH 'Grace Hopper', born WITH CTOD('12/09/1906'), ok WITH .T., amount WITH 1944" \
    "APPEND BLANK" "REPLACE name WITH 'Hedy Lamarr', born WITH CTOD('11/09/1914'), amount WITH -3.25"
fi
"$cli" "USE people" "DISPLAY STRUCTURE" "LIST"
