#!/usr/bin/env bash
# Parses the Rust sources of a fixed list of crates that Debian packages as librust-*-dev (they
# land under /usr/share/cargo/registry) with the syntax parser: every file as items, every
# struct, enum, union and function item again on its own tokens. Skipped, and said so, where the
# packages cannot be had.
# Usage: tests/robustness/corpus/run.sh [BUILD_DIR]   (default: build; the parse_corpus target is built there)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="${1:-$here/build}"
registry=/usr/share/cargo/registry

# Package and the crate directory it installs (the version is Debian 12's).
packages=(librust-syn-dev librust-serde-dev librust-regex-dev librust-regex-syntax-dev librust-tokio-dev
          librust-proc-macro2-dev librust-quote-dev librust-itertools-dev librust-memchr-dev
          librust-hashbrown-dev librust-bytes-dev librust-nom-dev)
crates=(syn serde regex regex-syntax tokio proc-macro2 quote itertools memchr hashbrown bytes nom)

if [[ ! -f /etc/debian_version ]] || ! command -v apt-get >/dev/null; then
  echo "corpus test SKIPPED: not a Debian system (the corpus comes from Debian's librust-*-dev packages)"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "corpus test SKIPPED: packages missing (${missing[*]}) and not root to install them"
    exit 0
  fi
  echo "installing ${missing[*]}"
  apt-get update -qq >/dev/null || true
  if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; then
    echo "corpus test SKIPPED: could not install ${missing[*]}"
    exit 0
  fi
fi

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
