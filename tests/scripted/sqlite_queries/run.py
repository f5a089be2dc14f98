#!/usr/bin/env python3
"""Checked queries on SQLite through Cargo: a package of queries (package/) built against a
database made from schema.sql, online (`DATABASE_URL`) and offline (`KELP_OFFLINE=true` with
query data in `.kelp/`, written with the driver's own describe through the `sqlite_describe`
tool of the C++ build), then run on a copy of the database, where every row must decode into the
inferred types. The online build must leave the database file (in WAL mode) byte for byte as it
was, with no journal, WAL or shared-memory file beside it.

Usage: run.py BUILD_DIR   (the CMake build directory that has sqlite_describe)
"""

import hashlib
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent.parent.parent
RUNTIME = REPO / "runtime"
SCRUBBED_ENV = ("DATABASE_URL", "KELP_OFFLINE", "KELP_OFFLINE_DIR")
# The SQL of each query in src_main.rs: one plain or raw string literal after the macro's name
# (and the record type), or a file of queries/.
QUERY = re.compile(r'kelp::query\w*!\(\s*(?:\w+\s*,\s*)?(?:r#"(?P<raw>.*?)"#|"(?P<plain>(?:[^"\\]|\\.)*)")', re.S)


def fail(message: str) -> None:
    print(f"sqlite_queries: {message}", file=sys.stderr)
    sys.exit(1)


def target_dir() -> Path:
    env = os.environ.get("CARGO_TARGET_DIR")
    return Path(env).resolve() if env else REPO / "target"


def write_package(root: Path) -> None:
    if root.exists():
        shutil.rmtree(root)
    (root / "src").mkdir(parents=True)
    shutil.copytree(HERE / "package" / "queries", root / "queries")
    shutil.copy(HERE / "package" / "src_main.rs", root / "src" / "main.rs")
    (root / "Cargo.toml").write_text("\n".join([
        "[package]", 'name = "kelp-sqlite-queries"', 'version = "0.0.0"', 'edition = "2021"', "publish = false", "",
        "[workspace]", "", "[dependencies]", f"kelp = {{ path = {json.dumps(str(RUNTIME))} }}", ""]), encoding="utf-8")


def cargo_build(root: Path, env_extra: dict, what: str) -> Path:
    env = {k: v for k, v in os.environ.items() if k not in SCRUBBED_ENV}
    env.update(env_extra)
    env["CARGO_TARGET_DIR"] = str(target_dir() / "kelp-sqlite-queries")
    jobs = os.environ.get("KELP_JOBS", "4")
    r = subprocess.run(["cargo", "build", "--offline", "-q", "-j", jobs, "--manifest-path", str(root / "Cargo.toml")],
                       env=env, capture_output=True, text=True)
    if r.returncode != 0:
        fail(f"the {what} build failed:\n{r.stderr}")
    return target_dir() / "kelp-sqlite-queries" / "debug" / "kelp-sqlite-queries"


def run_program(binary: Path, database: Path, scratch: Path, what: str) -> None:
    copy = scratch / f"run-{what}.db"
    shutil.copy(database, copy)
    r = subprocess.run([str(binary), str(copy)], capture_output=True, text=True)
    if r.returncode != 0 or "all checked queries ran" not in r.stdout:
        fail(f"the {what} program failed:\n{r.stdout}{r.stderr}")


def unescape(text: str) -> str:
    return re.sub(r'\\(.)', lambda m: {"n": "\n", "t": "\t", "r": "\r", "0": "\0"}.get(m.group(1), m.group(1)), text)


def query_texts(root: Path) -> list:
    source = (root / "src" / "main.rs").read_text(encoding="utf-8")
    texts = []
    for m in QUERY.finditer(source):
        sql = m.group("raw") if m.group("raw") is not None else unescape(m.group("plain"))
        if sql.startswith("./queries/"):
            sql = (root / sql).read_text(encoding="utf-8")
        texts.append(sql)
    if len(texts) != source.count("kelp::query"):
        fail(f"read the SQL of {len(texts)} of the {source.count('kelp::query')} queries in src/main.rs")
    return texts


def write_offline_data(root: Path, build_dir: Path, database: Path) -> None:
    tool = build_dir / "sqlite_describe"
    if not tool.exists():
        fail(f"{tool} is missing: build the C++ tools first (cmake --build {build_dir})")
    texts = query_texts(root)
    r = subprocess.run([str(tool), str(database), *texts], capture_output=True, text=True)
    if r.returncode != 0:
        fail(f"sqlite_describe failed: {r.stderr}")
    describes = r.stdout.splitlines()
    data = root / ".kelp"
    data.mkdir()
    for sql, describe in zip(texts, describes):
        digest = hashlib.sha256(sql.encode("utf-8")).hexdigest()
        record = {"db_name": "SQLite", "query": sql, "describe": json.loads(describe), "hash": digest}
        (data / f"query-{digest}.json").write_text(json.dumps(record), encoding="utf-8")


def main() -> int:
    if len(sys.argv) != 2:
        fail("usage: run.py BUILD_DIR")
    build_dir = Path(sys.argv[1]).resolve()
    with tempfile.TemporaryDirectory(prefix="kelp-sqlite-") as tmp:
        scratch = Path(tmp)
        db_dir = scratch / "db"
        db_dir.mkdir()
        database = db_dir / "app.db"
        # In WAL mode, where a careless read-only open would create the -wal and -shm files.
        conn = sqlite3.connect(database)
        conn.execute("PRAGMA journal_mode = WAL")
        conn.executescript((HERE / "schema.sql").read_text(encoding="utf-8"))
        conn.close()
        if sorted(p.name for p in db_dir.iterdir()) != ["app.db"]:
            fail("making the database left other files beside it")
        before = database.read_bytes()

        root = target_dir() / "kelp-sqlite-queries-package"
        write_package(root)
        binary = cargo_build(root, {"DATABASE_URL": f"sqlite://{database}"}, "online")
        if database.read_bytes() != before:
            fail("the online build changed the database file")
        extra = sorted(p.name for p in db_dir.iterdir() if p.name != "app.db")
        if extra:
            fail(f"the online build left files beside the database: {extra}")
        run_program(binary, database, scratch, "online")
        print("sqlite_queries: online build ran; the database file is unchanged, with no journal or WAL file")

        write_offline_data(root, build_dir, database)
        # The query files are touched so that Cargo builds again, now with no database at all.
        moved = scratch / "gone.db"
        database.rename(moved)
        (root / "src" / "main.rs").touch()
        binary = cargo_build(root, {"KELP_OFFLINE": "true"}, "offline")
        run_program(binary, moved, scratch, "offline")
        print("sqlite_queries: offline build ran from .kelp/ without the database")
    return 0


if __name__ == "__main__":
    sys.exit(main())
