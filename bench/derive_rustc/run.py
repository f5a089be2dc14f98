#!/usr/bin/env python3
"""What the derives cost inside a real build.

Generates a crate with N structs of 10 fields deriving `FromRow` and N enums deriving `Type`
(default N = 2000), in five forms that are built in turn with Cargo, M times each (default 5):

    written  the derives as a user writes them
    peer     the same derives from peer/, written the usual way on syn 1 + quote and generating
             the same code (Debian's crates, used offline)
    replay   the same derives from replay/, a proc macro that only reads the item's name and
             returns the expansion `kelp-expand --no-format` printed for it through one
             `TokenStream::from_str`: the floor of what a derive can cost inside rustc
    pasted   the items with each derive replaced by what `kelp-expand` prints for it
    plain    the items without any derive

The macro package and the runtime are built once beforehand; each timed build only rebuilds the
generated crate (its source is touched first). Reports the medians, the per-derive overhead
above the floor of kelp (written - replay) / (2 N) and of the peer (peer - replay) / (2 N), their
ratios to the floor, and kelp's overhead as a share of the peer's.

With --passes, only written, peer and replay are built, with nightly rustc (`cargo +nightly`) and
`-Z time-passes`, and the figure is the `expand_crate` pass: macro expansion alone, without
the rest of the build. With --instructions, written and replay are built once each with nightly
rustc under valgrind's callgrind (callgrind_rustc.sh), and the figure is the instructions of
macro expansion: steady on a busy machine, and slow (use --items 100). Nightly builds get
RUSTFLAGS=-Zallow-features= (every form alike), so that Debian's proc-macro2 takes its stable path.

Usage: bench/derive_rustc/run.py [--items N] [--runs M] [--release] [--opt-level L]
       [--passes | --instructions] [--kelp-expand PATH] [--work DIR]

--opt-level builds the proc macros (ours and the replay derive) at Cargo opt-level L rather than
Cargo's 0; the C++ core follows it. KELP_CXX_OPT is passed through to the macro package's build
and wins for the core (for example KELP_CXX_OPT=-O2).
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
RUNTIME = REPO / "runtime"
REPLAY = Path(__file__).resolve().parent / "replay"
PEER = Path(__file__).resolve().parent / "peer"
VARIANTS = ("written", "peer", "replay", "pasted", "plain")
PASS_VARIANTS = ("written", "peer", "replay")
DERIVE_CRATES = {"replay": ("replay-derive", REPLAY), "peer": ("peer-derive", PEER)}
# Debian's crate sources, where the peer's syn, quote and proc-macro2 come from.
DEBIAN_REGISTRY = Path("/usr/share/cargo/registry")
NIGHTLY_RUSTFLAGS = "-Zallow-features="
EXPAND_CRATE = re.compile(r"time:\s*([0-9.]+);.*\sexpand_crate\s*$")
FIELD_TYPES = ("i64", "String", "Option<String>", "bool", "f64", "i32", "Option<i64>", "String", "i64", "bool")


def settings() -> str:
    """The optimisation settings in force, for the reports."""
    levels = [f"{k}={v}" for k, v in sorted(os.environ.items())
              if k == "KELP_CXX_OPT" or (k.startswith("CARGO_PROFILE_") and k.endswith("_BUILD_OVERRIDE_OPT_LEVEL"))]
    return ", ".join(levels) or "defaults"


def struct_item(i: int, derive: bool, path: str = "kelp") -> str:
    lines = [f"#[derive({path}::FromRow)]"] if derive else []
    lines.append(f"pub struct Record{i} {{")
    for k, ty in enumerate(FIELD_TYPES):
        if derive and k == 3:
            lines.append('    #[kelp(rename = "flag")]')
        lines.append(f"    pub field_{k}: {ty},")
    lines.append("}")
    return "\n".join(lines)


def enum_item(i: int, derive: bool, path: str = "kelp") -> str:
    # Integer-backed and string-backed enums, alternately.
    lines = [f"#[derive({path}::Type)]"] if derive else []
    if i % 2 == 0:
        lines.append("#[repr(i32)]")
        lines.append(f"pub enum Status{i} {{ Active = 1, Inactive = 2, Banned = 3, Deleted = 4 }}")
    else:
        if derive:
            lines.append('#[kelp(rename_all = "snake_case")]')
        lines.append(f"pub enum Mood{i} {{ HappyDay, SoSo, RatherGrim, Unknown }}")
    return "\n".join(lines)


def expand(kelp_expand: Path, macro: str, item: str) -> str:
    result = subprocess.run([str(kelp_expand), "--no-format", macro], input=item, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"kelp-expand {macro} failed on:\n{item}\n{result.stderr}")
    return result.stdout


def strip_kelp_attributes(item: str) -> str:
    # The pasted form keeps the item as the compiler sees it after the derive: the helper
    # attributes would need the derive to be accepted, so they go.
    return "\n".join(line for line in item.splitlines() if not line.lstrip().startswith("#[kelp("))


def item_name(item: str) -> str:
    return re.search(r"\b(?:struct|enum) (\w+)", item).group(1)


def generate_sources(items: int, kelp_expand: Path) -> tuple:
    """The source of each form, and the replay derive's table of expansions."""
    header = "#![allow(dead_code, unused_parens, unused_braces)]\n//! Generated by bench/derive_rustc/run.py.\n\n"
    forms = {v: [header] for v in VARIANTS}
    table = []
    for i in range(items):
        for make, macro in ((struct_item, "FromRow"), (enum_item, "Type")):
            item = make(i, True)
            body = "\n".join(line for line in item.splitlines() if not line.startswith("#[derive("))
            expansion = expand(kelp_expand, macro, body)
            forms["written"].append(item)
            forms["peer"].append(make(i, True, "peer_derive"))
            forms["replay"].append(make(i, True, "replay_derive"))
            forms["pasted"].append(strip_kelp_attributes(body))
            forms["pasted"].append(expansion)
            forms["plain"].append(make(i, False))
            table += [item_name(body), expansion]
    return {v: "\n".join(text) for v, text in forms.items()}, "\0".join(table) + "\0"


def write_workspace(work: Path, sources: dict, expansions: str) -> None:
    members = ", ".join(f'"{v}"' for v in VARIANTS + tuple(name for name, _ in DERIVE_CRATES.values()))
    (work / "Cargo.toml").write_text(f"[workspace]\nresolver = \"2\"\nmembers = [{members}]\n", encoding="utf-8")
    if not (DEBIAN_REGISTRY / "syn-1.0.107").is_dir() and not any(DEBIAN_REGISTRY.glob("syn-1.*")):
        sys.exit(f"the peer needs Debian's syn 1, quote and proc-macro2 in {DEBIAN_REGISTRY}: "
                 "apt-get install librust-syn-dev librust-quote-dev librust-proc-macro2-dev")
    (work / ".cargo").mkdir()
    (work / ".cargo" / "config.toml").write_text(
        "[source.crates-io]\nreplace-with = \"debian\"\n\n"
        f"[source.debian]\ndirectory = \"{DEBIAN_REGISTRY}\"\n", encoding="utf-8")
    for name, source in DERIVE_CRATES.values():
        shutil.copytree(source, work / name, ignore=shutil.ignore_patterns("target", "Cargo.lock"))
    (work / "replay-derive" / "src" / "expansions.txt").write_text(expansions, encoding="utf-8")
    for variant in VARIANTS:
        crate = work / variant
        (crate / "src").mkdir(parents=True, exist_ok=True)
        (crate / "Cargo.toml").write_text(
            "[package]\n"
            f'name = "derive-bench-{variant}"\n'
            'version = "0.0.0"\n'
            'edition = "2021"\n'
            "publish = false\n\n"
            "[dependencies]\n"
            # Without SQLite: the crates only compile derives, and the cold build stays the derives'.
            f'kelp = {{ path = "{RUNTIME}", default-features = false }}\n'
            + (f'{DERIVE_CRATES[variant][0]} = {{ path = "../{DERIVE_CRATES[variant][0]}" }}\n'
               if variant in DERIVE_CRATES else ""),
            encoding="utf-8",
        )
        (crate / "src" / "lib.rs").write_text(sources[variant], encoding="utf-8")


def run_checked(args: list, cwd: Path, env: dict) -> subprocess.CompletedProcess:
    """Runs a command to completion; its failure ends the benchmark with its error output."""
    result = subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(args)} failed:\n{result.stderr[-4000:]}")
    return result


def cargo(work: Path, target: Path, args: list) -> float:
    env = dict(os.environ, CARGO_TARGET_DIR=str(target))
    start = time.perf_counter()
    run_checked(["cargo", *args], work, env)
    return time.perf_counter() - start


def nightly_env(**extra) -> dict:
    """The environment of a nightly build: every form gets the same flags."""
    flags = " ".join(f for f in (os.environ.get("RUSTFLAGS", ""), NIGHTLY_RUSTFLAGS) if f)
    return dict(os.environ, RUSTFLAGS=flags, **extra)


def expand_crate_seconds(work: Path, target: Path, variant: str, profile: list) -> float:
    """The `expand_crate` pass of one nightly build of `variant`."""
    env = nightly_env(CARGO_TARGET_DIR=str(target))
    args = ["cargo", "+nightly", "rustc", "--offline", "-q", "-p", f"derive-bench-{variant}", *profile,
            "--", "-Z", "time-passes"]
    result = run_checked(args, work, env)
    for line in result.stderr.splitlines():
        match = EXPAND_CRATE.search(line)
        if match:
            return float(match.group(1))
    sys.exit(f"no expand_crate pass in the output of {' '.join(args)}:\n{result.stderr[-4000:]}")


def count_instructions(ws: Path, target: Path, derives: int, profile: list) -> int:
    out = ws / "callgrind"
    out.mkdir(exist_ok=True)
    env = nightly_env(CARGO_TARGET_DIR=str(target), KELP_CALLGRIND_DIR=str(out),
                      RUSTC_WRAPPER=str(Path(__file__).resolve().parent / "callgrind_rustc.sh"))
    counts = {}
    for variant in PASS_VARIANTS:
        run_checked(["cargo", "+nightly", "build", "--offline", "-q", "-p", f"derive-bench-{variant}", *profile],
                    ws, env)
        data = (out / f"derive_bench_{variant}.out").read_text(encoding="utf-8")
        counts[variant] = int(re.search(r"^totals: (\d+)", data, re.M).group(1))
    print()
    print(f"instructions of macro expansion (nightly, callgrind, {settings()}):")
    for v in PASS_VARIANTS:
        print(f"  {v:8} {counts[v]:>14,}")
    report_overhead(counts, derives, "instructions", 1)
    return 0


def build_kelp_expand(work: Path) -> Path:
    build = work / "cpp"
    # The tests' build type: g++ 12 at -O3 warns (-Werror) about a memcpy it only imagines.
    subprocess.run(["cmake", "-S", str(REPO), "-B", str(build), "-G", "Ninja", "-DKELP_BENCHMARKS=OFF",
                    "-DCMAKE_BUILD_TYPE=RelWithDebInfo"], check=True, capture_output=True)
    subprocess.run(["ninja", "-C", str(build), "kelp-expand"], check=True, capture_output=True)
    return build / "kelp-expand"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--items", type=int, default=2000, help="structs and enums of each kind (default 2000)")
    parser.add_argument("--runs", type=int, default=5, help="timed builds of each form (default 5)")
    parser.add_argument("--release", action="store_true", help="build with --release")
    parser.add_argument("--opt-level", help="Cargo opt-level of the proc macros (default: Cargo's, 0)")
    parser.add_argument("--passes", action="store_true",
                        help="time the expand_crate pass of written and replay with nightly -Z time-passes")
    parser.add_argument("--instructions", action="store_true",
                        help="count the instructions of macro expansion in written and replay (callgrind)")
    parser.add_argument("--kelp-expand", type=Path, help="a built kelp-expand (default: build one)")
    parser.add_argument("--work", type=Path, default=REPO / "target" / "derive-bench",
                        help="scratch directory (default target/derive-bench)")
    args = parser.parse_args()

    if args.opt_level is not None:
        os.environ[f"CARGO_PROFILE_{'RELEASE' if args.release else 'DEV'}_BUILD_OVERRIDE_OPT_LEVEL"] = args.opt_level
    work = args.work.resolve()
    ws = work / "ws"
    if ws.exists():
        shutil.rmtree(ws)
    ws.mkdir(parents=True)
    target = work / "target"
    kelp_expand = args.kelp_expand.resolve() if args.kelp_expand else build_kelp_expand(work)

    print(f"generating {args.items} FromRow structs and {args.items} Type enums ...", flush=True)
    write_workspace(ws, *generate_sources(args.items, kelp_expand))
    profile = ["--release"] if args.release else []
    derives = 2 * args.items
    if args.passes:
        return time_passes(ws, work / "target-nightly", args.runs, derives, profile)
    if args.instructions:
        return count_instructions(ws, work / "target-callgrind", derives, profile)

    print("building the macros, the runtime and each form once ...", flush=True)
    for variant in VARIANTS:
        cargo(ws, target, ["build", "--offline", "-q", "-p", f"derive-bench-{variant}", *profile])

    times = {v: [] for v in VARIANTS}
    for run in range(args.runs):
        for variant in VARIANTS:
            (ws / variant / "src" / "lib.rs").touch()
            t = cargo(ws, target, ["build", "--offline", "-q", "-p", f"derive-bench-{variant}", *profile])
            times[variant].append(t)
        print(f"  run {run + 1}: " + ", ".join(f"{v} {times[v][-1]:.2f} s" for v in VARIANTS), flush=True)

    median = {v: statistics.median(times[v]) for v in VARIANTS}
    print()
    print(f"median of {args.runs} ({'release' if args.release else 'dev'} profile, "
          f"{settings()}):")
    for v in VARIANTS:
        print(f"  {v:8} {median[v]:7.2f} s")
    report_overhead(median, derives)
    print(f"generated code, per derive (pasted - plain) / {derives}: "
          f"{(median['pasted'] - median['plain']) / derives * 1e6:.1f} us")
    return 0


def report_overhead(figures: dict, derives: int, unit: str = "us", scale: float = 1e6) -> None:
    """Each derive's cost above the replay floor, kelp's and the peer's, and their ratios."""
    above = {}
    for form in ("written", "peer"):
        if form in figures:
            above[form] = (figures[form] - figures["replay"]) / derives * scale
            print(f"per-derive overhead ({form} - replay) / {derives}: {above[form]:,.1f} {unit}; "
                  f"ratio {form} / replay: {figures[form] / figures['replay']:.3f}")
    if "peer" in above and above["peer"] > 0:
        print(f"kelp above the floor / peer above the floor: {above['written'] / above['peer']:.3f}")


def time_passes(ws: Path, target: Path, runs: int, derives: int, profile: list) -> int:
    print("building the macros, the runtime and each form once with nightly ...", flush=True)
    for variant in PASS_VARIANTS:
        expand_crate_seconds(ws, target, variant, profile)
    times = {v: [] for v in PASS_VARIANTS}
    for run in range(runs):
        for variant in PASS_VARIANTS:
            (ws / variant / "src" / "lib.rs").touch()
            times[variant].append(expand_crate_seconds(ws, target, variant, profile))
        print(f"  run {run + 1}: " + ", ".join(f"{v} {times[v][-1]:.3f} s" for v in PASS_VARIANTS), flush=True)
    median = {v: statistics.median(times[v]) for v in PASS_VARIANTS}
    print()
    print(f"expand_crate, median of {runs} (nightly -Z time-passes, "
          f"{settings()}):")
    for v in PASS_VARIANTS:
        print(f"  {v:8} {median[v]:7.3f} s")
    report_overhead(median, derives)
    return 0


if __name__ == "__main__":
    sys.exit(main())
