#!/usr/bin/env bash
# The PostgreSQL stage of ./test: starts a throwaway server (tests/support/postgres.sh), runs the
# runtime's PostgreSQL tests through Cargo against it (tests/cargo/postgres), then checks that
# every test database was dropped; then the checked queries on it (tests/scripted/postgres_queries),
# and the demo on PostgreSQL (demo/postgres). Skipped, with the reason, where the server cannot be had.
# The C++ tests of the driver's describe step (drivers_postgres_describe_test, from the CMake
# build) run against the server too.
# Usage: run.sh [JOBS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../../.."
JOBS=${1:-4}
BUILD_DIR=${2:-build}
source tests/stage.sh
source tests/support/postgres.sh
need_debian_packages librust-tokio-postgres-dev
pg_start

psql_scalar() {
  PGPASSWORD=$KELP_PG_PASSWORD "$_KELP_PG_BIN/psql" -X -q -t -A -h "$KELP_PG_SOCKET" -p "$KELP_PG_PORT" \
    -U "$KELP_PG_USER" -d postgres -c "$1"
}

echo "== the driver's describe step against the server ($BUILD_DIR/drivers_postgres_describe_test)"
if [[ ! -x $BUILD_DIR/drivers_postgres_describe_test ]]; then
  echo "$BUILD_DIR/drivers_postgres_describe_test is missing: configure the CMake build with libpq-dev installed" >&2
  exit 1
fi
"$BUILD_DIR/drivers_postgres_describe_test" --gtest_brief=1

echo "== the runtime, the derives, the migrator and #[kelp::test] on PostgreSQL (tests/cargo/postgres)"
DATABASE_URL=$KELP_PG_URL cargo test --offline -q -j "$JOBS" -p kelp-postgres

echo "== checked queries on PostgreSQL, online, prepared and offline, and their compile errors (tests/scripted/postgres_queries)"
KELP_PG_PSQL=$_KELP_PG_BIN/psql KELP_JOBS=$JOBS python3 -B tests/scripted/postgres_queries/run.py

echo "== the demo on PostgreSQL (demo/postgres): built from its query data, run on the server, the data up to date"
out=$(DATABASE_URL=$KELP_PG_URL KELP_OFFLINE=true cargo run --offline -q -j "$JOBS" -p demo-postgres) || {
  printf '%s\n' "$out"
  echo "the PostgreSQL demo failed" >&2
  exit 1
}
if ! grep -q '^  override      emails \["ada@example.org"\]$' <<<"$out"; then
  printf '%s\n' "$out"
  echo "the PostgreSQL demo did not reach its last checked query" >&2
  exit 1
fi
echo "the demo ran on the server: its migrations, derives and checked queries"
# Described in the demo's schema, which its run left behind.
cargo build --offline -q -p cargo-kelp
target_dir=${CARGO_TARGET_DIR:-target}
[[ $target_dir == /* ]] || target_dir=$PWD/$target_dir
out=$(cd demo/postgres && PATH="$target_dir/debug:$PATH" DATABASE_URL="$KELP_PG_URL?options=-csearch_path%3Dkelp_demo" \
  cargo kelp prepare --check -- --offline -q -j "$JOBS" 2>&1) || {
  printf '%s\n' "$out"
  echo "demo/postgres/.kelp is not up to date: run cargo kelp prepare there (README, the demo on PostgreSQL)" >&2
  exit 1
}
tail -n 1 <<<"$out"

left=$(psql_scalar "SELECT string_agg(datname, ' ') FROM pg_database WHERE datname LIKE '\\_kelp\\_test\\_%'")
if [[ -n $left ]]; then
  echo "test databases left behind: $left" >&2
  exit 1
fi
echo "postgres stage: passed"
