#!/usr/bin/env bash
# The include-line check on small trees, one include line each: the check
# passes the paths from the root and fails every other form.
set -euo pipefail
check=$1
work=$2
failures=0
cases=0
run_case() {  # expected verdict (pass|fail), include line
  local expected=$1 line=$2
  rm -rf "$work" && mkdir -p "$work/engine/table" "$work/build"
  printf '#pragma once\n' >"$work/engine/table/a.h"
  printf '%s\n' "$line" >"$work/engine/table/b.cc"
  printf '#include "../x.h"\n' >"$work/build/ignored.cc"  # the build tree is not looked at
  local got=pass
  "$check" "$work" >/dev/null || got=fail
  cases=$((cases + 1))
  if [ "$got" != "$expected" ]; then
    echo "FAILED: '$line': expected $expected, got $got"
    failures=$((failures + 1))
  fi
}
run_case pass '#include "engine/table/a.h"'
run_case pass '#include <vector>'
run_case pass '  #  include "engine/table/a.h"'
run_case fail '#include "a.h"'
run_case fail '#include "../table/a.h"'
run_case fail '#include "./a.h"'
run_case fail '#include "engine/../engine/table/a.h"'
run_case fail '# include "nowhere/a.h"'
echo "$((cases - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
