#!/usr/bin/env bash
# Builds the concurrency tests with ThreadSanitizer in their own build directory and runs them.
# Usage: tsan.sh BUILD_DIR [JOBS]. Exit status 77 (tests/stage.sh) when the compiler cannot build
# with -fsanitize=thread.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../../.."
BUILD_DIR=${1:?build directory}
JOBS=${2:-2}
CXX=${CXX:-c++}

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'int main() { return 0; }' > "$probe/probe.cpp"
if ! "$CXX" -fsanitize=thread "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null || ! "$probe/probe"; then
  source tests/stage.sh
  skip_stage "$CXX cannot build and run a program with -fsanitize=thread"
fi

cmake -S . -B "$BUILD_DIR" -G Ninja -DKELP_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target query_concurrency_test sys_lock_test base_counted_test sys_process_test
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}"
for t in query_concurrency_test sys_lock_test base_counted_test sys_process_test; do
  "$BUILD_DIR/$t" --gtest_brief=1
done
