#!/usr/bin/env python3
"""`kelp::migrate!` through Cargo, in scratch crates made in a temporary directory.

Scenarios (one `cargo build` each, all sharing one target directory so that `kelp` and
`kelp-macros` are compiled once and reused across runs):
    rebuild   a crate embeds ./migrations; a second build without changes compiles nothing;
              after a migration file is edited, the crate is recompiled (the `include_str!`
              of the file is tracked) and prints the new SQL and its new checksum.
    added     a migration file is added: with the demo's build script (demo/build.rs, which
              names the directory), the crate is recompiled and prints the new migration; in the
              same crate without it, the crate stays fresh and keeps the old migrator (the
              directory's listing is no input of the compiler: why the build script is needed).
    names     migration files and a migrations directory whose names hold `"`, `\\`, a newline,
              `{`, a carriage return and other awkward characters are embedded; the program
              checks every description and SQL text. Three more binaries must fail with exact
              messages: such a name in the version-prefix error, a file name that is not UTF-8,
              and such a directory that does not exist.

The target directory is <Cargo target dir>/kelp-migrate (the workspace's target/ unless
CARGO_TARGET_DIR is set).

Usage: run.py [-v] [SCENARIO ...]
"""

import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[3]
RUNTIME = REPO / "runtime"

VERBOSE = False
# A build or a program that hangs fails its scenario instead of stalling the test run.
CARGO_TIMEOUT = 900
PROGRAM_TIMEOUT = 60


class Failure(Exception):
    pass


def check(condition: bool, message: str) -> None:
    if not condition:
        raise Failure(message)


def target_dir() -> Path:
    env = os.environ.get("CARGO_TARGET_DIR")
    base = Path(env).resolve() if env else REPO / "target"
    return base / "kelp-migrate"


def rust_str(text: str) -> str:
    """A Rust string literal whose value is `text`."""
    out = ['"']
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\r":
            out.append("\\r")
        elif ch == "\t":
            out.append("\\t")
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append("\\u{%x}" % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def write_package(root: Path, name: str, bins: dict) -> None:
    """A standalone package depending on the stand-in runtime, one binary per entry of `bins`."""
    lines = [
        "[package]",
        f'name = "{name}"',
        'version = "0.0.0"',
        'edition = "2021"',
        "publish = false",
        "autobins = false",
        "",
        "[workspace]",
        "",
        "[dependencies]",
        # Only the macros are exercised: the runtime without SQLite, which stays out of this build.
        f"kelp = {{ path = {json.dumps(str(RUNTIME))}, default-features = false }}",
        "",
    ]
    (root / "src").mkdir(parents=True, exist_ok=True)
    for bin_name, source in bins.items():
        lines += ["[[bin]]", f'name = "{bin_name}"', f'path = "src/{bin_name}.rs"', ""]
        (root / "src" / f"{bin_name}.rs").write_text(source, encoding="utf-8")
    (root / "Cargo.toml").write_text("\n".join(lines), encoding="utf-8")


class Build:
    """What one `cargo build --message-format=json` reported, per binary target."""

    def __init__(self, result: subprocess.CompletedProcess, package: str):
        self.result = result
        self.success = None
        self.fresh = {}  # bin name -> bool
        self.executable = {}  # bin name -> path
        self.errors = {}  # bin name -> [message]
        self.recompiled = []  # every target compiled anew, of any package
        for raw in result.stdout.splitlines():
            try:
                record = json.loads(raw)
            except json.JSONDecodeError:
                continue
            reason = record.get("reason")
            if reason == "build-finished":
                self.success = record.get("success")
                continue
            target = record.get("target") or {}
            if reason == "compiler-artifact" and record.get("fresh") is False:
                self.recompiled.append(target.get("name", "?"))
            if package not in record.get("package_id", "") or "bin" not in target.get("kind", []):
                continue
            name = target["name"]
            if reason == "compiler-artifact":
                self.fresh[name] = record.get("fresh")
                self.executable[name] = record.get("executable")
            elif reason == "compiler-message":
                message = record["message"]
                text = message.get("message", "")
                if message.get("level") == "error" and not text.startswith(("aborting due to", "For more information")):
                    self.errors.setdefault(name, []).append(text)

    def describe(self) -> str:
        return self.result.stderr[-4000:]


def cargo_build(root: Path, package: str) -> Build:
    env = dict(os.environ)
    for name in ("DATABASE_URL", "KELP_OFFLINE", "KELP_OFFLINE_DIR"):
        env.pop(name, None)
    env["CARGO_TARGET_DIR"] = str(target_dir())
    env.setdefault("CARGO_TERM_COLOR", "never")
    command = ["cargo", "build", "--offline", "--keep-going", "--message-format=json",
               "--manifest-path", str(root / "Cargo.toml")]
    if VERBOSE:
        print("+", " ".join(command), flush=True)
    try:
        result = subprocess.run(command, cwd=root, env=env, capture_output=True, text=True, timeout=CARGO_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure(f"cargo build did not finish within {CARGO_TIMEOUT} s")
    build = Build(result, package)
    check(build.success is not None, "cargo did not run the build:\n" + result.stderr[-4000:])
    return build


def run_program(path: str) -> str:
    try:
        result = subprocess.run([path], capture_output=True, text=True, timeout=PROGRAM_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure(f"{path} did not finish within {PROGRAM_TIMEOUT} s")
    check(result.returncode == 0, f"{path} exited with {result.returncode}:\n{result.stdout}{result.stderr}")
    if VERBOSE:
        print(result.stdout, end="")
    return result.stdout


# --- rebuild -----------------------------------------------------------------------------------

REBUILD_MAIN = """\
static MIGRATOR: kelp::migrate::Migrator = kelp::migrate!("./migrations");

fn main() {
    for m in MIGRATOR.iter() {
        let checksum: String = m.checksum.iter().map(|b| format!("{:02x}", b)).collect();
        println!("{} {} {} {:?}", m.version, m.description, checksum, m.sql);
    }
}
"""


def expected_line(version: int, description: str, sql: str) -> str:
    digest = hashlib.sha384(sql.encode("utf-8")).hexdigest()
    return f"{version} {description} {digest} {rust_str(sql)}"


def scenario_rebuild(tmp: Path) -> None:
    root = tmp / "rebuild"
    write_package(root, "kelp-migrate-rebuild", {"rebuild": REBUILD_MAIN})
    migrations = root / "migrations"
    migrations.mkdir()
    first = migrations / "1_create_things.sql"
    second = migrations / "2_add_name.sql"
    first.write_text("create table things (id integer);\n", encoding="utf-8")
    second.write_text("alter table things add column name text;\n", encoding="utf-8")

    def expect(build: Build, fresh: bool, sql_of_first: str) -> Build:
        check(build.success, "the build failed:\n" + build.describe())
        check(build.fresh.get("rebuild") is fresh,
              f"the crate was {'recompiled' if build.fresh.get('rebuild') is False else 'not recompiled'}"
              f" (expected {'no' if fresh else 'a'} recompilation; compiled anew: {build.recompiled})")
        output = run_program(build.executable["rebuild"]).splitlines()
        wanted = [expected_line(1, "create things", sql_of_first),
                  expected_line(2, "add name", second.read_text(encoding="utf-8"))]
        check(output == wanted, f"the program printed {output!r}, expected {wanted!r}")
        return build

    expect(cargo_build(root, "kelp-migrate-rebuild"), False, first.read_text(encoding="utf-8"))
    unchanged = expect(cargo_build(root, "kelp-migrate-rebuild"), True, first.read_text(encoding="utf-8"))
    edited = "create table things (id integer, created_at text);\n"
    built_at = os.stat(unchanged.executable["rebuild"]).st_mtime_ns
    first.write_text(edited, encoding="utf-8")
    # On a file system with coarse timestamps the edit could look as old as the build.
    if os.stat(first).st_mtime_ns <= built_at:
        os.utime(first, ns=(built_at + 1_000_000_000, built_at + 1_000_000_000))
    expect(cargo_build(root, "kelp-migrate-rebuild"), False, edited)


# --- added -------------------------------------------------------------------------------------

def scenario_added(tmp: Path) -> None:
    for watched in (True, False):
        package = "kelp-migrate-added" if watched else "kelp-migrate-unwatched"
        root = tmp / package
        write_package(root, package, {"added": REBUILD_MAIN})
        if watched:
            shutil.copy(REPO / "demo" / "build.rs", root / "build.rs")
        migrations = root / "migrations"
        migrations.mkdir()
        files = [("1_create_things.sql", "create table things (id integer);\n"),
                 ("2_add_name.sql", "alter table things add column name text;\n")]
        for name, sql in files:
            (migrations / name).write_text(sql, encoding="utf-8")

        def expect(fresh: bool, listed: list) -> Build:
            build = cargo_build(root, package)
            what = f"{package}: " + ("with" if watched else "without") + " the build script"
            check(build.success, f"{what}: the build failed:\n" + build.describe())
            check(build.fresh.get("added") is fresh,
                  f"{what}: the crate was {'recompiled' if build.fresh.get('added') is False else 'not recompiled'}"
                  f" (expected {'no' if fresh else 'a'} recompilation; compiled anew: {build.recompiled})")
            output = run_program(build.executable["added"]).splitlines()
            wanted = [expected_line(int(name.split("_", 1)[0]), name[:-4].split("_", 1)[1].replace("_", " "), sql)
                      for name, sql in listed]
            check(output == wanted, f"{what}: the program printed {output!r}, expected {wanted!r}")
            return build

        expect(False, files)
        # A file outside the directory is not watched: the build script's line replaces Cargo's
        # default of rerunning it for any change in the package.
        (root / "notes.txt").write_text("not an input\n", encoding="utf-8")
        built = expect(True, files)
        built_at = os.stat(built.executable["added"]).st_mtime_ns
        added = ("3_index_things.sql", "create index things_id on things (id);\n")
        (migrations / added[0]).write_text(added[1], encoding="utf-8")
        # On a file system with coarse timestamps the new file could look as old as the build.
        for path in (migrations / added[0], migrations):
            if os.stat(path).st_mtime_ns <= built_at:
                os.utime(path, ns=(built_at + 1_000_000_000, built_at + 1_000_000_000))
        if watched:
            expect(False, files + [added])
        else:
            expect(True, files)


# --- names -------------------------------------------------------------------------------------

# The directory, as written in the program (relative to the package root).
TRICKY_DIR = 'dir "q" back\\slash {brace}\nline'

# (file name, description, SQL text); versions are the prefixes, all distinct.
TRICKY_FILES = [
    ('1_say_"hi".sql', 'say "hi"', "select '\"hi\"';\n"),
    ("2_back\\slash.sql", "back\\slash", "select '\\';\n"),
    ("3_two\nlines.sql", "two\nlines", "-- no-transaction\nselect 3;\n"),
    ("4_{brace}_{{x}}.sql", "{brace} {{x}}", "select '{}';\n"),
    ("5_tab\tcarriage\rreturn.sql", "tab\tcarriage\rreturn", "select 5;\r\n"),
    ("6_ends_with\\.sql", "ends with\\", "select 6;\n"),
    ('7_"), no_tx: true, sql: ::std::borrow::Cow::Borrowed("pwned.sql',
     '"), no tx: true, sql: ::std::borrow::Cow::Borrowed("pwned', "select 7;\n"),
    ("8_\x01ctl\x7f_caf\u00e9_\U0001F980.sql", "\x01ctl\x7f caf\u00e9 \U0001F980", "select '\u00e9';\n"),
]

NAMES_MAIN = """\
static MIGRATOR: kelp::migrate::Migrator = kelp::migrate!(@DIR@);

// (version, description, sql, no_tx)
const EXPECTED: &[(i64, &str, &str, bool)] = &[
@EXPECTED@
];

fn main() {
    assert_eq!(MIGRATOR.migrations.len(), EXPECTED.len(), "number of migrations");
    for (m, &(version, description, sql, no_tx)) in MIGRATOR.iter().zip(EXPECTED) {
        println!("{} {:?}", m.version, m.description);
        assert_eq!(m.version, version);
        assert_eq!(m.description, description, "description of version {}", version);
        assert_eq!(m.sql, sql, "sql of version {}", version);
        assert_eq!(m.no_tx, no_tx, "no_tx of version {}", version);
        assert_eq!(m.migration_type, kelp::migrate::MigrationType::Simple);
    }
    println!("all {} descriptions match", EXPECTED.len());
}
"""

BAD_VERSION_DIR = 'bad "names"'
BAD_VERSION_FILE = 'v1_"{x}\\.sql'
NOT_UTF8_DIR = "bytes"
NOT_UTF8_FILE = b"1_caf\xff.sql"
MISSING_DIR = 'no "such" {dir}\\'


def embed_program(dir_literal: str) -> str:
    return f"fn main() {{\n    let m: kelp::migrate::Migrator = kelp::migrate!({dir_literal});\n    println!(\"{{}}\", m.migrations.len());\n}}\n"


def scenario_names(tmp: Path) -> None:
    root = tmp / "names"
    package = "kelp-migrate-names"
    expected = ",\n".join(
        f"    ({name.split('_', 1)[0]}, {rust_str(desc)}, {rust_str(sql)}, {'true' if sql.startswith('-- no-transaction') else 'false'})"
        for name, desc, sql in TRICKY_FILES)
    write_package(root, package, {
        "names": NAMES_MAIN.replace("@DIR@", rust_str("./" + TRICKY_DIR)).replace("@EXPECTED@", expected),
        "bad_version": embed_program(rust_str("./" + BAD_VERSION_DIR)),
        "not_utf8": embed_program(rust_str("./" + NOT_UTF8_DIR)),
        "missing": embed_program(rust_str("./" + MISSING_DIR)),
    })
    tricky = root / TRICKY_DIR
    tricky.mkdir()
    for name, _, sql in TRICKY_FILES:
        (tricky / name).write_bytes(sql.encode("utf-8"))
    bad = root / BAD_VERSION_DIR
    bad.mkdir()
    (bad / "1_fine.sql").write_text("select 1;\n", encoding="utf-8")
    (bad / BAD_VERSION_FILE).write_text("select 2;\n", encoding="utf-8")
    raw = root / NOT_UTF8_DIR
    raw.mkdir()
    with open(os.path.join(os.fsencode(raw), NOT_UTF8_FILE), "wb") as f:
        f.write(b"select 1;\n")

    build = cargo_build(root, package)
    check(not build.success, "the build succeeded, but three binaries must fail")
    check(build.fresh.get("names") is not None and not build.errors.get("names"),
          "the program with tricky names did not compile: "
          + repr(build.errors.get("names")) + "\n" + build.describe())
    output = run_program(build.executable["names"])
    check(output.endswith(f"all {len(TRICKY_FILES)} descriptions match\n"), f"unexpected output:\n{output}")

    canonical_root = os.path.realpath(root)
    debug_name = '"v1_\\"{x}\\\\.sql"'  # the file name as a Rust string's debug form
    wanted = {
        "bad_version": f"error parsing migration filename {debug_name}; expected integer version prefix (e.g. `01_foo.sql`)",
        "not_utf8": "migration path cannot be represented as a string: "
                    + os.path.join(canonical_root, NOT_UTF8_DIR, NOT_UTF8_FILE.decode("utf-8", errors="replace")),
        "missing": f"error canonicalizing migration directory {root}/./{MISSING_DIR}: No such file or directory (os error 2)",
    }
    for name, message in wanted.items():
        got = build.errors.get(name)
        check(got == [message], f"{name}: expected the error {message!r}, got {got!r}")


SCENARIOS = {"rebuild": scenario_rebuild, "added": scenario_added, "names": scenario_names}


def main() -> int:
    global VERBOSE
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("scenarios", nargs="*", help="run only these: " + ", ".join(SCENARIOS))
    parser.add_argument("-v", "--verbose", action="store_true", help="show the commands and the programs' output")
    args = parser.parse_args()
    VERBOSE = args.verbose
    unknown = [name for name in args.scenarios if name not in SCENARIOS]
    if unknown:
        parser.error("unknown scenario: " + ", ".join(unknown))

    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="kelp-migrate-") as tmp:
        for name in args.scenarios or SCENARIOS:
            try:
                SCENARIOS[name](Path(tmp))
            except Failure as failure:
                failed += 1
                print(f"FAIL {name}")
                print("  " + str(failure).rstrip().replace("\n", "\n  "))
            else:
                passed += 1
                print(f"ok   {name}")
    print()
    print(f"migrate_rebuild: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
