#!/usr/bin/env bash
# The PostgreSQL stage of ./test: starts a throwaway server (tests/support/postgres.sh), runs the
# runtime's PostgreSQL tests through Cargo against it (tests/cargo/postgres), then checks that
# every test database was dropped. Skipped, with the reason, where the server cannot be had.
# Usage: run.sh [JOBS]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../../.."
JOBS=${1:-4}
source tests/stage.sh
source tests/support/postgres.sh
need_debian_packages librust-tokio-postgres-dev
pg_start

psql_scalar() {
  PGPASSWORD=$KELP_PG_PASSWORD "$_KELP_PG_BIN/psql" -X -q -t -A -h "$KELP_PG_SOCKET" -p "$KELP_PG_PORT" \
    -U "$KELP_PG_USER" -d postgres -c "$1"
}

echo "== the runtime, the derives, the migrator and #[kelp::test] on PostgreSQL (tests/cargo/postgres)"
DATABASE_URL=$KELP_PG_URL cargo test --offline -q -j "$JOBS" -p kelp-postgres

left=$(psql_scalar "SELECT string_agg(datname, ' ') FROM pg_database WHERE datname LIKE '\\_kelp\\_test\\_%'")
if [[ -n $left ]]; then
  echo "test databases left behind: $left" >&2
  exit 1
fi
echo "postgres stage: passed"
