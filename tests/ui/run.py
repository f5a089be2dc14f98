#!/usr/bin/env python3
"""Compile-fail cases: each tests/ui/<topic>/<case>.rs is compiled against the `kelp` crate and
the errors rustc reports are checked against annotations in the case file.

Annotations (in a `//` comment on a line of the case):
    //~ ERROR <message substring>            an error whose primary span starts on this line
    //~^ ERROR <message substring>           ... one line up (one line per caret)
    //~| ERROR <message substring>           ... on the same line as the previous annotation
    //~? ERROR <message substring>           ... with no location in the case file
    //~ ERROR <message> @ <source text>      ... whose primary span covers exactly this text
    //~ WARN <message substring>             a warning, with the same locations and forms
Directives:
    //@ check-pass                           the case must compile without errors
    //@ check-warnings                       the case's warnings are checked (implied by a WARN)

Every error must be annotated and every annotation must match one error of its kind. Warnings
are ignored, except in cases that check them, where every warning must be annotated too.
The cases are test targets of one scratch package (in the Cargo target directory), checked by a
single `cargo check --tests --keep-going`; the files in tests/ui/package-root/ appear at that
package's root, so manifest-relative paths such as "./migrations" find them.

Usage: run.py [-v] [--list] [FILTER ...]   (a FILTER selects cases whose topic/case contains it)
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
from dataclasses import dataclass, field
from pathlib import Path

UI_DIR = Path(__file__).resolve().parent
REPO = UI_DIR.parent.parent
RUNTIME = REPO / "runtime"
PACKAGE_ROOT_DATA = UI_DIR / "package-root"
SCRATCH_NAME = "kelp-ui"

ANNOTATION = re.compile(r"//~(?P<adjust>\^*|\||\?)\s*(?P<kind>ERROR|WARN)\b\s*(?P<rest>.*)$")
DIRECTIVE = re.compile(r"//@\s*(?P<name>[\w-]+)")
KNOWN_DIRECTIVES = {"check-pass", "check-warnings"}
# rustc's closing summaries, not diagnostics of their own.
SUMMARY = re.compile(r"^(aborting due to|For more information about|\d+ warnings? emitted)")
# Variables the macros read; the cases run with none of them set.
SCRUBBED_ENV = ("DATABASE_URL", "KELP_OFFLINE", "KELP_OFFLINE_DIR")


@dataclass
class Expected:
    line: int  # 1-based; 0 for "no location in the case file"
    message: str
    text: str | None
    source_line: int
    kind: str = "ERROR"  # or "WARN"

    def describe(self) -> str:
        where = "?" if self.line == 0 else str(self.line)
        text = "" if self.text is None else f" @ {self.text}"
        return f"{where}: {self.kind} {self.message}{text}   (annotation on line {self.source_line})"


@dataclass
class Actual:
    line: int
    column: int
    message: str
    text: str | None
    rendered: str
    kind: str = "ERROR"  # or "WARN"

    def describe(self) -> str:
        where = "?" if self.line == 0 else f"{self.line}:{self.column}"
        text = "" if self.text is None else f" @ {self.text}"
        level = "error" if self.kind == "ERROR" else "warning"
        return f"{where}: {level}: {self.message}{text}"


@dataclass
class Case:
    path: Path
    name: str  # topic/case
    target: str
    check_pass: bool = False
    check_warnings: bool = False
    expected: list = field(default_factory=list)
    problems: list = field(default_factory=list)
    actual: list = field(default_factory=list)
    compiled: bool = False


def target_name(rel: Path) -> str:
    stem = "__".join(rel.with_suffix("").parts)
    return re.sub(r"[^A-Za-z0-9_]", "_", stem)


def parse_case(path: Path) -> Case:
    rel = path.relative_to(UI_DIR)
    case = Case(path=path, name=rel.as_posix(), target=target_name(rel))
    previous = None
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
        directive = DIRECTIVE.search(line)
        if directive and line.lstrip().startswith("//@"):
            name = directive.group("name")
            if name == "check-pass":
                case.check_pass = True
            elif name == "check-warnings":
                case.check_warnings = True
            else:
                case.problems.append(f"line {number}: unknown directive `//@ {name}`")
            continue
        if "//~" not in line:
            continue
        match = ANNOTATION.search(line)
        if not match:
            case.problems.append(f"line {number}: malformed annotation: {line.strip()}")
            continue
        adjust = match.group("adjust")
        if adjust == "?":
            target_line = 0
        elif adjust == "|":
            if previous is None:
                case.problems.append(f"line {number}: `//~|` without a previous annotation")
                continue
            target_line = previous
        else:
            target_line = number - len(adjust)
        rest = match.group("rest").strip()
        message, sep, text = rest.partition(" @ ")
        if not message.strip():
            case.problems.append(f"line {number}: annotation without a message")
            continue
        kind = match.group("kind")
        case.expected.append(Expected(target_line, message.strip(), text if sep else None, number, kind))
        case.check_warnings = case.check_warnings or kind == "WARN"
        previous = target_line
    if case.check_pass and any(e.kind == "ERROR" for e in case.expected):
        case.problems.append("`//@ check-pass` together with `//~ ERROR` annotations")
    return case


def find_cases(filters) -> list:
    cases = []
    for topic in sorted(p for p in UI_DIR.iterdir() if p.is_dir()):
        if topic == PACKAGE_ROOT_DATA or topic.name.startswith((".", "_")):
            continue
        for path in sorted(topic.glob("*.rs")):
            rel = path.relative_to(UI_DIR).as_posix()
            if not filters or any(f in rel for f in filters):
                cases.append(parse_case(path))
    return cases


def target_dir() -> Path:
    env = os.environ.get("CARGO_TARGET_DIR")
    return Path(env).resolve() if env else REPO / "target"


def write_scratch_package(scratch: Path, cases) -> None:
    if scratch.exists():
        for entry in scratch.iterdir():
            if entry.name in ("Cargo.lock",):
                continue
            if entry.is_symlink() or entry.is_file():
                entry.unlink()
            else:
                shutil.rmtree(entry)
    scratch.mkdir(parents=True, exist_ok=True)
    lines = [
        "# Generated by tests/ui/run.py; every compile-fail case is one test target.",
        "[package]",
        f'name = "{SCRATCH_NAME}"',
        'version = "0.0.0"',
        'edition = "2021"',
        "publish = false",
        "autotests = false",
        "autobins = false",
        "autoexamples = false",
        "autobenches = false",
        "",
        "[workspace]",
        "",
        "[dependencies]",
        f"kelp = {{ path = {json.dumps(str(RUNTIME))} }}",
        "",
    ]
    for case in cases:
        lines += ["[[test]]", f'name = "{case.target}"', f"path = {json.dumps(str(case.path))}", ""]
    (scratch / "Cargo.toml").write_text("\n".join(lines), encoding="utf-8")
    if PACKAGE_ROOT_DATA.is_dir():
        for entry in PACKAGE_ROOT_DATA.iterdir():
            (scratch / entry.name).symlink_to(entry)


def span_text(path: Path, span) -> str | None:
    try:
        data = path.read_bytes()
    except OSError:
        return None
    return data[span["byte_start"]:span["byte_end"]].decode("utf-8", errors="replace")


def locate(span, case_path: Path, package_dir: Path):
    """The span itself if it lies in the case file, else the first macro call site that does."""
    depth = 0
    while span is not None and depth < 64:
        file_name = Path(span["file_name"])
        if not file_name.is_absolute():
            file_name = package_dir / file_name
        try:
            same = file_name.resolve() == case_path.resolve()
        except OSError:
            same = False
        if same:
            return span
        expansion = span.get("expansion")
        span = expansion.get("span") if expansion else None
        depth += 1
    return None


def to_actual(message, case: Case, package_dir: Path) -> Actual:
    primary = next((s for s in message.get("spans", []) if s.get("is_primary")), None)
    span = locate(primary, case.path, package_dir) if primary else None
    rendered = message.get("rendered") or message.get("message", "")
    kind = "ERROR" if message.get("level", "").startswith("error") else "WARN"
    if span is None:
        return Actual(0, 0, message["message"], None, rendered, kind)
    return Actual(span["line_start"], span["column_start"], message["message"],
                  span_text(case.path, span), rendered, kind)


def run_cargo(scratch: Path, verbose: bool):
    env = {k: v for k, v in os.environ.items() if k not in SCRUBBED_ENV}
    env["CARGO_TARGET_DIR"] = str(target_dir())
    env.setdefault("CARGO_TERM_COLOR", "never")
    command = ["cargo", "check", "--tests", "--keep-going", "--offline",
               "--message-format=json", "--manifest-path", str(scratch / "Cargo.toml")]
    if verbose:
        print("+", " ".join(command), flush=True)
    return subprocess.run(command, cwd=scratch, env=env, capture_output=True, text=True)


def match_case(case: Case) -> tuple:
    """Pairs annotations with errors; returns (unmatched expected, unmatched actual)."""
    remaining = list(case.actual)
    unmatched = []
    # Annotations that name the span text are the most specific: pair them first.
    for expected in sorted(case.expected, key=lambda e: e.text is None):
        for i, actual in enumerate(remaining):
            if (actual.kind == expected.kind and actual.line == expected.line and expected.message in actual.message
                    and (expected.text is None or expected.text == actual.text)):
                del remaining[i]
                break
        else:
            unmatched.append(expected)
    unmatched.sort(key=lambda e: e.source_line)
    return unmatched, remaining


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("filters", nargs="*", help="run only cases whose topic/case path contains one of these")
    parser.add_argument("-v", "--verbose", action="store_true", help="print every diagnostic as rustc renders it")
    parser.add_argument("--list", action="store_true", help="list the cases and exit")
    args = parser.parse_args()

    cases = find_cases(args.filters)
    if args.list:
        for case in cases:
            print(case.name)
        return 0
    if not cases:
        print("ui: no cases selected", file=sys.stderr)
        return 1

    scratch = target_dir() / SCRATCH_NAME
    write_scratch_package(scratch, cases)
    result = run_cargo(scratch, args.verbose)

    by_source = {case.path.resolve(): case for case in cases}
    foreign = []  # errors outside the cases: the runtime or the macros failed to build
    finished_ok = None
    for raw in result.stdout.splitlines():
        try:
            record = json.loads(raw)
        except json.JSONDecodeError:
            continue
        reason = record.get("reason")
        if reason == "build-finished":
            finished_ok = record.get("success")
            continue
        target = record.get("target") or {}
        src = target.get("src_path")
        case = by_source.get(Path(src).resolve()) if src else None
        if reason == "compiler-artifact" and case is not None:
            case.compiled = True
        if reason != "compiler-message":
            continue
        message = record["message"]
        level = message.get("level", "")
        if SUMMARY.match(message.get("message", "")):
            continue
        if not level.startswith("error"):
            if level == "warning" and case is not None and case.check_warnings:
                case.actual.append(to_actual(message, case, scratch))
            continue
        if case is None:
            foreign.append(message.get("rendered") or message.get("message"))
            continue
        case.compiled = True
        case.actual.append(to_actual(message, case, scratch))

    if foreign:
        print("ui: errors outside the cases (the runtime or the macros do not build):", file=sys.stderr)
        for text in foreign:
            print(text, file=sys.stderr)
    if finished_ok is None or (not finished_ok and not foreign and not all(c.compiled for c in cases)):
        # Cargo stopped before compiling some cases (a manifest or build-script failure, for
        # example of the macro package): its own output says why.
        print("ui: cargo could not build the cases:", file=sys.stderr)
        # Build scripts' directives to Cargo are noise here.
        lines = [l for l in result.stderr.rstrip().splitlines() if not l.lstrip().startswith("cargo:")]
        if len(lines) > 80:
            lines = ["[... earlier output cut ...]"] + lines[-80:]
        print("\n".join(lines), file=sys.stderr)
        if finished_ok is None:
            return 1

    passed = failed = 0
    for case in cases:
        problems = list(case.problems)
        unmatched, unexpected = match_case(case)
        if not case.compiled:
            problems.append("the case was not compiled (see the errors above)")
        if problems or unmatched or unexpected:
            failed += 1
            print(f"FAIL {case.name}")
            for problem in problems:
                print(f"  ! {problem}")
            for expected in unmatched:
                print(f"  - expected, not reported: {expected.describe()}")
            for actual in unexpected:
                print(f"  + reported, not expected: {actual.describe()}")
                print("    " + actual.rendered.rstrip().replace("\n", "\n    "))
        else:
            passed += 1
            print(f"ok   {case.name}")
            if args.verbose:
                for actual in case.actual:
                    print("    " + actual.rendered.rstrip().replace("\n", "\n    "))
    print()
    print(f"ui: {passed} passed, {failed} failed")
    return 1 if failed or foreign else 0


if __name__ == "__main__":
    sys.exit(main())
