#!/usr/bin/env bash
# The macros in the IDE's proc-macro server: builds the macro package and kelp-expand, starts the
# server that ships with the Rust toolchain and drives it (run.py says what is checked). Skipped
# (exit 77, tests/stage.sh) where the toolchain has no server.
# Usage: tests/scripted/ide/run.sh [BUILD_DIR] [run.py options, e.g. --count 10000 -v]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../../.."
source tests/stage.sh
if [ -d "$HOME/.cargo/bin" ]; then PATH="$HOME/.cargo/bin:$PATH"; fi
BUILD_DIR=${KELP_BUILD_DIR:-build}
if [ $# -gt 0 ] && [[ $1 != -* ]]; then BUILD_DIR=$1; shift; fi
JOBS=${KELP_JOBS:-2}

server="$("${RUSTC:-rustc}" --print sysroot)/libexec/rust-analyzer-proc-macro-srv"
[ -x "$server" ] || skip_stage "$server not found (this toolchain ships no proc-macro server)"

# Run on its own (a fresh clone, no ./test before it), the build directory is configured here
# the way ./test configures it; an existing one is reused as it is.
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
fi
cmake --build "$BUILD_DIR" -j "$JOBS" --target kelp-expand >/dev/null
lib=$(cargo build --offline -q -j "$JOBS" -p kelp-macros --message-format=json \
  | python3 -c 'import json, sys
for line in sys.stdin:
    m = json.loads(line)
    if m.get("reason") == "compiler-artifact" and "proc-macro" in m["target"]["kind"]:
        print(m["filenames"][0])')
[ -n "$lib" ] || { echo "tests/scripted/ide/run.sh: the build named no proc-macro library" >&2; exit 1; }
exec python3 -B tests/scripted/ide/run.py --server "$server" --lib "$lib" --kelp-expand "$BUILD_DIR/kelp-expand" "$@"
