#!/usr/bin/env bash
# Cold build time of a small crate that uses kelp-macros: `cargo build -j2` from an empty target
# directory, on two CPUs (taskset -c 0,1, when installed), median of N runs (default 3).
# Usage: bench/cold_build.sh [RUNS]; CXX and KELP_CXX_OPT are passed through.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app/src"
cat > "$work/app/Cargo.toml" <<TOML
[package]
name = "cold-build-app"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
kelp-macros = { path = "$root/macros" }

[workspace]
TOML
cat > "$work/app/src/main.rs" <<'RS'
// A named struct under `Encode` checks its attributes and expands to nothing, so the crate
// needs no runtime library.
#[derive(kelp_macros::Encode)]
#[allow(dead_code)]
struct User {
    id: i64,
    name: String,
}
fn main() {}
RS
pin=()
if command -v taskset >/dev/null 2>&1; then pin=(taskset -c 0,1); fi
times=()
for _ in $(seq "$runs"); do
  rm -rf "$work/target"
  start=$(date +%s.%N)
  CARGO_TARGET_DIR="$work/target" "${pin[@]}" cargo build -q -j2 --manifest-path "$work/app/Cargo.toml"
  end=$(date +%s.%N)
  times+=("$(echo "$end - $start" | bc)")
done
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "cold build (-j2), median of %d: %.2f s\n", NR, a[int((NR+1)/2)]}'
