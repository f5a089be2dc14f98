#!/usr/bin/env python3
"""`cargo kelp prepare` through Cargo, in a scratch workspace, and `--check` on the demo.

The scratch workspace (in a temporary directory) has two packages on a SQLite database: `base`,
a library with one checked query, and `app`, a program with three that depends on `base`.

    check      with `.kelp/` empty, `prepare --check` fails naming every query as missing;
               `prepare` then writes exactly one file per query of `app` (none of `base`, a
               dependency built first with the macros writing), and `--check` passes
    changes    `--check` writes nothing and fails, naming each query: an edited query (missing,
               and its old file unused), an added query (missing), and a query whose result
               changed with the schema (stale); `prepare` brings `.kelp/` up to date again,
               removing the unused file and keeping a file that is not query data
    workspace  `prepare --workspace` puts the queries of both packages in the workspace root's
               `.kelp/`; without `DATABASE_URL`, `prepare` refuses to run and leaves `.kelp/` alone
    offline    after `prepare`, with the database gone and `KELP_OFFLINE=true`, the workspace
               builds, and its expanded code (rustc's `-Zunpretty=expanded`) equals the online
               build's; online without the database, the build fails and creates no file
    demo       `cargo kelp prepare --check` on the demo (demo/.kelp/), against a database made
               from the demo's migrations

With --update-demo, runs `cargo kelp prepare` on the demo instead (after changing its queries
or migrations), so that demo/.kelp/ is written again.

The scratch target directory is <Cargo target dir>/kelp-prepare-test (the workspace's target/
unless CARGO_TARGET_DIR is set), reused across runs so that `kelp` and `kelp-macros` build once.

Usage: run.py [-v] [--keep] [--update-demo] [SCENARIO ...]
"""

import argparse
import hashlib
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[3]
RUNTIME = REPO / "runtime"
DEMO = REPO / "demo"
CARGO_TIMEOUT = 900
SCRUBBED_ENV = ("DATABASE_URL", "KELP_OFFLINE", "KELP_OFFLINE_DIR", "KELP_PREPARE_DIR")
VERBOSE = False


def database_url(path: Path) -> str:
    return f"sqlite://{path}"


def data_name(sql: str) -> str:
    return "query-" + hashlib.sha256(sql.encode("utf-8")).hexdigest() + ".json"


def target_root() -> Path:
    return Path(os.environ.get("CARGO_TARGET_DIR") or REPO / "target")


def base_env(**changes) -> dict:
    env = {k: v for k, v in os.environ.items() if k not in SCRUBBED_ENV}
    env["PATH"] = f"{target_root() / 'debug'}{os.pathsep}{env.get('PATH', '')}"
    for name, value in changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def run(args, cwd: Path, env: dict, expect_ok=True) -> subprocess.CompletedProcess:
    if VERBOSE:
        print(f"  $ (cd {cwd} && {' '.join(map(str, args))})", flush=True)
    result = subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True, timeout=CARGO_TIMEOUT)
    if VERBOSE:
        sys.stdout.write(result.stderr[-3000:])
    if expect_ok is not None and (result.returncode == 0) != expect_ok:
        raise AssertionError(f"`{' '.join(map(str, args))}` in {cwd} exited with {result.returncode}, "
                             f"expected {'success' if expect_ok else 'failure'}:\n{result.stdout[-3000:]}{result.stderr[-6000:]}")
    return result


def prepare(cwd: Path, env: dict, *args, expect_ok=True) -> str:
    return run(["cargo", "kelp", "prepare", *args], cwd, env, expect_ok).stderr


def snapshot(directory: Path) -> dict:
    if not directory.is_dir():
        return {}
    return {p.name: p.read_bytes() for p in sorted(directory.iterdir())}


def check_lines(output: str) -> list:
    """The `  <change>: <file>, query `<sql>`` lines of a failed `--check`, as (change, file, sql)."""
    return re.findall(r"^  (missing|stale|unused): (query-[0-9a-f]{64}\.json), query `(.*)`$", output, re.M)


# --- the scratch workspace --------------------------------------------------------------------

BASE_QUERY = "SELECT id FROM users ORDER BY id"
APP_QUERIES = [
    "SELECT id, name FROM users WHERE id = ?",
    "SELECT * FROM users",
    "SELECT name AS \"name?\" FROM users ORDER BY name",
]


def query_call(sql: str) -> str:
    args = ", 1i64" if "?" in sql.replace('"name?"', "") else ""
    literal = sql.replace("\\", "\\\\").replace('"', '\\"')
    return f'let _ = kelp::query!("{literal}"{args});'


def app_source(queries) -> str:
    return ("#![allow(unused)]\nfn main() {\n" + "".join(f"    {query_call(q)}\n" for q in queries)
            + "    base::count();\n}\n")


class Scratch:
    def __init__(self, root: Path):
        self.root = root
        self.app = root / "app"
        self.base = root / "base"
        self.database = root / "db.sqlite"
        (root / ".cargo").mkdir()
        shutil.copy(REPO / ".cargo" / "config.toml", root / ".cargo" / "config.toml")
        (root / "Cargo.toml").write_text('[workspace]\nresolver = "2"\nmembers = ["app", "base"]\n', encoding="utf-8")
        for name, deps in (("base", ""), ("app", 'base = { path = "../base" }\n')):
            (root / name / "src").mkdir(parents=True)
            (root / name / "Cargo.toml").write_text(
                f'[package]\nname = "{name}"\nversion = "0.0.0"\nedition = "2021"\npublish = false\n\n'
                f'[dependencies]\nkelp = {{ path = "{RUNTIME}" }}\n{deps}', encoding="utf-8")
        (self.base / "src" / "lib.rs").write_text(
            "pub fn count() {\n    " + query_call(BASE_QUERY) + "\n}\n", encoding="utf-8")
        self.write_app(APP_QUERIES)
        with sqlite3.connect(self.database) as db:
            db.execute("CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT NOT NULL)")
        self.env = base_env(CARGO_TARGET_DIR=str(target_root() / "kelp-prepare-test"))
        # The URL from a `.env` in the workspace root, which both packages read.
        self.dotenv = root / ".env"
        self.dotenv.write_text(f"DATABASE_URL={database_url(self.database)}\n", encoding="utf-8")

    def write_app(self, queries) -> None:
        (self.app / "src" / "main.rs").write_text(app_source(queries), encoding="utf-8")


def scenario_check(s: Scratch) -> None:
    out = prepare(s.app, s.env, "--check", expect_ok=False)
    lines = check_lines(out)
    assert sorted(lines) == sorted(("missing", data_name(q), q) for q in APP_QUERIES), out
    assert "run `cargo kelp prepare` to update it" in out, out
    assert not (s.app / ".kelp").exists(), "--check wrote .kelp/"
    out = prepare(s.app, s.env)
    assert sorted(snapshot(s.app / ".kelp")) == sorted(data_name(q) for q in APP_QUERIES), snapshot(s.app / ".kelp").keys()
    assert "3 queries in .kelp: 3 added, 0 updated, 0 removed" in out, out
    assert not (s.base / ".kelp").exists()
    out = prepare(s.app, s.env, "--check")
    assert "the query data of 3 queries in .kelp is up to date" in out, out


def scenario_changes(s: Scratch) -> None:
    kelp = s.app / ".kelp"
    (kelp / "README").write_text("not query data\n", encoding="utf-8")
    before = snapshot(kelp)
    edited = APP_QUERIES[0].replace("WHERE id = ?", "WHERE id = ? LIMIT 1")
    added = "SELECT id FROM users WHERE name = ?"
    s.write_app([edited, *APP_QUERIES[1:], added])
    with sqlite3.connect(s.database) as db:
        db.execute("ALTER TABLE users ADD COLUMN email TEXT")
    out = prepare(s.app, s.env, "--check", expect_ok=False)
    expected = [
        ("missing", data_name(edited), edited),
        ("missing", data_name(added), added),
        ("stale", data_name(APP_QUERIES[1]), APP_QUERIES[1]),
        ("unused", data_name(APP_QUERIES[0]), APP_QUERIES[0]),
    ]
    assert sorted(check_lines(out)) == sorted(expected), out
    assert snapshot(kelp) == before, "--check changed .kelp/"
    out = prepare(s.app, s.env)
    assert "4 queries in .kelp: 2 added, 1 updated, 1 removed" in out, out
    after = snapshot(kelp)
    assert sorted(after) == sorted([data_name(q) for q in (edited, *APP_QUERIES[1:], added)] + ["README"]), after.keys()
    assert after["README"] == before["README"]
    assert after[data_name(APP_QUERIES[2])] == before[data_name(APP_QUERIES[2])]
    prepare(s.app, s.env, "--check")
    # Back to the first state for the scenarios after this one.
    s.write_app(APP_QUERIES)
    prepare(s.app, s.env)


def expanded(s: Scratch, env: dict) -> str:
    (s.app / "src" / "main.rs").touch()
    env = dict(env, RUSTC_BOOTSTRAP="1")
    return run(["cargo", "rustc", "-q", "-p", "app", "--profile", "check", "--", "-Zunpretty=expanded"], s.root, env).stdout


def scenario_offline(s: Scratch) -> None:
    online = expanded(s, s.env)
    assert "compile_error" not in online, online
    moved = s.root / "db.sqlite.away"
    dotenv = s.dotenv.read_text(encoding="utf-8")
    s.database.rename(moved)
    s.dotenv.unlink()
    try:
        offline_env = dict(s.env, KELP_OFFLINE="true")
        (s.app / "src" / "main.rs").touch()
        run(["cargo", "check", "-q", "-p", "app"], s.root, offline_env)
        offline = expanded(s, offline_env)
        assert online == offline, "the offline expansion differs from the online one"
        # Online without the database: the build fails rather than fall back on stale data.
        (s.app / "src" / "main.rs").touch()
        run(["cargo", "check", "-q", "-p", "app"], s.root, dict(s.env, DATABASE_URL=database_url(s.database)), expect_ok=False)
        assert not s.database.exists(), "a build created the database"
    finally:
        moved.rename(s.database)
        s.dotenv.write_text(dotenv, encoding="utf-8")


def scenario_workspace(s: Scratch) -> None:
    url_env = dict(s.env, DATABASE_URL=database_url(s.database))
    out = prepare(s.root, url_env, "--workspace")
    assert "4 queries in .kelp: 4 added" in out, out
    everything = sorted(data_name(q) for q in [BASE_QUERY, *APP_QUERIES])
    assert sorted(snapshot(s.root / ".kelp")) == everything, out
    prepare(s.app, url_env, "--workspace", "--check")
    # No `DATABASE_URL` anywhere: the macros would read the old data offline and write nothing,
    # so prepare would remove every file; it refuses before building.
    before = snapshot(s.root / ".kelp")
    dotenv = s.dotenv.read_text(encoding="utf-8")
    s.dotenv.unlink()
    try:
        out = prepare(s.root, s.env, "--workspace", expect_ok=False)
        assert "`DATABASE_URL` is not set for package `" in out, out
        assert snapshot(s.root / ".kelp") == before
    finally:
        s.dotenv.write_text(dotenv, encoding="utf-8")


# --- the demo ---------------------------------------------------------------------------------

def demo_database(path: Path) -> None:
    """The demo's schema: its migrations applied in version order (the up side only)."""
    files = {}
    for p in (DEMO / "migrations").iterdir():
        if p.suffix == ".sql" and not p.name.endswith(".down.sql"):
            files[int(p.name.split("_", 1)[0])] = p
    with sqlite3.connect(path) as db:
        for version in sorted(files):
            db.executescript(files[version].read_text(encoding="utf-8"))


def demo(update: bool) -> None:
    with tempfile.TemporaryDirectory(prefix="kelp-demo-db-") as tmp:
        database = Path(tmp) / "demo.sqlite"
        demo_database(database)
        env = base_env(DATABASE_URL=database_url(database))
        if update:
            print(prepare(DEMO, env), end="")
        else:
            out = prepare(DEMO, env, "--check")
            print("  " + out.strip().splitlines()[-1])


SCENARIOS = {"check": scenario_check, "changes": scenario_changes, "workspace": scenario_workspace,
             "offline": scenario_offline}


def main() -> int:
    global VERBOSE
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("-v", "--verbose", action="store_true")
    parser.add_argument("--keep", action="store_true", help="keep the scratch workspace")
    parser.add_argument("--update-demo", action="store_true", help="run `cargo kelp prepare` on the demo")
    parser.add_argument("scenarios", nargs="*", choices=[*SCENARIOS, "demo", []], default=[])
    args = parser.parse_args()
    VERBOSE = args.verbose
    print("building cargo-kelp", flush=True)
    run(["cargo", "build", "--offline", "-q", "-p", "cargo-kelp"], REPO, base_env())
    if args.update_demo:
        demo(update=True)
        return 0
    chosen = args.scenarios or [*SCENARIOS, "demo"]
    tmp = Path(tempfile.mkdtemp(prefix="kelp-prepare-"))
    failed = []
    try:
        scratch = Scratch(tmp)
        # Each scenario starts where the one before it ended.
        for name in [n for n in SCENARIOS if n in chosen]:
            print(f"{name}:", flush=True)
            try:
                SCENARIOS[name](scratch)
                print("  ok")
            except AssertionError as e:
                print(f"  FAILED: {e}")
                failed.append(name)
                break
        if "demo" in chosen and not failed:
            print("demo:", flush=True)
            try:
                demo(update=False)
            except AssertionError as e:
                print(f"  FAILED: {e}")
                failed.append("demo")
    finally:
        if args.keep:
            print(f"scratch workspace kept in {tmp}")
        else:
            shutil.rmtree(tmp, ignore_errors=True)
    if failed:
        print(f"run.py: failed: {' '.join(failed)}")
        return 1
    print("run.py: every scenario passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
