#!/usr/bin/env bash
# Parses the Rust sources of a fixed list of crates that Debian packages as librust-*-dev (they
# land under /usr/share/cargo/registry) with the syntax parser: every file as items, every
# struct, enum, union and function item again on its own tokens. Skipped (exit status 77, with the
# reason: tests/stage.sh) where the packages cannot be had.
# Usage: tests/robustness/corpus/run.sh [BUILD_DIR]   (default: build; the parse_corpus target is built there)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${1:-$here/build}"
registry=/usr/share/cargo/registry
source "$here/tests/stage.sh"

# Package and the crate directory it installs (the version is Debian 12's).
packages=(librust-syn-dev librust-serde-dev librust-regex-dev librust-regex-syntax-dev librust-tokio-dev
          librust-proc-macro2-dev librust-quote-dev librust-itertools-dev librust-memchr-dev
          librust-hashbrown-dev librust-bytes-dev librust-nom-dev)
crates=(syn serde regex regex-syntax tokio proc-macro2 quote itertools memchr hashbrown bytes nom)

need_debian_packages "${packages[@]}"

dirs=()
for c in "${crates[@]}"; do
  d=$(ls -d "$registry/$c"-[0-9]* 2>/dev/null | sort -V | tail -1 || true)
  [[ -n "$d" ]] || { echo "corpus test FAILED: no sources of $c under $registry"; exit 1; }
  dirs+=("$d")
done

if [[ ! -x "$build/parse_corpus" ]]; then
  cmake -S "$here" -B "$build" -G Ninja -DKELP_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build" --target parse_corpus >/dev/null

echo "corpus: ${dirs[*]##*/}"
"$build/parse_corpus" --quiet "${dirs[@]}"
