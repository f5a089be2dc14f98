#!/usr/bin/env bash
# The C++ core and its unit tests cross-compiled for 64-bit Windows with mingw-w64 (GoogleTest
# included), then run under Wine. Usage: mingw.sh BUILD_DIR [JOBS]. Exit status 77 when
# mingw-w64 or Wine cannot be installed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
ROOT=$(pwd)
BUILD_DIR=${1:?build directory}
JOBS=${2:-2}
. tests/platforms/lib.sh

need_debian_packages g++-mingw-w64-x86-64-posix wine64 libgtest-dev cmake ninja-build
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine" ] || skip_stage "no wine64 program after installing the Debian package wine64"

toolchain=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/tests/platforms/mingw-w64.cmake")
build_gtest "$BUILD_DIR/googletest" "$JOBS" "${toolchain[@]}"
# Unoptimised and without debug information: the quickest build of the tests.
cmake -S . -B "$BUILD_DIR" -G Ninja "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Unoptimised -DKELP_BENCHMARKS=OFF -DKELP_UNITY_CORE=ON \
  -DGTest_DIR="$BUILD_DIR/googletest/install/lib/cmake/GTest" -DKELP_TEST_PATH_PREFIX=Z: >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

# Wine keeps its state in a prefix of this build's own, made on first use; Z: is this machine's root.
export WINEPREFIX="$BUILD_DIR/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$wine" wineboot --init >/dev/null 2>&1 || true
export KELP_SOURCE_DIR="Z:$ROOT"
tests=("$BUILD_DIR"/*_test.exe)
echo "running ${#tests[@]} test programs under Wine"
failed=0
# A program that fails is run once more, its first failure shown, and the last line names it:
# once, under load, a Win32 call starting a child process failed under Wine with
# ERROR_INTERNAL_ERROR (os error 1359), which twenty more runs did not repeat. Failing twice
# fails the stage.
printf '%s\n' "${tests[@]}" | xargs -P "$JOBS" -I{} sh -c '
  if out=$("$0" "$1" --gtest_brief=1 2>&1); then echo "ok   $(basename "$1")"; exit 0; fi
  printf "FAIL %s (first run; running it again)\n%s\n" "$(basename "$1")" "$out"
  if out=$("$0" "$1" --gtest_brief=1 2>&1); then echo "ok   $(basename "$1") on its second run"; else
    printf "FAIL %s\n%s\n" "$(basename "$1")" "$out"; exit 1; fi' "$wine" {} | tee "$BUILD_DIR/wine-runs.log" || failed=1
"$(dirname "$wine")/wineserver" -k 2>/dev/null || true
[ "$failed" -eq 0 ] || { echo "unit tests failed under Wine"; exit 1; }
again=$(sed -n 's/^ok   \(.*\) on its second run$/\1/p' "$BUILD_DIR/wine-runs.log" | tr '\n' ' ')
echo "all unit tests passed under Wine${again:+ (on a second run: ${again% })}"
