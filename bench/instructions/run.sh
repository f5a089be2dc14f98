#!/usr/bin/env bash
# Instruction counts of each macro's expansion on the fixed inputs in inputs/ (with the tokens of
# an attribute's arguments in NAME.args), written to
# table.txt: a review sees a slowdown as a change of that file. Counts come from valgrind's
# callgrind, inside kelp_expand only (wire decoding, parse, expansion, wire encoding): the first
# call in a process, and a second one (what each further expansion costs in a compiler that runs
# many), with the
# core compiled as macros/build.rs compiles it by default (clang++ when installed and CXX is
# unset, -O0 unless KELP_CXX_OPT says otherwise), so they barely move on a busy machine.
# Usage: bench/instructions/run.sh [OUTPUT] (default bench/instructions/table.txt)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$here/table.txt}
command -v valgrind >/dev/null 2>&1 || { echo "run.sh: valgrind is not installed" >&2; exit 1; }

cxx=${CXX:-}
if [ -z "$cxx" ]; then
  if clang++ --version >/dev/null 2>&1; then cxx=clang++; else cxx=c++; fi
fi
opt=${KELP_CXX_OPT:--O0}
work=$(mktemp -d /tmp/kelp-instructions.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The whole core as one unit, and the driver.
(cd "$root/macros/core" && find . -name '*.cpp' | LC_ALL=C sort | sed 's|^\./\(.*\)|#include "\1"|') > "$work/core.cpp"
"$cxx" -std=c++20 -fno-rtti -pipe -w "$opt" -I "$root/macros/core" \
  "$work/core.cpp" "$here/driver.cpp" -o "$work/driver"

# migrate! and the query macro read a package root; a copy at a path of fixed length keeps the
# count stable. The query reads the offline data of the compile-fail cases (.kelp/), without
# DATABASE_URL or KELP_OFFLINE from the environment.
mkdir -p "$work/pkg"
cp -r "$root/demo/migrations" "$work/pkg/migrations"
cp -r "$root/tests/ui/package-root/.kelp" "$work/pkg/.kelp"

cases=(
  "FromRow from_row_named"
  "FromRow from_row_tuple"
  "Type type_weak_enum"
  "Type type_strong_enum"
  "Type type_transparent"
  "Encode encode_weak_enum"
  "Decode decode_transparent"
  "migrate migrate_demo"
  "test test_plain"
  "test test_fixtures"
  "expand_query query_cached"
)
{
  echo "# Instructions inside kelp_expand for an expansion of each input in inputs/ (valgrind"
  echo "# --tool=callgrind; core built with $("$cxx" --version | head -1 | sed 's/ (.*//') $opt): the first"
  echo "# call in a process, with one-time work, and a later one."
  echo "# Regenerate with bench/instructions/run.sh and commit the change with the code that caused it."
  printf '%-22s %-12s %12s %12s\n' "# input" "macro" "first" "later"
  for case in "${cases[@]}"; do
    set -- $case
    args=()  # an attribute's arguments, in inputs/NAME.args
    if [ -f "$here/inputs/$2.args" ]; then args=("$here/inputs/$2.args"); fi
    counts=()
    for call in first_call later_call; do
      env -u DATABASE_URL -u KELP_OFFLINE CARGO_MANIFEST_DIR="$work/pkg" valgrind --tool=callgrind "--toggle-collect=*$call*" \
        --callgrind-out-file="$work/$2.out" "$work/driver" "$1" "$here/inputs/$2.rs" "${args[@]}" >/dev/null 2>"$work/$2.log" \
        || { cat "$work/$2.log" >&2; echo "run.sh: $2 failed" >&2; exit 1; }
      counts+=("$(awk '/^totals:/ {print $2}' "$work/$2.out")")
    done
    printf '%-22s %-12s %12s %12s\n' "$2" "$1" "${counts[@]}"
  done
} > "$out"
cat "$out"
