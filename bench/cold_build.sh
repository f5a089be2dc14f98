#!/usr/bin/env bash
# Cold build time of a small crate that uses kelp-macros: `cargo build -j2` from an empty target
# directory, on two CPUs (taskset -c 0,1, when installed), median of N runs (default 3).
#
# With --rust-stack, a second crate is built in turn with it (A B A B): a proc-macro crate on the
# usual Rust stack (syn with full features, quote, proc-macro2, serde with derive, serde_json,
# sha2, url, heck, dotenv, once_cell, hex) and a program using its derive, built offline from
# Debian's packaged crates (librust-*-dev, in /usr/share/cargo/registry). The report gives both
# medians and their ratio; without those packages it says so and times kelp alone.
# Usage: bench/cold_build.sh [RUNS] [--rust-stack]; CXX and KELP_CXX_OPT are passed through.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=3
stack=0
for arg in "$@"; do
  case "$arg" in
    --rust-stack) stack=1 ;;
    *) runs=$arg ;;
  esac
done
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

registry=/usr/share/cargo/registry
stack_crates=(syn quote proc-macro2 serde serde_derive serde_json sha2 url heck dotenv once_cell hex)
if [ "$stack" = 1 ]; then
  missing=()
  for c in "${stack_crates[@]}"; do
    compgen -G "$registry/$c-[0-9]*" >/dev/null || missing+=("$c")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "cold_build.sh: skipping the Rust-stack crate: not in $registry: ${missing[*]}" >&2
    echo "  (Debian packages librust-<name>-dev)" >&2
    stack=0
  fi
fi
if [ "$stack" = 1 ]; then
  mkdir -p "$work/stack/macros/src" "$work/stack/app/src" "$work/stack/.cargo"
  cat > "$work/stack/.cargo/config.toml" <<TOML
[source.crates-io]
replace-with = "debian"
[source.debian]
directory = "$registry"
[net]
offline = true
TOML
  cat > "$work/stack/Cargo.toml" <<'TOML'
[workspace]
members = ["macros", "app"]
resolver = "2"
TOML
  cat > "$work/stack/macros/Cargo.toml" <<'TOML'
[package]
name = "stack-macros"
version = "0.0.0"
edition = "2021"
publish = false

[lib]
proc-macro = true

[dependencies]
syn = { version = "*", features = ["full"] }
quote = "*"
proc-macro2 = "*"
serde = { version = "*", features = ["derive"] }
serde_json = "*"
sha2 = "*"
url = "*"
heck = "*"
dotenv = "*"
once_cell = "*"
hex = "*"
TOML
  cat > "$work/stack/macros/src/lib.rs" <<'RS'
// A derive that uses each crate of the stack once, as a typical macro crate would.
use heck::ToSnakeCase;
use once_cell::sync::Lazy;
use proc_macro::TokenStream;
use sha2::Digest;

#[derive(serde::Serialize, serde::Deserialize)]
struct Settings {
    url: String,
}

static SETTINGS: Lazy<Settings> = Lazy::new(|| {
    let url = dotenv::var("STACK_URL").unwrap_or_else(|_| "postgres://localhost/db".to_string());
    serde_json::from_str(&serde_json::to_string(&Settings { url }).unwrap()).unwrap()
});

#[proc_macro_derive(Named)]
pub fn derive_named(input: TokenStream) -> TokenStream {
    let item = syn::parse_macro_input!(input as syn::DeriveInput);
    let ident = &item.ident;
    let name = ident.to_string().to_snake_case();
    let host = url::Url::parse(&SETTINGS.url).ok().and_then(|u| u.host_str().map(str::to_string)).unwrap_or_default();
    let digest = hex::encode(sha2::Sha256::digest(name.as_bytes()));
    let tokens: proc_macro2::TokenStream = quote::quote! {
        impl #ident {
            pub const NAME: &'static str = #name;
            pub const HOST: &'static str = #host;
            pub const DIGEST: &'static str = #digest;
        }
    };
    tokens.into()
}
RS
  cat > "$work/stack/app/Cargo.toml" <<'TOML'
[package]
name = "stack-app"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
stack-macros = { path = "../macros" }
TOML
  cat > "$work/stack/app/src/main.rs" <<'RS'
#[derive(stack_macros::Named)]
#[allow(dead_code)]
struct User {
    id: i64,
    name: String,
}
fn main() {
    assert_eq!(User::NAME, "user");
}
RS
fi

pin=()
if command -v taskset >/dev/null 2>&1; then pin=(taskset -c 0,1); fi
# Seconds of one cold build of the package at $1, in a fresh target directory.
cold_build() {
  rm -rf "$work/target"
  local start end
  start=$(date +%s.%N)
  (cd "$1" && CARGO_TARGET_DIR="$work/target" "${pin[@]}" cargo build -q -j2)
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
median() { sort -n | awk '{a[NR]=$1} END {printf "%.2f", a[int((NR+1)/2)]}'; }
kelp_times=()
stack_times=()
for _ in $(seq "$runs"); do
  kelp_times+=("$(cold_build "$work/app")")
  if [ "$stack" = 1 ]; then stack_times+=("$(cold_build "$work/stack")"); fi
done
kelp=$(printf '%s\n' "${kelp_times[@]}" | median)
echo "cold build (-j2), median of $runs: $kelp s"
if [ "$stack" = 1 ]; then
  rust_stack=$(printf '%s\n' "${stack_times[@]}" | median)
  echo "Rust-stack proc-macro crate, the same way, in turn: $rust_stack s (ratio $(echo "scale=3; $kelp / $rust_stack" | bc | xargs printf "%.2f"))"
fi
