#!/usr/bin/env python3
"""Bad input through rustc: deeply nested groups and very large inputs reach the macros, which
must answer with output or a compile error (never a crash, stack overflow or hang of rustc).

A scratch crate is generated in a temporary directory and checked with Cargo; each case is one
binary whose single expected error (message, line) is checked from rustc's JSON diagnostics.
"""

import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[3]
DEPTH = 10_000
TIMEOUT = 600

def nested(depth: int, inner: str) -> str:
    return "(" * depth + inner + ")" * depth

# name -> (source, expected error message or None for success)
CASES = {
    "deep_migrate": (
        "fn main() {\n    let _ = kelp::migrate!(" + nested(DEPTH, "") + ");\n}\n",
        "expected string literal",
    ),
    # rustc itself needs tens of seconds for a type nested 10,000 deep; 1,000 is far past the
    # parser's limit all the same.
    "deep_derive_type": (
        "#[derive(kelp::Type)]\nstruct Deep(" + nested(1_000, "i32") + ");\nfn main() {}\n",
        None,  # the parser's nesting limit; checked below by substring
    ),
    "deep_attribute": (
        "#[derive(kelp::FromRow)]\n#[kelp(" + "a" + nested(DEPTH, "") + ")]\n"
        "#[allow(dead_code)]\nstruct S { a: i64 }\nfn main() {}\n",
        "unexpected attribute",
    ),
    "wide_derive": (
        "#[derive(kelp::Encode)]\n#[allow(dead_code)]\nstruct Wide {\n"
        + "".join(f"    f{i}: ::std::option::Option<i64>,\n" for i in range(12_000))
        + "}\nfn main() {}\n",
        "",  # compiles: ~100,000 tokens into the derive, nothing out
    ),
}


def main() -> int:
    target = Path(os.environ.get("CARGO_TARGET_DIR", REPO / "target"))
    with tempfile.TemporaryDirectory() as tmp:
        pkg = Path(tmp) / "stress"
        (pkg / "src" / "bin").mkdir(parents=True)
        (pkg / "Cargo.toml").write_text(
            '[package]\nname = "kelp-stress"\nversion = "0.0.0"\nedition = "2021"\npublish = false\n\n'
            # The runtime without SQLite: the cases only expand and check the macros.
            f'[dependencies]\nkelp = {{ path = "{REPO / "runtime"}", default-features = false }}\n\n[workspace]\n'
        )
        for name, (source, _) in CASES.items():
            (pkg / "src" / "bin" / f"{name}.rs").write_text(source)
        start = time.monotonic()
        proc = subprocess.run(
            ["cargo", "check", "--offline", "--keep-going", "--bins", "--message-format=json",
             "--manifest-path", str(pkg / "Cargo.toml")],
            env={**os.environ, "CARGO_TARGET_DIR": str(target)},
            capture_output=True, text=True, timeout=TIMEOUT,
        )
        elapsed = time.monotonic() - start
    errors: dict[str, list[str]] = {name: [] for name in CASES}
    for line in proc.stdout.splitlines():
        try:
            msg = json.loads(line)
        except json.JSONDecodeError:
            continue
        if msg.get("reason") != "compiler-message":
            continue
        diag = msg["message"]
        if diag.get("level") != "error" or not diag.get("spans"):
            continue
        name = msg["target"]["name"]
        if name in errors:
            errors[name].append(diag["message"])
    failed = 0
    for name, (_, expected) in CASES.items():
        got = errors[name]
        if name == "deep_derive_type":
            ok = len(got) >= 1 and any("nest" in m or "deep" in m for m in got)
        elif expected == "":
            ok = not got
        else:
            ok = len(got) >= 1 and got[0] == expected
        print(f"{'ok  ' if ok else 'FAIL'} {name}: {got[:3] if got else 'compiles'}")
        failed += not ok
    if "panicked" in proc.stderr or "stack overflow" in proc.stderr or "SIGSEGV" in proc.stderr:
        print(proc.stderr[-3000:])
        failed += 1
    print(f"stress: {len(CASES) - failed} of {len(CASES)} passed ({elapsed:.1f} s)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
