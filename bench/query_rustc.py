#!/usr/bin/env python3
"""What a checked query costs inside a real build, with the SQLite driver against without it.

Generates one crate of N distinct checked queries (default 500, each `kelp::query!` of three
columns and one argument on a SQLite table) and builds it in two packages of one workspace,
which differ only in the runtime's `sqlite` feature (and so `kelp-macros/sqlite`):

    off   today's no-driver path: every query finds its data source, then ends in the
          "no database driver" error (the crate does not compile, by design)
    on    the driver describes every query and generates its code

each online (`DATABASE_URL` names the database) and offline (`KELP_OFFLINE=true`, data files
in each package's `.kelp/`, written once by an online build with `KELP_PREPARE_DIR` set).
Each timed build touches the crate's source and runs `cargo rustc -- -Z time-passes` with the
stable toolchain (RUSTC_BOOTSTRAP naming the two bench crates alone, so that every dependency
builds as on stable); the figure is
the `expand_crate` pass, macro expansion alone, and beside it the whole build of the crate
(wall time, which for `on` includes type-checking the generated code). The four forms are built
in turn (off, on, off, on: online, then offline), M times each (default 5), and the report gives
the medians and the cost per query of `on` above `off`: (on - off) / N.

With --cold, the macro package alone is built instead from an empty target directory (stable
`cargo build -p kelp-macros`, Cargo's default jobs unless --jobs), without and with its `sqlite`
feature in turn, M times each (default 3), and the report gives both medians.

Usage: bench/query_rustc.py [--queries N] [--runs M] [--work DIR] | --cold [--runs M] [--jobs J]
"""

import argparse
import os
import re
import shutil
import sqlite3
import statistics
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
RUNTIME = REPO / "runtime"
EXPAND_CRATE = re.compile(r"time:\s*([0-9.]+);.*\sexpand_crate\s*$")
FORMS = (("off", "online"), ("on", "online"), ("off", "offline"), ("on", "offline"))


def query_sql(i: int) -> str:
    return f"SELECT id, name, score FROM items WHERE id = ? AND {i} = {i}"


def write_workspace(work: Path, queries: int) -> Path:
    """The bench workspace and its database; returns the database's path."""
    if work.exists():
        shutil.rmtree(work)
    (work / ".cargo").mkdir(parents=True)
    shutil.copy(REPO / ".cargo" / "config.toml", work / ".cargo" / "config.toml")
    (work / "Cargo.toml").write_text('[workspace]\nresolver = "2"\nmembers = ["off", "on"]\n', encoding="utf-8")
    source = "#![allow(dead_code)]\n" + "".join(
        f'fn q{i}() {{ let _ = kelp::query!("{query_sql(i)}", 1i64); }}\n' for i in range(queries)
    ) + "fn main() {}\n"
    for form, features in (("off", "default-features = false"), ("on", 'features = ["sqlite"]')):
        crate = work / form
        (crate / "src").mkdir(parents=True)
        (crate / "Cargo.toml").write_text(
            f'[package]\nname = "query-bench-{form}"\nversion = "0.0.0"\nedition = "2021"\npublish = false\n\n'
            f'[dependencies]\nkelp = {{ path = "{RUNTIME}", {features} }}\n', encoding="utf-8")
        (crate / "src" / "main.rs").write_text(source, encoding="utf-8")
    database = work / "bench.sqlite"
    with sqlite3.connect(database) as db:
        db.execute("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT NOT NULL, score REAL)")
    return database


def form_env(mode: str, url: str, target: Path, **extra) -> dict:
    env = {k: v for k, v in os.environ.items() if k not in ("DATABASE_URL", "KELP_OFFLINE", "KELP_PREPARE_DIR")}
    env.update(RUSTC_BOOTSTRAP="query_bench_off,query_bench_on", CARGO_TARGET_DIR=str(target), **extra)
    if mode == "online":
        env["DATABASE_URL"] = url
    else:
        env["KELP_OFFLINE"] = "true"
    return env


def build(work: Path, form: str, env: dict) -> tuple:
    """One build of the crate: (expand_crate seconds, wall seconds, rustc's exit status)."""
    (work / form / "src" / "main.rs").touch()
    args = ["cargo", "rustc", "--offline", "-q", "-p", f"query-bench-{form}", "--", "-Z", "time-passes"]
    start = time.perf_counter()
    result = subprocess.run(args, cwd=work, env=env, capture_output=True, text=True)
    wall = time.perf_counter() - start
    for line in result.stderr.splitlines():
        match = EXPAND_CRATE.search(line)
        if match:
            return float(match.group(1)), wall, result.returncode
    sys.exit(f"no expand_crate pass in the output of {' '.join(args)} ({form}):\n{result.stderr[-4000:]}")


def measure(work: Path, queries: int, runs: int, url: str, heading: str) -> int:
    """The four forms built in turn `runs` times, on a workspace written for the database at `url`."""
    target = work / "target"
    print("building the macros, the runtime and each form once ...", flush=True)
    prepared = work / "prepared"
    prepared.mkdir()
    _, _, status = build(work, "on", form_env("online", url, target, KELP_PREPARE_DIR=str(prepared)))
    if status != 0:
        sys.exit("the online build with the driver failed")
    files = list(prepared.glob("query-*.json"))
    if len(files) != queries:
        sys.exit(f"the online build wrote {len(files)} data files for {queries} queries")
    for form in ("off", "on"):
        shutil.copytree(prepared, work / form / ".kelp")
    for form, mode in FORMS:
        build(work, form, form_env(mode, url, target))
    times = {key: [] for key in FORMS}
    walls = {key: [] for key in FORMS}
    for run in range(runs):
        for form, mode in FORMS:
            expand, wall, status = build(work, form, form_env(mode, url, target))
            if (status == 0) != (form == "on"):
                sys.exit(f"{form} {mode}: rustc exited with {status}")
            times[(form, mode)].append(expand)
            walls[(form, mode)].append(wall)
        print(f"  run {run + 1}: " + ", ".join(f"{f} {m} {times[(f, m)][-1]:.3f} s" for f, m in FORMS), flush=True)
    print(f"\nmedians of {runs}, {heading} (-Z time-passes; proc macros at opt-level 0):")
    print(f"  {'form':14} {'expand_crate':>12} {'whole build':>12}")
    for form, mode in FORMS:
        print(f"  {form + ' ' + mode:14} {statistics.median(times[(form, mode)]):10.3f} s {statistics.median(walls[(form, mode)]):10.3f} s")
    for mode in ("online", "offline"):
        expand = (statistics.median(times[("on", mode)]) - statistics.median(times[("off", mode)])) / queries
        wall = (statistics.median(walls[("on", mode)]) - statistics.median(walls[("off", mode)])) / queries
        print(f"per query above the no-driver path, {mode}: {expand * 1e6:,.0f} µs of macro expansion, "
              f"{wall * 1e6:,.0f} µs of the whole build")
    return 0


def per_query(work: Path, queries: int, runs: int) -> int:
    database = write_workspace(work, queries)
    return measure(work, queries, runs, f"sqlite://{database}", f"{queries} queries")


def cold(work: Path, runs: int, jobs) -> int:
    times = {"off": [], "on": []}
    for run in range(runs):
        for form in ("off", "on"):
            target = work / f"cold-{form}"
            shutil.rmtree(target, ignore_errors=True)
            args = ["cargo", "build", "--offline", "-q", "-p", "kelp-macros", "--target-dir", str(target)]
            if form == "on":
                args += ["--features", "sqlite"]
            if jobs:
                args += ["-j", str(jobs)]
            start = time.perf_counter()
            subprocess.run(args, cwd=REPO, check=True)
            times[form].append(time.perf_counter() - start)
        print(f"  run {run + 1}: off {times['off'][-1]:.2f} s, on {times['on'][-1]:.2f} s", flush=True)
    off, on = statistics.median(times["off"]), statistics.median(times["on"])
    print(f"\ncold build of kelp-macros, median of {runs}: feature off {off:.2f} s, sqlite on {on:.2f} s "
          f"({on - off:+.2f} s, {on / off:.2f}x)")
    shutil.rmtree(work / "cold-off", ignore_errors=True)
    shutil.rmtree(work / "cold-on", ignore_errors=True)
    return 0


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--queries", type=int, default=500)
    parser.add_argument("--runs", type=int)
    parser.add_argument("--work", type=Path, default=REPO / "target" / "kelp-query-bench")
    parser.add_argument("--cold", action="store_true", help="time the cold build of the macro package instead")
    parser.add_argument("--jobs", type=int, help="with --cold: Cargo's jobs")
    args = parser.parse_args()
    if args.cold:
        args.work.mkdir(parents=True, exist_ok=True)
        return cold(args.work, args.runs or 3, args.jobs)
    return per_query(args.work, args.queries, args.runs or 5)


if __name__ == "__main__":
    sys.exit(main())
