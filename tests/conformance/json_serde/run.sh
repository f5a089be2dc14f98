#!/usr/bin/env bash
# Checks the JSON message table (cases.txt, also read by tests/cpp/json/messages_test.cpp)
# against Debian's serde_json: the reader's messages are the ones Rust users know. Built
# offline from the Debian registry sources; skipped (exit status 77, with the reason:
# tests/stage.sh) where they cannot be had.
# Usage: tests/conformance/json_serde/run.sh [--print]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
registry=/usr/share/cargo/registry
package=librust-serde-json-dev
source "$root/tests/stage.sh"

need_debian_packages "$package"

version() { ls -d "$registry/$1"-[0-9]* 2>/dev/null | sort -V | tail -1 | sed "s|.*/$1-||"; }
serde_json=$(version serde_json)
serde=$(version serde)
if [[ -z "$serde_json" || -z "$serde" ]]; then
  skip_stage "no serde or serde_json sources under $registry"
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
