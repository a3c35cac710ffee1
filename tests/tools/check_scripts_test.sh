#!/usr/bin/env bash
# The format and complexity checks of the test command fail on a file that
# breaks their rule and pass a file that keeps it.
# Usage: check_scripts_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$(cd "${1:?source dir}" && pwd)
build=$(cd "${2:?build dir}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

expect() {  # expect pass|fail NAME COMMAND...
  local want=$1 name=$2
  shift 2
  if "$@" >"$work/out" 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$want" ]; then
    echo "FAILED: $name: expected $want, got $got"
    cat "$work/out"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

cp "$src/.clang-format" "$work/"
printf 'int Sum(int a, int b) {\n  return a + b;\n}\n' >"$work/tidy.cc"
printf 'int   Sum( int a,int b ){return a+b;}\n' >"$work/untidy.cc"
expect pass "formatted file" "$src/scripts/check-format.sh" "$work" tidy.cc
expect fail "misformatted file" "$src/scripts/check-format.sh" "$work" tidy.cc untidy.cc

# Nine nested ifs score 1+2+...+9 = 45, above the limit of 40.
{
  echo 'int Deep(int v) {'
  for i in 1 2 3 4 5 6 7 8 9; do echo "if (v > $i) {"; done
  echo 'return v;'
  for i in 1 2 3 4 5 6 7 8 9; do echo '}'; done
  echo 'return 0; }'
} >"$work/deep.cc"
expect pass "simple function" "$src/scripts/check-complexity.sh" "$src" "$build" "$work/tidy.cc"
expect fail "too complex function" "$src/scripts/check-complexity.sh" "$src" "$build" \
  "$work/tidy.cc" "$work/deep.cc"

echo "$((4 - failures)) passed, $failures failed"
[ $failures -eq 0 ]
