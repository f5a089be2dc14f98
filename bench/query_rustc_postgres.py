#!/usr/bin/env python3
"""What a checked query costs inside a real build on PostgreSQL, with the driver against without it.

The PostgreSQL side of query_rustc.py, measured the same way: one crate of N distinct checked
queries (default 500, each `kelp::query!` of three columns and one `$1` argument on a table of
a throwaway server, started through tests/support/postgres.sh and stopped at the end), built in
two packages that differ only in the runtime's `postgres` feature (and so `kelp-macros/postgres`):

    off   the no-driver path: every query finds its data source, then ends in the
          "no database driver" error (the crate does not compile, by design)
    on    the driver describes every query on the server (online, over the Unix socket) or
          reads its data file (offline), and generates its code

The four forms are built in turn, M times each (default 5); the report gives the medians of the
`expand_crate` pass and of the whole build, and the cost per query of `on` above `off`.
With --tcp, online builds connect over loopback TCP instead of the Unix socket.

Usage: bench/query_rustc_postgres.py [--queries N] [--runs M] [--work DIR] [--tcp]
"""

import argparse
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from query_rustc import REPO, RUNTIME, measure  # noqa: E402

SCHEMA = "CREATE TABLE items (id BIGINT PRIMARY KEY, name TEXT NOT NULL, score FLOAT8)"
# Starts the server, prints its settings, and keeps it until standard input closes.
SERVER = """
set -euo pipefail
cd "$1"
source tests/stage.sh
source tests/support/postgres.sh
pg_start >&2
PGPASSWORD=$KELP_PG_PASSWORD "$_KELP_PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$KELP_PG_SOCKET" -p "$KELP_PG_PORT" \\
  -U "$KELP_PG_USER" -d "$KELP_PG_DB" -c "$2" >&2
printf 'KELP_PG_URL=%s\\nKELP_PG_TCP_URL=%s\\n\\n' "$KELP_PG_URL" "$KELP_PG_TCP_URL"
read -r _ || true
"""


def query_sql(i: int) -> str:
    return f"SELECT id, name, score FROM items WHERE id = $1 AND {i} = {i}"


def start_server() -> tuple:
    """The server's process (stopped when its standard input closes) and its settings."""
    server = subprocess.Popen(["bash", "-c", SERVER, "server", str(REPO), SCHEMA], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    settings = {}
    for line in server.stdout:
        if not line.strip():
            break
        name, _, value = line.rstrip("\n").partition("=")
        settings[name] = value
    if "KELP_PG_URL" not in settings:
        server.wait()
        sys.exit(f"the throwaway server did not start (status {server.returncode})")
    return server, settings


def write_workspace(work: Path, queries: int) -> None:
    if work.exists():
        shutil.rmtree(work)
    (work / ".cargo").mkdir(parents=True)
    shutil.copy(REPO / ".cargo" / "config.toml", work / ".cargo" / "config.toml")
    (work / "Cargo.toml").write_text('[workspace]\nresolver = "2"\nmembers = ["off", "on"]\n', encoding="utf-8")
    source = "#![allow(dead_code)]\n" + "".join(
        f'fn q{i}() {{ let _ = kelp::query!("{query_sql(i)}", 1i64); }}\n' for i in range(queries)
    ) + "fn main() {}\n"
    for form, features in (("off", "default-features = false"), ("on", 'default-features = false, features = ["postgres"]')):
        crate = work / form
        (crate / "src").mkdir(parents=True)
        (crate / "Cargo.toml").write_text(
            f'[package]\nname = "query-bench-{form}"\nversion = "0.0.0"\nedition = "2021"\npublish = false\n\n'
            f'[dependencies]\nkelp = {{ path = "{RUNTIME}", {features} }}\n', encoding="utf-8")
        (crate / "src" / "main.rs").write_text(source, encoding="utf-8")


def per_query(work: Path, queries: int, runs: int, url: str, over: str) -> int:
    write_workspace(work, queries)
    return measure(work, queries, runs, url, f"{queries} queries on PostgreSQL, online over {over}")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--queries", type=int, default=500)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", type=Path, default=REPO / "target" / "kelp-query-bench-postgres")
    parser.add_argument("--tcp", action="store_true", help="connect over loopback TCP, not the Unix socket")
    args = parser.parse_args()
    server, settings = start_server()
    try:
        url = settings["KELP_PG_TCP_URL" if args.tcp else "KELP_PG_URL"]
        return per_query(args.work, args.queries, args.runs, url, "loopback TCP" if args.tcp else "the Unix socket")
    finally:
        server.stdin.close()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
