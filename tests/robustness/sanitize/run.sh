#!/usr/bin/env bash
# The C++ unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer, in a build
# directory of their own (KELP_SANITIZE_BUILD_DIR, default build-sanitize/). With clang the same
# build holds the libFuzzer targets, and each runs for a fixed time (KELP_FUZZ_SECONDS, default
# 20) from the compile-fail cases as seeds, as many side by side as KELP_JOBS says; an input that
# fails is kept in fuzz-artifacts/ there.
# Without clang the fuzz targets are skipped (exit status 77: tests/stage.sh). KELP_JOBS sets the
# build parallelism.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
cd "$root"
jobs=${KELP_JOBS:-$(nproc 2>/dev/null || echo 2)}
build=${KELP_SANITIZE_BUILD_DIR:-$root/build-sanitize}
seconds=${KELP_FUZZ_SECONDS:-20}

flags=(-DKELP_SANITIZE=ON -DKELP_BENCHMARKS=OFF -DKELP_UNITY_CORE=ON)
fuzz=0
if command -v clang++ >/dev/null 2>&1; then
  flags+=(-DCMAKE_CXX_COMPILER=clang++ -DKELP_FUZZ=ON)
  fuzz=1
fi

echo "building in $build"
cmake -S "$root" -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

if [ "$fuzz" = 0 ]; then
  source "$root/tests/stage.sh"
  skip_stage "fuzz targets not run: clang++ not found (the unit tests passed under the sanitizers)"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/fuzz-artifacts"
# fuzz_one TARGET: runs one fuzz target for its time; its log says how it went.
fuzz_one() {
  local target=$1 name
  name=$(basename "$target")
  mkdir -p "$work/$name"
  find tests/ui -name '*.rs' -size -8k -exec cp {} "$work/$name/" \;
  if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$build/fuzz-artifacts/$name-" "$work/$name" >"$work/$name.log" 2>&1; then
    touch "$work/$name.ok"
  fi
}
# The targets run side by side, as many at a time as there are jobs, each for its full time.
targets=("$build"/*_fuzz)
running=0
for target in "${targets[@]}"; do
  fuzz_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait
failed=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  if [ -f "$work/$name.ok" ]; then
    echo "$name: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$work/$name.log" | tail -n 1), no failure"
  else
    tail -n 40 "$work/$name.log" >&2
    echo "fuzz target $name failed; its input is kept in $build/fuzz-artifacts/" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
