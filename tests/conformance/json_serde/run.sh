#!/usr/bin/env bash
# Checks the JSON message table (cases.txt, also read by tests/cpp/json/messages_test.cpp)
# against Debian's serde_json: the reader's messages are the ones Rust users know. Built
# offline from the Debian registry sources; skipped, and said so, where they cannot be had.
# Usage: tests/conformance/json_serde/run.sh [--print]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
registry=/usr/share/cargo/registry
package=librust-serde-json-dev

if [[ ! -f /etc/debian_version ]] || ! command -v apt-get >/dev/null; then
  echo "serde_json message check SKIPPED: not a Debian system"
  exit 0
fi
if ! dpkg -s "$package" >/dev/null 2>&1; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "serde_json message check SKIPPED: $package missing and not root to install it"
    exit 0
  fi
  echo "installing $package"
  apt-get update -qq >/dev/null || true
  if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$package" >/dev/null; then
    echo "serde_json message check SKIPPED: could not install $package"
    exit 0
  fi
fi

version() { ls -d "$registry/$1"-[0-9]* 2>/dev/null | sort -V | tail -1 | sed "s|.*/$1-||"; }
serde_json=$(version serde_json)
serde=$(version serde)
if [[ -z "$serde_json" || -z "$serde" ]]; then
  echo "serde_json message check SKIPPED: no serde or serde_json sources under $registry"
  exit 0
fi

scratch="$root/target/kelp-json-serde"
mkdir -p "$scratch/src" "$scratch/.cargo"
cp "$here/main.rs" "$scratch/src/main.rs"
cat > "$scratch/Cargo.toml" <<TOML
[package]
name = "kelp-json-serde"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
serde = { version = "=$serde", features = ["derive"] }
serde_json = "=$serde_json"

[workspace]
TOML
cat > "$scratch/.cargo/config.toml" <<TOML
[source.crates-io]
replace-with = "debian"

[source.debian]
directory = "$registry"

[net]
offline = true
TOML

cd "$scratch"
cargo build --quiet --release -j "${KELP_JOBS:-4}"
echo "serde_json $serde_json, serde $serde" >&2
"$scratch/target/release/kelp-json-serde" "$here/cases.txt" "$@"
