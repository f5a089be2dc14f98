#!/usr/bin/env python3
"""The query macros through rustc under controlled environments and package trees.

One scratch workspace in a temporary directory, checked by one `cargo check`. Every binary
target is a case file with `//~ ERROR` annotations (the syntax of tests/ui/run.py, whose
matcher is reused); a rustc wrapper gives each target's compiler process its own environment
(`DATABASE_URL`, `KELP_OFFLINE`, `KELP_OFFLINE_DIR`, `CARGO`), so many environments share one
build. rustc runs in the workspace root, which holds a `.env` of its own; every member but one
has a `.env` in its package root (empty unless the case needs it), which hides that one.

    settings    package-root `.env` against the one in the working directory; `KELP_OFFLINE` in
                the environment or the `.env` file; `KELP_OFFLINE_DIR` from `.env` only, winning
                over `.kelp`; data in the workspace root's `.kelp` (found through `cargo metadata`);
                a data file whose other keys hold numbers out of range
    urls        `DATABASE_URL` values: schemes in the no-driver message, every URL parser failure
                that a URL without a base can give
    cargo       a stand-in `CARGO` printing a chosen document, garbage, nothing or without end,
                or missing, or one that exits leaving a process behind that holds its output;
                300 MB of standard error beside the document; an out-of-range number under a
                key not read
    nul         a NUL byte in `KELP_OFFLINE_DIR` or in `cargo metadata`'s `workspace_root` would
                cut the data file's path before it: the decoy file there is never read
    fifo        a FIFO held open by a writer that never writes, as the package root's `.env` or
                as a `query_file!` SQL file: the read fails at its time bound, naming the file
    thousand    1,000 query invocations in one crate: `cargo metadata` runs once, and (when
                strace is installed) each data file is opened once

The target directory is <Cargo target dir>/kelp-query-env (the workspace's target/ unless
CARGO_TARGET_DIR is set), reused across runs so that `kelp` and `kelp-macros` build once.

Usage: run.py [-v] [--keep]
"""

import argparse
import errno
import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent.parent.parent
RUNTIME = REPO / "runtime"
sys.path.insert(0, str(REPO / "tests" / "ui"))
import run as ui  # noqa: E402  (the annotation parser and matcher of the compile-fail cases)

CARGO_TIMEOUT = 900
SCRUBBED_ENV = ("DATABASE_URL", "KELP_OFFLINE", "KELP_OFFLINE_DIR")

NO_DATA = "set `DATABASE_URL` to use query macros online, or run `cargo kelp prepare` to update the query cache"
OFFLINE_NO_DATA = "`KELP_OFFLINE=true` but there is no cached data for this query"


def cached(db: str) -> str:
    return f"found cached data for database {db} but no matching driver"


def scheme(name: str) -> str:
    return f'no database driver found matching URL scheme "{name}"; the corresponding Cargo feature may need to be enabled'


def data_file(directory: Path, sql: str, db_name: str, extra: str = "") -> None:
    """`extra`: JSON text of more members, written as it is (`"k": 1e400` is no Python float)."""
    directory.mkdir(parents=True, exist_ok=True)
    name = "query-" + hashlib.sha256(sql.encode("utf-8")).hexdigest() + ".json"
    document = json.dumps({"db_name": db_name, "query": sql, "describe": {"columns": []}, "hash": ""})
    if extra:
        document = document[:-1] + ", " + extra + "}"
    (directory / name).write_text(document, encoding="utf-8")


def rust_fn(lines) -> str:
    return "#![allow(unused)]\nfn main() {\n" + "".join(f"    {line}\n" for line in lines) + "}\n"


# --- scenarios: each adds members, binaries (with their environment) and files ---------------

class Tree:
    def __init__(self, root: Path):
        self.root = root
        self.members = {}  # member -> {bin name -> source}
        self.env = {}  # crate name -> {variable: value or None (unset)}
        self.strace = {}  # crate name -> log path
        self.checks = []  # callables run after the build
        self.without_dotenv = set()  # members that read the working directory's `.env`

    def bin(self, member: str, name: str, source: str, env=None) -> None:
        crate = f"{member}_{name}".replace("-", "_")
        self.members.setdefault(member, {})[crate] = source
        self.env[crate] = env or {}

    def package(self, member: str) -> Path:
        return self.root / member


def fake_cargo(tree: Tree, name: str, body: str) -> str:
    path = tree.root / "tools" / name
    path.parent.mkdir(exist_ok=True)
    path.write_text("#!/bin/sh\n" + f"echo \"$PWD $*\" >> '{path}.log'\n" + body + "\n", encoding="utf-8")
    path.chmod(0o755)
    return str(path)


def scenario_settings(tree: Tree) -> None:
    root = tree.root
    (root / ".env").write_text("DATABASE_URL=postgres://from-the-working-directory/db\n", encoding="utf-8")
    data_file(root / ".kelp", "SELECT 'workspace data'", "WorkspaceDb")

    tree.without_dotenv.add("cwd-env")
    tree.bin("cwd-env", "main", rust_fn([
        '// No `.env` in the package root: the one in the working directory (the workspace root) counts.',
        f'let _ = kelp::query!("SELECT 1"); //~ ERROR {scheme("postgres")} @ kelp::query!("SELECT 1")',
    ]))
    (tree.package("root-env")).mkdir(parents=True, exist_ok=True)
    (tree.package("root-env") / ".env").write_text("export DATABASE_URL=mysql://from-the-package-root/db\n", encoding="utf-8")
    tree.bin("root-env", "main", rust_fn([
        '// The package root\'s `.env` hides the one in the working directory.',
        f'let _ = kelp::query!("SELECT 1"); //~ ERROR {scheme("mysql")}',
    ]))
    tree.bin("root-env", "env_wins", rust_fn([
        f'let _ = kelp::query!("SELECT 1"); //~ ERROR {scheme("sqlite")}',
    ]), {"DATABASE_URL": "sqlite://from-the-environment"})

    offline = tree.package("offline")
    offline.mkdir(parents=True, exist_ok=True)
    (offline / ".env").write_text("KELP_OFFLINE=TRUE\n", encoding="utf-8")
    data_file(offline / ".kelp", "SELECT 'cached'", "PostgreSQL")
    data_file(offline / ".kelp", "SELECT 'extra key'", "X", '"extra": 1e400, "more": [-1E+999]')
    tree.bin("offline", "from_dotenv", rust_fn([
        '// Offline mode from `.env`: the URL of the environment is not used.',
        f'let _ = kelp::query!("SELECT \'not cached\'"); //~ ERROR {OFFLINE_NO_DATA} @ kelp::query!("SELECT \'not cached\'")',
        f'let _ = kelp::query!("SELECT \'cached\'"); //~ ERROR {cached(chr(34) + "PostgreSQL" + chr(34))}',
        '// A number out of range under a key nobody reads is skipped, as serde_json skips it.',
        f'let _ = kelp::query!("SELECT \'extra key\'"); //~ ERROR {cached(chr(34) + "X" + chr(34))}',
    ]), {"DATABASE_URL": "postgres://localhost/db"})
    tree.bin("offline", "env_off", rust_fn([
        '// An empty `KELP_OFFLINE` in the environment turns offline mode off, whatever `.env` says.',
        f'let _ = kelp::query!("SELECT \'cached\'"); //~ ERROR {scheme("postgres")}',
    ]), {"KELP_OFFLINE": "", "DATABASE_URL": "postgres://localhost/db"})
    tree.bin("offline", "env_on", rust_fn([
        f'let _ = kelp::query!("SELECT \'not cached\'"); //~ ERROR {OFFLINE_NO_DATA}',
    ]), {"KELP_OFFLINE": "1", "DATABASE_URL": "postgres://localhost/db"})

    dirs = tree.package("offline-dir")
    dirs.mkdir(parents=True, exist_ok=True)
    (dirs / ".env").write_text(f"KELP_OFFLINE_DIR='{root / 'offline-data'}'\n", encoding="utf-8")
    data_file(root / "offline-data", "SELECT 'both'", "FromOfflineDir")
    data_file(dirs / ".kelp", "SELECT 'both'", "FromPackageKelp")
    data_file(dirs / ".kelp", "SELECT 'package only'", "FromPackageKelp")
    data_file(root / "env-only-data", "SELECT 'env dir'", "FromEnvDir")
    tree.bin("offline-dir", "main", rust_fn([
        f'let _ = kelp::query!("SELECT \'both\'"); //~ ERROR {cached(chr(34) + "FromOfflineDir" + chr(34))}',
        f'let _ = kelp::query!("SELECT \'package only\'"); //~ ERROR {cached(chr(34) + "FromPackageKelp" + chr(34))}',
        '// Found in the workspace root\'s `.kelp`, through `cargo metadata`.',
        f'let _ = kelp::query!("SELECT \'workspace data\'"); //~ ERROR {cached(chr(34) + "WorkspaceDb" + chr(34))}',
        '// `KELP_OFFLINE_DIR` in the process environment is not consulted.',
        f'let _ = kelp::query!("SELECT \'env dir\'"); //~ ERROR {NO_DATA}',
    ]), {"KELP_OFFLINE_DIR": str(root / "env-only-data")})


# (DATABASE_URL, expected message)
URL_CASES = [
    ("postgres://localhost/app", scheme("postgres")),
    ("POSTGRES://LOCALHOST/app", scheme("postgres")),
    ("Sqlite:app.db", scheme("sqlite")),
    ("app.db", "relative URL without a base"),
    ("", "relative URL without a base"),
    ("http:///", "empty host"),
    ("http://\ufffd/app", "invalid international domain name"),
    ("http://a<b/app", "invalid domain character"),
    ("postgres://localhost:99999/app", "invalid port number"),
    ("mysql://localhost:port/app", "invalid port number"),
    ("http://1.2.3.256/app", "invalid IPv4 address"),
    ("http://[::1/app", "invalid IPv6 address"),
]


def scenario_urls(tree: Tree) -> None:
    for i, (url, message) in enumerate(URL_CASES):
        tree.bin("urls", f"url{i}", rust_fn([
            f"// DATABASE_URL={url!r}",
            f'let _ = kelp::query!("SELECT 1"); //~ ERROR {message} @ kelp::query!("SELECT 1")',
        ]), {"DATABASE_URL": url})


def scenario_cargo(tree: Tree) -> None:
    fake_root = tree.root / "fake-workspace"
    data_file(fake_root / ".kelp", "SELECT 'fake'", "FakeWorkspaceDb")
    document = fake_cargo(tree, "document", f"printf '%s' '{json.dumps({'workspace_root': str(fake_root)})}'")
    garbage = fake_cargo(tree, "garbage", "echo 'this is not json'")
    silent = fake_cargo(tree, "silent", "echo 'error: no such command' >&2; exit 101")
    line = 'let _ = kelp::query!("SELECT \'fake\'"); //~ ERROR '
    tree.bin("cargo", "document", rust_fn([line + cached('"FakeWorkspaceDb"')]), {"CARGO": document})
    tree.bin("cargo", "garbage", rust_fn([line + "proc macro panicked: message: Invalid `cargo metadata` output: "
                                          + ' @ kelp::query!("SELECT \'fake\'")']), {"CARGO": garbage})
    tree.bin("cargo", "silent", rust_fn([line + "proc macro panicked: message: Invalid `cargo metadata` output: "]),
             {"CARGO": silent})
    tree.bin("cargo", "missing", rust_fn([line + "proc macro panicked: message: Could not fetch metadata: "
                                          "No such file or directory (os error 2)"]),
             {"CARGO": str(tree.root / "tools" / "no-such-cargo")})

    # Past the limit on `cargo metadata`'s output the child is stopped, not held in memory.
    endless = fake_cargo(tree, "endless", "exec yes '[\"/some/where\"]'")
    tree.bin("cargo", "endless", rust_fn([line + "proc macro panicked: message: Invalid `cargo metadata` output: "
                                          "more than 256 MiB of output"]), {"CARGO": endless})
    # Standard error is not counted against that limit, and only its tail is held.
    noisy = fake_cargo(tree, "noisy", "head -c 300000000 /dev/zero >&2\n"
                                      f"printf '%s' '{json.dumps({'workspace_root': str(fake_root)})}'")
    tree.bin("cargo", "noisy", rust_fn([line + cached('"FakeWorkspaceDb"')]), {"CARGO": noisy})
    # Keys other than `workspace_root` are skipped with their syntax alone checked.
    numbers = fake_cargo(tree, "numbers", "printf '%s' '{\"packages\":[{\"x\":1e400}],\"workspace_root\":"
                                          + json.dumps(str(fake_root)) + "}'")
    tree.bin("cargo", "numbers", rust_fn([line + cached('"FakeWorkspaceDb"')]), {"CARGO": numbers})
    # The answer is complete when the command exits, although what it left behind still holds
    # its standard output and error; that process is ended after the build.
    lingering_pid = tree.root / "tools" / "lingering.pid"
    lingering = fake_cargo(tree, "lingering", f"printf '%s' '{json.dumps({'workspace_root': str(fake_root)})}'\n"
                                              f"sleep 600 &\necho $! > '{lingering_pid}'")
    tree.bin("cargo", "lingering", rust_fn([line + cached('"FakeWorkspaceDb"')]), {"CARGO": lingering})

    def end_lingering() -> list:
        if lingering_pid.exists():
            try:
                os.kill(int(lingering_pid.read_text(encoding="utf-8")), signal.SIGKILL)
            except (ProcessLookupError, ValueError):
                pass
        return []
    tree.checks.append(end_lingering)

    def check_document_run_once() -> list:
        log = Path(document + ".log")
        runs = log.read_text(encoding="utf-8").splitlines() if log.exists() else []
        wanted = f"{os.path.realpath(tree.package('cargo'))} metadata --format-version=1 --no-deps"
        return [] if runs == [wanted] else [f"the stand-in cargo ran as {runs!r}, expected [{wanted!r}]"]
    tree.checks.append(check_document_run_once)


def scenario_nul(tree: Tree) -> None:
    decoy = tree.root / "decoy" / "decoy.json"
    sql = "SELECT 'decoy'"
    decoy.parent.mkdir(parents=True, exist_ok=True)
    decoy.write_text(json.dumps({"db_name": "Decoy", "query": sql, "describe": {}, "hash": ""}), encoding="utf-8")
    line = f'let _ = kelp::query!("{sql}"); //~ ERROR {NO_DATA}'

    package = tree.package("nul")
    package.mkdir(parents=True, exist_ok=True)
    (package / ".env").write_bytes(b"KELP_OFFLINE_DIR=" + bytes(decoy) + b"\0\n")
    tree.bin("nul", "offline_dir", rust_fn(["// `KELP_OFFLINE_DIR` ends in a NUL.", line]))
    root = fake_cargo(tree, "nul-root", f"printf '%s' '{json.dumps({'workspace_root': str(decoy) + chr(0)})}'")
    tree.bin("nul", "workspace_root", rust_fn(["// `workspace_root` ends in a NUL.", line]), {"CARGO": root})


def scenario_fifo(tree: Tree) -> None:
    timed_out = f"{os.strerror(errno.ETIMEDOUT)} (os error {errno.ETIMEDOUT})"
    writers = []

    def held_fifo(path: Path) -> None:
        """A FIFO at `path` with a writer, this process, that never writes."""
        path.parent.mkdir(parents=True, exist_ok=True)
        os.mkfifo(path)
        writers.append(os.open(path, os.O_RDWR | os.O_NONBLOCK))

    package = tree.package("fifo-env")
    held_fifo(package / ".env")
    env_path = os.path.realpath(package) + "/.env"
    tree.bin("fifo-env", "main", rust_fn([
        "// The package root's `.env` is a FIFO that never ends: the read stops at its time bound.",
        'let _ = kelp::query!("SELECT 1"); //~ ERROR proc macro panicked: message: '
        f'failed to load environment from "{env_path}", {timed_out}',
    ]))
    held_fifo(tree.package("fifo-sql") / "queries" / "fifo.sql")
    sql_path = os.path.realpath(tree.package("fifo-sql")) + "/./queries/fifo.sql"
    tree.bin("fifo-sql", "main", rust_fn([
        f'let _ = kelp::query_file!("./queries/fifo.sql"); //~ ERROR failed to read query file at {sql_path}: {timed_out}',
    ]))

    def close_writers() -> list:
        for fd in writers:
            os.close(fd)
        return []
    tree.checks.append(close_writers)


THOUSAND = 1000


def strace_works() -> bool:
    """strace is installed and may trace here (containers often forbid ptrace)."""
    if not shutil.which("strace"):
        return False
    probe = subprocess.run(["strace", "-f", "-qq", "-e", "trace=openat", "-o", os.devnull, "true"],
                           capture_output=True)
    return probe.returncode == 0


def scenario_thousand(tree: Tree) -> None:
    data = tree.root / "thousand-workspace" / ".kelp"
    texts = [f"SELECT {i}" for i in range(10)]
    for sql in texts[:5]:
        data_file(data, sql, "ThousandDb")
    cargo = fake_cargo(tree, "thousand", f"printf '%s' '{json.dumps({'workspace_root': str(data.parent)})}'")
    lines = []
    for i in range(THOUSAND):
        sql = texts[i % len(texts)]
        message = cached('"ThousandDb"') if i % len(texts) < 5 else NO_DATA
        lines.append(f'let _ = kelp::query!("{sql}"); //~ ERROR {message}')
    tree.bin("thousand", "main", rust_fn(lines), {"CARGO": cargo})
    crate = "thousand_main"
    if strace_works():
        tree.strace[crate] = str(tree.root / "thousand.strace")

    def check_once() -> list:
        problems = []
        runs = Path(cargo + ".log").read_text(encoding="utf-8").splitlines()
        if len(runs) != 1:
            problems.append(f"`cargo metadata` ran {len(runs)} times for {THOUSAND} invocations")
        if crate in tree.strace:
            opened = {}
            for line in Path(tree.strace[crate]).read_text(encoding="utf-8", errors="replace").splitlines():
                if "query-" in line and ".json" in line and "open" in line:
                    name = line.split('"')[1]
                    opened[name] = opened.get(name, 0) + 1
            if len(opened) != 5 or any(n != 1 for n in opened.values()):
                problems.append(f"data files opened: {opened!r} (expected 5 files, once each)")
        else:
            print("  (strace cannot run here: the data-file reads of `thousand` are not counted)")
        return problems
    tree.checks.append(check_once)


SCENARIOS = [scenario_settings, scenario_urls, scenario_cargo, scenario_nul, scenario_fifo, scenario_thousand]


# --- the build -------------------------------------------------------------------------------

WRAPPER = """\
#!/usr/bin/env python3
# rustc wrapper: each crate of the scenario tree gets its own environment.
import json, os, sys
args = sys.argv[1:]
plan = json.load(open(os.environ["KELP_QUERY_ENV_PLAN"]))
crate = args[args.index("--crate-name") + 1] if "--crate-name" in args else None
env = dict(os.environ)
for name, value in plan["env"].get(crate, {}).items():
    if value is None:
        env.pop(name, None)
    else:
        env[name] = value
trace = plan["strace"].get(crate)
if trace:
    args = ["strace", "-f", "-qq", "-e", "trace=open,openat", "-o", trace] + args
os.execvpe(args[0], args, env)
"""


def write_tree(tree: Tree) -> Path:
    root = tree.root
    members = sorted(tree.members)
    (root / "Cargo.toml").write_text(
        "[workspace]\nresolver = \"2\"\nmembers = [" + ", ".join(json.dumps(m) for m in members) + "]\n",
        encoding="utf-8")
    for member in members:
        package = tree.package(member)
        (package / "src").mkdir(parents=True, exist_ok=True)
        if member not in tree.without_dotenv and not (package / ".env").exists():
            (package / ".env").write_text("", encoding="utf-8")
        lines = ["[package]", f'name = "kelp-query-env-{member}"', 'version = "0.0.0"', 'edition = "2021"',
                 "publish = false", "autobins = false", "", "[dependencies]",
                 # The runtime without SQLite: only the query macros are exercised here.
                 f"kelp = {{ path = {json.dumps(str(RUNTIME))}, default-features = false }}", ""]
        for crate, source in tree.members[member].items():
            (package / "src" / f"{crate}.rs").write_text(source, encoding="utf-8")
            lines += ["[[bin]]", f'name = "{crate}"', f'path = "src/{crate}.rs"', ""]
        (package / "Cargo.toml").write_text("\n".join(lines), encoding="utf-8")
    plan = root / "plan.json"
    plan.write_text(json.dumps({"env": tree.env, "strace": tree.strace}), encoding="utf-8")
    wrapper = root / "tools" / "rustc-wrapper"
    wrapper.parent.mkdir(exist_ok=True)
    wrapper.write_text(WRAPPER, encoding="utf-8")
    wrapper.chmod(0o755)
    return wrapper


def target_dir() -> Path:
    env = os.environ.get("CARGO_TARGET_DIR")
    return (Path(env).resolve() if env else REPO / "target") / "kelp-query-env"


def with_children(message: dict) -> dict:
    """A panic's text is in a child note of "proc macro panicked": fold the children in."""
    text = message.get("message", "")
    for child in message.get("children", []):
        if child.get("message"):
            text += ": " + child["message"]
    return dict(message, message=text)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-v", "--verbose", action="store_true", help="show every diagnostic as rustc renders it")
    parser.add_argument("--keep", action="store_true", help="keep the scratch workspace and print its path")
    args = parser.parse_args()

    tmp = Path(tempfile.mkdtemp(prefix="kelp-query-env-"))
    try:
        tree = Tree(tmp)
        for scenario in SCENARIOS:
            scenario(tree)
        wrapper = write_tree(tree)
        cases = {}
        ui.UI_DIR = tmp  # case names relative to the scratch workspace
        for member, crates in tree.members.items():
            for crate in crates:
                path = tree.package(member) / "src" / f"{crate}.rs"
                cases[path.resolve()] = ui.parse_case(path)

        env = {k: v for k, v in os.environ.items() if k not in SCRUBBED_ENV}
        env.update(CARGO_TARGET_DIR=str(target_dir()), RUSTC_WRAPPER=str(wrapper),
                   KELP_QUERY_ENV_PLAN=str(tmp / "plan.json"), CARGO_TERM_COLOR="never")
        command = ["cargo", "check", "--workspace", "--bins", "--keep-going", "--offline", "--message-format=json"]
        if args.verbose:
            print("+", " ".join(command), flush=True)
        try:
            result = subprocess.run(command, cwd=tmp, env=env, capture_output=True, text=True, timeout=CARGO_TIMEOUT)
        except subprocess.TimeoutExpired:
            print(f"query_env: cargo check did not finish within {CARGO_TIMEOUT} s")
            return 1

        finished = None
        for raw in result.stdout.splitlines():
            try:
                record = json.loads(raw)
            except json.JSONDecodeError:
                continue
            if record.get("reason") == "build-finished":
                finished = record.get("success")
            if record.get("reason") != "compiler-message":
                continue
            src = (record.get("target") or {}).get("src_path")
            case = cases.get(Path(src).resolve()) if src else None
            message = record["message"]
            if not message.get("level", "").startswith("error") or ui.SUMMARY.match(message.get("message", "")):
                continue
            if case is None:
                print("query_env: an error outside the cases:\n" + (message.get("rendered") or ""), file=sys.stderr)
                return 1
            case.compiled = True
            case.actual.append(ui.to_actual(with_children(message), case, tmp))
        if finished is None:
            print("query_env: cargo did not run the build:\n" + result.stderr[-4000:], file=sys.stderr)
            return 1

        passed = failed = 0
        for case in sorted(cases.values(), key=lambda c: c.name):
            unmatched, unexpected = ui.match_case(case)
            problems = list(case.problems) + ([] if case.compiled else ["no error was reported"])
            if problems or unmatched or unexpected:
                failed += 1
                print(f"FAIL {case.name}")
                for problem in problems:
                    print(f"  ! {problem}")
                for expected in unmatched[:10]:
                    print(f"  - expected, not reported: {expected.describe()}")
                for actual in unexpected[:10]:
                    print(f"  + reported, not expected: {actual.describe()}")
            else:
                passed += 1
                print(f"ok   {case.name} ({len(case.actual)} errors)")
                if args.verbose:
                    for actual in case.actual[:20]:
                        print("    " + actual.rendered.rstrip().replace("\n", "\n    "))
        for check in tree.checks:
            for problem in check():
                failed += 1
                print(f"FAIL {problem}")
        print()
        print(f"query_env: {passed} passed, {failed} failed")
        return 1 if failed else 0
    finally:
        if args.keep:
            print(f"scratch workspace kept in {tmp}")
        else:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
