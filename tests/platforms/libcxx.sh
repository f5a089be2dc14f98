#!/usr/bin/env bash
# The C++ unit tests built with clang++ against libc++ (the C++ library of macOS), GoogleTest
# included, and run. Usage: libcxx.sh BUILD_DIR [JOBS]. Exit status 77 when clang or libc++
# cannot be installed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
BUILD_DIR=${1:?build directory}
JOBS=${2:-2}
. tests/platforms/lib.sh

need_debian_packages clang libc++-dev libc++abi-dev libgtest-dev cmake ninja-build
flags=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-stdlib=libc++
       -DCMAKE_EXE_LINKER_FLAGS=-stdlib=libc++)
build_gtest "$BUILD_DIR/googletest" "$JOBS" "${flags[@]}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DKELP_BENCHMARKS=OFF -DKELP_UNITY_CORE=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_PREFIX_PATH="$BUILD_DIR/googletest/install" "${flags[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
echo "all unit tests passed against libc++"
