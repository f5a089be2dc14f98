#!/usr/bin/env python3
"""Checked queries on PostgreSQL through Cargo, against the throwaway server of the PostgreSQL
stage (tests/scripted/postgres/run.sh, which exports KELP_PG_*): a package of queries (package/)
built against a database made from schema.sql, online (`DATABASE_URL`), then its query data
written by `cargo kelp prepare` (and `--check` passing), then built offline (`KELP_OFFLINE=true`,
no `DATABASE_URL`); each build's program runs on a fresh copy of the database, where every row
must decode into the inferred types. The builds leave the server's catalog and rows as they
were. Then the compile-fail cases of failing/, read from rustc's JSON diagnostics: an argument
of a wrong type (rustc's error at that argument), an unknown column, an unmapped type and a
syntax error with its line and column (each at the SQL literal).

Usage: run.py
"""

import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent.parent.parent
RUNTIME = REPO / "runtime"
DATABASE = "kelp_queries"
SCRUBBED_ENV = ("DATABASE_URL", "KELP_OFFLINE", "KELP_OFFLINE_DIR", "KELP_PREPARE_DIR")
CARGO_TIMEOUT = 900


def fail(message: str) -> None:
    print(f"postgres_queries: {message}", file=sys.stderr)
    sys.exit(1)


def target_dir() -> Path:
    env = os.environ.get("CARGO_TARGET_DIR")
    return Path(env).resolve() if env else REPO / "target"


def psql(sql: str, database: str = "postgres") -> str:
    env = dict(os.environ, PGPASSWORD=os.environ["KELP_PG_PASSWORD"])
    r = subprocess.run([os.environ["KELP_PG_PSQL"], "-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1",
                        "-h", os.environ["KELP_PG_SOCKET"], "-p", os.environ["KELP_PG_PORT"],
                        "-U", os.environ["KELP_PG_USER"], "-d", database, "-c", sql],
                       env=env, capture_output=True, text=True)
    if r.returncode != 0:
        fail(f"psql failed on {sql[:60]!r}: {r.stderr}")
    return r.stdout


def fresh_database() -> None:
    psql(f"DROP DATABASE IF EXISTS {DATABASE}")
    psql(f"CREATE DATABASE {DATABASE}")
    psql((HERE / "schema.sql").read_text(encoding="utf-8"), DATABASE)


def snapshot() -> str:
    """The schema's catalog and every row, as text."""
    catalog = psql("SELECT c.relname, c.relkind, a.attname, a.atttypid, a.attnotnull FROM pg_class c "
                   "JOIN pg_namespace n ON n.oid = c.relnamespace LEFT JOIN pg_attribute a ON a.attrelid = c.oid "
                   "AND a.attnum > 0 WHERE n.nspname = 'public' ORDER BY 1, 3", DATABASE)
    rows = psql("SELECT u::text FROM users u ORDER BY id", DATABASE) + psql("SELECT p::text FROM posts p ORDER BY id", DATABASE)
    sequence = psql("SELECT last_value FROM posts_id_seq", DATABASE)
    return catalog + rows + sequence


def url() -> str:
    # The test role's database, renamed to the queries' own.
    base = os.environ["KELP_PG_URL"]
    return base[: base.rindex("/") + 1] + DATABASE


def write_package(root: Path, name: str, main: Path, extra_bins=()) -> None:
    if root.exists():
        shutil.rmtree(root)
    (root / "src" / "bin").mkdir(parents=True)
    if (HERE / "package" / "queries").is_dir():
        shutil.copytree(HERE / "package" / "queries", root / "queries")
    shutil.copy(main, root / "src" / "main.rs")
    for binary in extra_bins:
        shutil.copy(binary, root / "src" / "bin" / binary.name)
    kelp = f'kelp = {{ path = {json.dumps(str(RUNTIME))}, default-features = false, features = ["postgres"] }}'
    (root / "Cargo.toml").write_text("\n".join([
        "[package]", f'name = "{name}"', 'version = "0.0.0"', 'edition = "2021"', "publish = false", "",
        "[workspace]", "", "[dependencies]", kelp, ""]), encoding="utf-8")


def cargo(root: Path, args: list, env_extra: dict, expect_ok=True) -> subprocess.CompletedProcess:
    env = {k: v for k, v in os.environ.items() if k not in SCRUBBED_ENV}
    env["PATH"] = f"{target_dir() / 'debug'}{os.pathsep}{env.get('PATH', '')}"  # cargo-kelp
    env["CARGO_TARGET_DIR"] = str(target_dir() / "kelp-postgres-queries")
    env.update(env_extra)
    jobs = os.environ.get("KELP_JOBS", "4")
    # `cargo kelp prepare` passes what follows `--` to the `cargo check` it runs.
    tail = ["--offline", "-j", jobs]
    if args[0] == "kelp":
        tail = ["--", *tail]
    r = subprocess.run(["cargo", *args, *tail], cwd=root, env=env, capture_output=True, text=True,
                       timeout=CARGO_TIMEOUT)
    if expect_ok and r.returncode != 0:
        fail(f"`cargo {' '.join(args)}` failed:\n{r.stdout[-3000:]}{r.stderr[-6000:]}")
    return r


def run_program(root: Path, what: str) -> None:
    fresh_database()
    binary = target_dir() / "kelp-postgres-queries" / "debug" / root.name
    r = subprocess.run([str(binary), url()], capture_output=True, text=True, timeout=60)
    if r.returncode != 0 or "all checked queries ran" not in r.stdout:
        fail(f"the {what} program failed:\n{r.stdout}{r.stderr}")


def checked_package() -> None:
    root = target_dir() / "kelp-postgres-queries-package"
    write_package(root, "kelp-postgres-queries-package", HERE / "package" / "src_main.rs")
    fresh_database()
    before = snapshot()
    cargo(root, ["build", "-q"], {"DATABASE_URL": url()})
    if snapshot() != before:
        fail("the online build changed the server's catalog or rows")
    run_program(root, "online")
    print("postgres_queries: online build ran; the server's catalog and rows are unchanged by it")

    before = snapshot()
    cargo(root, ["kelp", "prepare"], {"DATABASE_URL": url()})
    cargo(root, ["kelp", "prepare", "--check"], {"DATABASE_URL": url()})
    if snapshot() != before:
        fail("`cargo kelp prepare` changed the server's catalog or rows")
    written = sorted((root / ".kelp").glob("query-*.json"))
    if not written or any(json.loads(p.read_text())["db_name"] != "PostgreSQL" for p in written):
        fail(f"`cargo kelp prepare` wrote no PostgreSQL query data: {written}")
    (root / "src" / "main.rs").touch()
    cargo(root, ["build", "-q"], {"KELP_OFFLINE": "true"})
    run_program(root, "offline")
    print(f"postgres_queries: offline build ran from the {len(written)} files `cargo kelp prepare` wrote to .kelp/")


def errors(output: str) -> list:
    """(message, the text of its primary span) of each error rustc gave."""
    found = []
    for line in output.splitlines():
        try:
            item = json.loads(line)
        except json.JSONDecodeError:
            continue
        message = item.get("message") if item.get("reason") == "compiler-message" else None
        if not message or message.get("level") != "error" or message["message"].startswith("aborting"):
            continue
        spans = [s for s in message.get("spans", []) if s.get("is_primary")]
        text = spans[0]["text"][0]["text"][spans[0]["column_start"] - 1: spans[0]["column_end"] - 1] if spans else ""
        found.append((message["message"] + "\n" + (message.get("rendered") or ""), text))
    return found


def compile_fail_cases() -> None:
    root = target_dir() / "kelp-postgres-queries-failing"
    write_package(root, "kelp-postgres-queries-failing", HERE / "failing" / "argument.rs", [HERE / "failing" / "describe.rs"])
    fresh_database()
    before = snapshot()
    r = cargo(root, ["build", "--bins", "--keep-going", "--message-format=json"], {"DATABASE_URL": url()}, expect_ok=False)
    if r.returncode == 0:
        fail("the compile-fail package built")
    found = errors(r.stdout)
    # Each: what the message must contain, and the source text rustc points at.
    expected = [
        (r"the trait bound `&str: ArgumentFor<i64>` is not satisfied", '"one"'),
        (r'column "nope" does not exist at line 1, column 8:\nSELECT nope FROM users\n       \^', '"SELECT nope FROM users"'),
        (r'column `balance` has a type that cannot be inferred \(declared type `numeric`\); give it in the '
         r'column\'s alias, as in `AS "balance: i64"`', '"SELECT balance FROM users"'),
        (r'syntax error at or near "=" at line 3, column 8:\n  id = = 1\n       \^', None),
    ]
    for pattern, at in expected:
        hits = [(m, t) for m, t in found if re.search(pattern, m)]
        if not hits:
            fail(f"no error matching {pattern!r}; rustc said:\n" + "\n".join(m for m, _ in found))
        if at is not None and hits[0][1] != at:
            fail(f"the error {pattern!r} points at {hits[0][1]!r}, not {at!r}")
    if len(found) != len(expected):
        fail(f"expected {len(expected)} errors, rustc gave {len(found)}:\n" + "\n".join(m for m, _ in found))
    if snapshot() != before:
        fail("the failing build changed the server's catalog or rows")
    print(f"postgres_queries: the {len(expected)} compile-fail cases give rustc's errors at their tokens")


def main() -> int:
    for name in ("KELP_PG_URL", "KELP_PG_PSQL", "KELP_PG_SOCKET", "KELP_PG_PORT", "KELP_PG_USER", "KELP_PG_PASSWORD"):
        if not os.environ.get(name):
            fail(f"{name} is not set: run through tests/scripted/postgres/run.sh")
    r = subprocess.run(["cargo", "build", "--offline", "-q", "-p", "cargo-kelp"], cwd=REPO, capture_output=True, text=True)
    if r.returncode != 0:
        fail(f"building cargo-kelp failed:\n{r.stderr}")
    checked_package()
    compile_fail_cases()
    psql(f"DROP DATABASE IF EXISTS {DATABASE}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
