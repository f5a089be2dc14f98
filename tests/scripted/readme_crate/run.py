#!/usr/bin/env python3
"""The README's "Use it in your crate" files, as a new user's crate: every fenced block that the
README marks `<!-- checked: PATH -->` is written to PATH in a scratch crate outside this
workspace (a new temporary directory, so that only the README's own `.cargo/config.toml` applies),
with `/path/to/kelp-macros` read as this repository. Then `cargo run` and `cargo test` must pass,
with no option the README does not give, so the lines cannot go stale.

Usage: run.py [-v] [--keep]   (--keep leaves the scratch crate and prints where it is)
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[3]
README = REPO / "README.md"
PLACEHOLDER = "/path/to/kelp-macros"
# A marker line, then a fenced block: the block is the file's content.
CHECKED = re.compile(r"^<!-- checked: (?P<path>[^ ]+) -->\n```[a-z]*\n(?P<body>.*?)^```$", re.M | re.S)
REQUIRED = ("Cargo.toml", ".cargo/config.toml", "src/main.rs")
# Variables the macros read; the crate is built as a new user's would be, without them.
SCRUBBED_ENV = ("DATABASE_URL", "KELP_OFFLINE", "KELP_OFFLINE_DIR", "CARGO_MANIFEST_DIR")


def checked_files(text: str) -> dict:
    files = {}
    for m in CHECKED.finditer(text):
        path = m.group("path")
        if path in files:
            raise SystemExit(f"readme crate: README.md marks {path} twice")
        files[path] = m.group("body").replace(PLACEHOLDER, str(REPO))
    missing = [p for p in REQUIRED if p not in files]
    if missing:
        raise SystemExit(f"readme crate: README.md marks no block for {', '.join(missing)}")
    return files


def cargo(args, crate: Path, verbose: bool) -> None:
    env = {k: v for k, v in os.environ.items() if k not in SCRUBBED_ENV}
    # The workspace's target directory: the runtime and the macros are built there already.
    env.setdefault("CARGO_TARGET_DIR", str(REPO / "target"))
    command = ["cargo", *args]
    if verbose:
        print("+", " ".join(command), flush=True)
    result = subprocess.run(command, cwd=crate, env=env, capture_output=True, text=True)
    if verbose or result.returncode != 0:
        sys.stdout.write(result.stdout)
        sys.stderr.write(result.stderr)
    if result.returncode != 0:
        raise SystemExit(f"readme crate: `cargo {' '.join(args)}` failed in the crate built from README.md")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-v", "--verbose", action="store_true")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()

    files = checked_files(README.read_text(encoding="utf-8"))
    root = Path(tempfile.mkdtemp(prefix="kelp-readme-crate-"))
    try:
        crate = root / "app"
        for path, body in files.items():
            target = crate / path
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_text(body, encoding="utf-8")
        jobs = os.environ.get("KELP_JOBS")
        jobs_args = ["-j", jobs] if jobs else []
        cargo(["run", "-q", *jobs_args], crate, args.verbose)
        cargo(["test", "-q", *jobs_args], crate, args.verbose)
        rustc = subprocess.run(["rustc", "--version"], capture_output=True, text=True).stdout.strip()
        print(f"readme crate: {', '.join(sorted(files))} from README.md build, run and pass their tests ({rustc})")
    finally:
        if args.keep:
            print(f"readme crate: kept in {root}")
        else:
            shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
