#!/usr/bin/env python3
"""The macros inside the IDE's proc-macro server, driven as the IDE drives it.

Starts the Rust toolchain's own server (`<sysroot>/libexec/rust-analyzer-proc-macro-srv`) on the
built macro package and speaks its JSON-lines protocol: version check, macro list, expansions
with the environment the IDE passes per request. Inputs are taken from the demo's sources (every
derive, #[kelp::test] and migrate! there, and its query) plus failing ones. Checks, in both span
modes (`Id` and `RustAnalyzer`):

    each expansion comes back token for token as `kelp-expand --no-format` prints it;
    a macro error comes back as `::core::compile_error!` at spans inside the input, covering
    the range kelp-expand reports; a plain error as `::std::compile_error!` at the call site;
    a macro panic comes back as the server's panic answer, and the server keeps serving;
    one server process survives a long mixed run (--count) with flat resident memory;
    requests with different CARGO_MANIFEST_DIR values resolve paths in their own package, and
    the query settings of each package are read once per process.

Usage: run.py --lib LIBKELP_MACROS.so --kelp-expand PATH [--server PATH] [--count N] [-v]
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parents[2]
DEMO = REPO / "demo"
sys.path.insert(0, str(HERE))
import tokens as tk  # noqa: E402

DERIVES = ("Encode", "Decode", "Type", "FromRow")
# Variables the test decides itself; the server's own environment must not leak them in.
SCRUBBED = ("DATABASE_URL", "KELP_OFFLINE", "KELP_OFFLINE_DIR", "CARGO", "CARGO_MANIFEST_DIR")
# How much the server's resident size may grow between the 100th expansion and the last.
MAX_GROWTH_KB = 4096


class Failure(Exception):
    pass


def check(cond, message):
    if not cond:
        raise Failure(message)


# ---------------------------------------------------------------------------------------------
# The server


class Server:
    def __init__(self, path, lib, span_mode):
        env = {k: v for k, v in os.environ.items() if k not in SCRUBBED}
        env["RUST_ANALYZER_INTERNALS_DO_NOT_USE"] = "1"
        self.stderr = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self.stderr, env=env, text=True, bufsize=1)
        self.lib = str(lib)
        self.span_mode = span_mode
        self.requests = 0
        version = self.ask({"ApiVersionCheck": {}})
        check(isinstance(version.get("ApiVersionCheck"), int), "version check answered %r" % version)
        self.version = version["ApiVersionCheck"]
        if span_mode != "Id":
            answer = self.ask({"SetConfig": {"span_mode": span_mode}})
            check(answer == {"SetConfig": {"span_mode": span_mode}}, "SetConfig answered %r" % answer)

    def ask(self, message):
        if self.proc.poll() is not None:
            raise Failure("the server has exited (status %s)%s" % (self.proc.returncode, self.tail()))
        self.proc.stdin.write(json.dumps(message, separators=(",", ":")) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise Failure("the server closed its output (status %s)%s" % (self.proc.wait(timeout=30), self.tail()))
        self.requests += 1
        return json.loads(line)

    def tail(self):
        self.stderr.seek(0)
        text = self.stderr.read().decode("utf-8", "replace")
        return "; its stderr ends:\n" + text[-2000:] if text.strip() else ""

    def rss_kb(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise Failure("no VmRSS for the server")

    def close(self):
        self.proc.stdin.close()
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.stderr.close()


CALL_SITE = "call site"


class Spans:
    """The spans of one request. Id mode: span id = index; RustAnalyzer mode: the index into the
    request's span table, each entry the 5 numbers (file id, AST id, start, end, context). Entry 0
    is the call site: the whole input, under an AST id of its own, so that it differs from a token
    covering the whole input."""

    FILE_ID = 7 | 2 << 23  # file 7 of edition 2021 (editions count from 2015 = 0 above bit 23)

    def __init__(self, size):
        self.ranges = [CALL_SITE]
        self.index = {}
        self.size = size

    def id(self, where):
        if where is None:
            return 0
        if where not in self.index:
            self.index[where] = len(self.ranges)
            self.ranges.append(where)
        return self.index[where]

    def table(self):
        out = []
        for where in self.ranges:
            out.extend([self.FILE_ID, 0, 0, self.size, 0] if where == CALL_SITE else [self.FILE_ID, 1, *where, 0])
        return out


def expand(server, macro, text, args_text=None, env=(), cwd=None):
    """Sends one expansion. The attribute's own tokens, when any, are lexed from `args_text` and
    their spans follow the input's (offset past its end, as if the two were one text).
    Returns ("tokens", trees with (begin, end) spans or CALL_SITE) or ("panic", message)."""
    spans = Spans(len(text))
    body = tk.lex(text)
    attrs = None
    if args_text is not None:
        offset = len(text) + 1
        attrs = shift(tk.lex(args_text), offset)
    message = {
        "lib": server.lib,
        "env": [[k, v] for k, v in env],
        "current_dir": str(cwd) if cwd else None,
        "macro_body": tk.encode(body, spans.id),
        "macro_name": macro,
        "attributes": tk.encode(attrs, spans.id) if attrs is not None else None,
        "has_global_spans": {"def_site": 0, "call_site": 0, "mixed_site": 0},
        "span_data_table": [],
    }
    if server.span_mode != "Id":
        message["span_data_table"] = spans.table()
    answer = server.ask({"ExpandMacro": message})
    key = "ExpandMacro" if server.span_mode == "Id" else "ExpandMacroExtended"
    check(list(answer) == [key], "an expansion of %s was answered %r" % (macro, str(answer)[:300]))
    result = answer[key]
    if "Err" in result:
        return "panic", result["Err"]
    check("Ok" in result, "neither Ok nor Err: %r" % str(result)[:300])
    if server.span_mode == "Id":
        flat, lookup = result["Ok"], lambda s: spans.ranges[s] if s < len(spans.ranges) else ("bad", s)
    else:
        flat, table = result["Ok"]["tree"], result["Ok"]["span_data_table"]
        sent = message["span_data_table"]
        known = {tuple(sent[i * 5:i * 5 + 5]): spans.ranges[i] for i in range(len(spans.ranges))}
        lookup = lambda s: known.get(tuple(table[s * 5:s * 5 + 5]), ("bad", s))  # noqa: E731
    return "tokens", tk.decode(flat, lookup)


def shift(trees, offset):
    def move(span):
        return (span[0] + offset, span[1] + offset)
    out = []
    for t in trees:
        if t[0] == "group":
            out.append((t[0], t[1], shift(t[2], offset), move(t[3]), move(t[4])))
        else:
            out.append(t[:-1] + (move(t[-1]),))
    return out


# ---------------------------------------------------------------------------------------------
# Cases: inputs and what kelp-expand makes of them


class Case:
    def __init__(self, name, macro, text, args=None, package=None, env=None):
        self.name, self.macro, self.text, self.args = name, macro, text, args
        self.package = package
        self.env = env or {}
        self.expected = None  # ("tokens", flat texts) | ("error", message, range or None) | ("panic", text)

    def environment(self):
        env = {"CARGO_MANIFEST_DIR": str(self.package), "CARGO_PKG_NAME": self.package.name,
               "CARGO_CRATE_NAME": self.package.name.replace("-", "_"), "CARGO_PKG_VERSION": "0.1.0"}
        env.update(self.env)
        return sorted((k, v) for k, v in env.items() if v is not None)


def items(source):
    """(begin, end, tokens) of each top-level item of a lexed file, attributes included. An item
    ends at a `;`, or at a brace group unless it is one of the items that end in `;` (`use`,
    `static`, `const`, `type`)."""
    trees = tk.lex(source)
    out, start, i = [], 0, 0
    while i < len(trees):
        t = trees[i]
        if t[:2] == ("punct", "#") and i + 2 < len(trees) and trees[i + 1][:2] == ("punct", "!"):
            i += 3  # an inner attribute belongs to no item
            start = i
            continue
        if t[:2] == ("punct", "#") and i + 1 < len(trees) and trees[i + 1][0] == "group":
            i += 2
            continue
        words = [w[1] for w in trees[start:i] if w[0] == "ident"]
        ends_in_semicolon = any(w in ("use", "static", "type") for w in words[:2]) or \
            "const" in words[:2] and "fn" not in words[:3]
        i += 1
        if t[:2] == ("punct", ";") or t[0] == "group" and t[1] == "{" and not ends_in_semicolon:
            out.append((span_begin(trees[start]), span_end(t), trees[start:i]))
            start = i
    return out


def span_begin(t):
    return t[3][0] if t[0] == "group" else t[-1][0]


def span_end(t):
    return t[4][1] if t[0] == "group" else t[-1][1]


def demo_cases():
    """Every derive, #[kelp::test] and migrate! of the demo, and its query, as the compiler hands
    them to the macro."""
    cases = []
    for path in sorted((DEMO / "src").glob("*.rs")):
        source = path.read_text()
        for begin, end, trees in items(source):
            text = source[begin:end]
            k = 0
            while k + 1 < len(trees) and trees[k][0] == "punct" and trees[k][1] == "#":
                attr = trees[k + 1][2]
                words = [t[1] for t in attr if t[0] == "ident"]
                if words[:1] == ["derive"] and len(attr) > 1 and attr[1][0] == "group":
                    names = [t[1] for t in attr[1][2] if t[0] == "ident"]
                    for name in names:
                        if name in DERIVES:
                            cases.append(Case("%s %s" % (path.name, name), name, text, package=DEMO))
                if words[:2] == ["kelp", "test"]:
                    a_begin, a_end = span_begin(trees[k]), span_end(trees[k + 1]) - begin
                    rest = text[:a_begin - begin] + text[a_end:]
                    args = ""
                    if len(attr) > 4 and attr[4][0] == "group":
                        g = attr[4]
                        args = source[g[3][1]:g[4][0]]
                    cases.append(Case("%s test %s" % (path.name, args or "(plain)"), "test", rest, args, package=DEMO))
                k += 2
            for call in macro_calls(trees, "migrate"):
                cases.append(Case("%s migrate" % path.name, "migrate", source[call[3][1]:call[4][0]], package=DEMO))
    check(len([c for c in cases if c.macro in DERIVES]) >= 8, "too few derives found in the demo")
    check(any(c.macro == "test" for c in cases) and any(c.macro == "migrate" for c in cases),
          "no #[kelp::test] or migrate! found in the demo")
    query = (DEMO / "examples" / "query.rs").read_text()
    m = re.search(r'kelp::query!\(("[^"]*"), (.*)\);', query)
    check(m is not None, "no query! in demo/examples/query.rs")
    sql_input = "source = %s, args = [%s]" % (m.group(1), m.group(2))
    cases.append(Case("query.rs expand_query", "expand_query", sql_input, package=DEMO,
                      env={"DATABASE_URL": "postgres://localhost/demo"}))
    return cases


def macro_calls(trees, name):
    """The groups of `... name!(...)` calls inside `trees`, at any depth."""
    out = []
    for i, t in enumerate(trees):
        if t[0] == "group":
            out.extend(macro_calls(t[2], name))
        elif t[0] == "ident" and t[1] == name and i + 2 < len(trees) and trees[i + 1][0] == "punct" \
                and trees[i + 1][1] == "!" and trees[i + 2][0] == "group":
            out.append(trees[i + 2])
    return out


def package(root):
    """A package of its own: the query settings are kept per package root for the life of the
    process, so each query environment below has its own root."""
    (root / "src").mkdir(parents=True)
    (root / "src" / "lib.rs").write_text("")
    (root / "Cargo.toml").write_text('[package]\nname = "%s"\nversion = "0.1.0"\nedition = "2021"\n' % root.name)
    return root


def failing_cases(scratch):
    """Inputs that fail: macro errors inside the input, plain errors at the call site, panics."""
    return [
        Case("FromRow on an enum", "FromRow", "#[derive(FromRow)]\nenum Shape {\n    Circle,\n}\n", package=DEMO),
        Case("Decode on a unit struct", "Decode", "struct Unit;", package=DEMO),
        Case("Type with a bad attribute", "Type", '#[kelp(rename_all = "shouting")]\nenum E { A }', package=DEMO),
        Case("derive on a function", "Encode", "fn f() {}", package=DEMO),
        Case("migrate! of a missing directory", "migrate", '"./no_such_dir"', package=DEMO),
        Case("migrate! of a bare name", "migrate", '"migrations"', package=DEMO),
        Case("migrate! without input", "migrate", "", package=DEMO),
        Case("migrate! of a byte string", "migrate", 'b"./migrations"', package=DEMO),
        Case("test with unknown arguments", "test", "async fn t(db: Db) {}", "bogus = 1", package=DEMO),
        Case("test on a struct", "test", "struct S;", "", package=DEMO),
        Case("query without a database", "expand_query", 'source = "SELECT 1"', package=package(scratch / "q-none"),
             env={"CARGO": shutil.which("cargo") or "cargo"}),
        Case("query of an unknown driver", "expand_query", 'source = "SELECT 2"', package=package(scratch / "q-frob"),
             env={"DATABASE_URL": "frob://x"}),
        # The workspace root is looked for through Cargo when no query data is found: without
        # CARGO the macro panics, by design.
        Case("query panics without CARGO", "expand_query", 'source = "SELECT 3"',
             package=package(scratch / "q-no-cargo")),
    ]


def reference(case, tool):
    """What kelp-expand --no-format makes of the case, as the compiler's macro would."""
    argv = [str(tool), case.macro, "--no-format"]
    if case.args is not None:
        argv += ["--args", case.args]
    env = {k: v for k, v in os.environ.items() if k not in SCRUBBED}
    env.update(case.environment())
    r = subprocess.run(argv, input=case.text, capture_output=True, text=True, env=env, cwd=case.package, timeout=60)
    if r.returncode == 0:
        case.expected = ("tokens", tk.flatten(tk.lex(r.stdout)))
    elif r.returncode == 1:
        m = re.match(r"error: (.*)\n  --> (\S+?)(?::(\d+):(\d+)-(\d+):(\d+))? ?(\(the macro invocation\))?\n",
                     r.stderr, re.S)
        check(m is not None, "%s: kelp-expand's error is not of the expected form:\n%s" % (case.name, r.stderr))
        where = None if m.group(7) or m.group(3) is None else tuple(int(m.group(n)) for n in range(3, 7))
        case.expected = ("error", m.group(1), where, m.group(2))
    elif r.returncode == 2:
        check(r.stderr.startswith("panic: "), "%s: %s" % (case.name, r.stderr))
        case.expected = ("panic", r.stderr[len("panic: "):].strip())
    else:
        raise Failure("%s: kelp-expand exited %d:\n%s" % (case.name, r.returncode, r.stderr))


# ---------------------------------------------------------------------------------------------
# Comparing answers


def line_col(text, offset):
    line, col = 1, 1
    for ch in text[:offset]:
        if ch == "\n":
            line, col = line + 1, 1
        else:
            col += 1
    return line, col


def unescape(symbol):
    return re.sub(r'\\(["\\\'n t0])|\\u\{([0-9a-fA-F]+)\}',
                  lambda m: chr(int(m.group(2), 16)) if m.group(2) else
                  {"n": "\n", "t": "\t", "0": "\0"}.get(m.group(1), m.group(1)), symbol)


def verify(case, answer):
    """Raises Failure when the server's answer is not what the case expects."""
    kind, value = answer
    expected = case.expected
    if expected[0] == "panic":
        check(kind == "panic", "%s: expected the panic %r, got tokens" % (case.name, expected[1]))
        check(expected[1] in value, "%s: panic message %r, expected %r" % (case.name, value, expected[1]))
        return
    check(kind == "tokens", "%s: the server answered a panic: %s" % (case.name, value))
    if expected[0] == "tokens":
        got = tk.flatten(value)
        if got != expected[1]:
            at = next((i for i, (a, b) in enumerate(zip(got, expected[1])) if a != b), min(len(got), len(expected[1])))
            raise Failure("%s: the server's tokens differ from kelp-expand's at token %d:\n  server:      %s\n"
                          "  kelp-expand: %s" % (case.name, at, " ".join(got[max(0, at - 8):at + 8]),
                                                 " ".join(expected[1][max(0, at - 8):at + 8])))
        return
    _, message, where, _ = expected
    texts = tk.flatten(value)
    if where is None:  # a plain error: `::std::compile_error!("...")`, everything at the call site
        check(texts[:7] == [":+", ":", "std", ":+", ":", "compile_error", "!"] and len(value) == 8,
              "%s: not a plain compile error: %s" % (case.name, " ".join(texts)))
        lit = value[7][2][0]
        check(unescape(lit[2]) == message, "%s: message %r, expected %r" % (case.name, lit[2], message))
        spans = all_spans(value)
        check(all(s == CALL_SITE for s in spans), "%s: a plain error's spans are not the call site: %s"
              % (case.name, spans))
        return
    check(texts[:7] == [":+", ":", "core", ":+", ":", "compile_error", "!"] and len(value) == 8 and
          value[7][0] == "group" and value[7][1] == "{",
          "%s: not a macro error's compile error: %s" % (case.name, " ".join(texts)))
    lit = value[7][2][0]
    check(unescape(lit[2]) == message, "%s: message %r, expected %r" % (case.name, lit[2], message))
    # An error at the call site (migrate! of nothing) covers the invocation: here the whole input.
    start, end = [(0, len(case.text)) if s == CALL_SITE else s for s in (value[0][-1], lit[-1])]
    size = len(case.text) + (len(case.args) + 1 if case.args is not None else 0)
    for s in (start, end):
        check(isinstance(s, tuple) and len(s) == 2 and isinstance(s[0], int) and 0 <= s[0] <= s[1] <= size,
              "%s: error span %r is not inside the input" % (case.name, s))
    in_args = start[0] > len(case.text)
    check(in_args == (expected[3] == "--args"), "%s: the error points into %s, kelp-expand says %s"
          % (case.name, "the attribute's arguments" if in_args else "the item", expected[3]))
    base = len(case.text) + 1 if in_args else 0
    text = case.args if in_args else case.text
    got = line_col(text, start[0] - base) + line_col(text, max(end[1], start[0]) - base)
    check(got == where, "%s: the error covers %d:%d-%d:%d, kelp-expand says %d:%d-%d:%d" % ((case.name,) + got + where))


def all_spans(trees):
    out = []
    for t in trees:
        if t[0] == "group":
            out += [t[3], t[4]] + all_spans(t[2])
        else:
            out.append(t[-1])
    return out


# ---------------------------------------------------------------------------------------------
# The checks


def run_cases(server, cases, verbose):
    for case in cases:
        answer = expand(server, case.macro, case.text, case.args, case.environment(), case.package)
        verify(case, answer)
        if verbose:
            print("    ok %-40s %s" % (case.name, case.expected[0]))


def long_run(server, cases, count):
    """`count` expansions cycling through `cases`; the resident size after 100 and at the end."""
    at_100 = None
    for n in range(count):
        case = cases[n % len(cases)]
        verify(case, expand(server, case.macro, case.text, case.args, case.environment(), case.package))
        if n + 1 == 100:
            at_100 = server.rss_kb()
    return at_100, server.rss_kb()


def two_packages(server, tool, scratch):
    """migrate!, #[kelp::test] and the query settings of two packages in one server process."""
    pkgs = []
    for name, files, url in (("pkg-a", ["1_a.sql"], "postgres://a"), ("pkg-b", ["1_b.sql", "2_b.sql"], "mysql://b")):
        root = scratch / name
        (root / "migrations").mkdir(parents=True)
        for f in files:
            (root / "migrations" / f).write_text("SELECT '%s';\n" % f)
        (root / "Cargo.toml").write_text('[package]\nname = "%s"\nversion = "0.1.0"\n' % name)
        (root / ".env").write_text("DATABASE_URL=%s\n" % url)
        pkgs.append((root, files, url))
    for _ in range(2):  # interleaved, twice
        for root, files, url in pkgs:
            for case in (Case("migrate! in " + root.name, "migrate", '"./migrations"', package=root),
                         Case("test in " + root.name, "test", "async fn t(db: Db) {}", "", package=root),
                         Case("query in " + root.name, "expand_query", 'source = "SELECT 1"', package=root)):
                reference(case, tool)
                answer = expand(server, case.macro, case.text, case.args, case.environment(), case.package)
                verify(case, answer)
                flat = " ".join(tk.flatten(answer[1]))
                for f in files:
                    if case.macro != "expand_query":
                        check(str(root / "migrations" / f) in flat, "%s: %s not embedded" % (case.name, f))
                other = [p for p in pkgs if p[0] != root][0]
                check(str(other[0]) not in flat, "%s: names the other package" % case.name)
                if case.macro == "expand_query":
                    scheme = url.split(":")[0]
                    check('\\"%s\\"' % scheme in flat or '"%s"' % scheme in flat,
                          "%s: the message does not name %s: %s" % (case.name, scheme, flat))
    # The query settings are read once per process: a changed .env is not seen by this server.
    root = pkgs[0][0]
    (root / ".env").write_text("DATABASE_URL=sqlite://changed\n")
    answer = expand(server, "expand_query", 'source = "SELECT 1"', None,
                    Case("", "", "", package=root).environment(), root)
    flat = " ".join(tk.flatten(answer[1]))
    check("postgres" in flat and "sqlite" not in flat, "a changed .env was seen by the running server: " + flat)


def unusual_cases():
    """Inputs rustc takes that stretch a host: deep nesting, a large input, non-ASCII names,
    literals the bridge rebuilds through the host's own lexer. Run once per span mode."""
    deep = 10_000
    return [
        Case("a 10,000-deep group in an attribute", "Encode",
             "#[kelp(transparent)] #[x(" + "(" * deep + ")" * deep + ")] struct W(i32);", package=DEMO),
        Case("100,000 tokens in a derive input", "FromRow",
             "struct Big { " + " ".join("f%d: i32," % i for i in range(33_000)) + " }", package=DEMO),
        Case("non-ASCII identifiers", "FromRow", "struct \u00dcn\u00efcode { na\u00efve: i32, \u540d\u524d: String }",
             package=DEMO),
        Case("raw strings and escapes", "FromRow",
             '#[kelp(rename_all = r#"camelCase"#)] struct L { #[kelp(default)] a: [u8; 0x10], '
             '#[kelp(rename = "\\u{e9}t\\u{e9} \\"q\\" \\\\")] b: i32, #[kelp(rename = "\u00e9")] c: i32 }', package=DEMO),
        Case("a raw identifier and a lifetime", "FromRow", "struct R<'a> { r#type: &'a str }", package=DEMO),
        Case("negative and large discriminants", "Type",
             "#[repr(i64)] enum D { A = -1, B = 0x7fff_ffff_ffff_ffff, C = -9223372036854775808 }", package=DEMO),
    ]


SQLITE_SCHEMA = "CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT NOT NULL, email TEXT);"
SQLITE_QUERY = 'SELECT u.id, u.name, v.email FROM users u LEFT JOIN users v ON v.id = u.id + 1 WHERE u.id = ?'


def sqlite_queries(server_path, lib, describe_tool, scratch, mode):
    """The macro package built with its `sqlite` feature expands a checked query online (a
    database named by DATABASE_URL in the request's environment) and offline (the query's data
    in .kelp/, no database), to the same tokens; an SQL error points into the query's input."""
    import hashlib
    import sqlite3
    online, offline = package(scratch / ("sqlite-online-" + mode)), package(scratch / ("sqlite-offline-" + mode))
    db = online / "app.db"
    conn = sqlite3.connect(db)
    conn.executescript(SQLITE_SCHEMA)
    conn.close()
    text = 'source = "%s", args = [id]' % SQLITE_QUERY
    describe = subprocess.run([str(describe_tool), str(db), SQLITE_QUERY], capture_output=True, text=True, check=True)
    (offline / ".kelp").mkdir()
    digest = hashlib.sha256(SQLITE_QUERY.encode()).hexdigest()
    (offline / ".kelp" / ("query-%s.json" % digest)).write_text(json.dumps(
        {"db_name": "SQLite", "query": SQLITE_QUERY, "describe": json.loads(describe.stdout), "hash": digest}))
    server = Server(server_path, lib, mode)
    try:
        live = Case("sqlite online", "expand_query", text, package=online, env={"DATABASE_URL": "sqlite://app.db"})
        cached = Case("sqlite offline", "expand_query", text, package=offline, env={"KELP_OFFLINE": "true"})
        got = [expand(server, c.macro, c.text, None, c.environment(), c.package) for c in (live, cached)]
        for (kind, trees), case in zip(got, (live, cached)):
            check(kind == "tokens", "%s: the server answered %s" % (case.name, kind))
            flat = json.dumps(trees)
            check("compile_error" not in flat and "query_with" in flat, "%s: not a checked query: %s" % (case.name, flat[:400]))
        check(got[0][1] == got[1][1], "online and offline expansions differ:\n  %s\n  %s" % (got[0][1], got[1][1]))
        bad = 'source = "SELECT nope FROM users"'
        kind, trees = expand(server, "expand_query", bad, None,
                             Case("", "", "", package=online, env={"DATABASE_URL": "sqlite://app.db"}).environment(), online)
        flat = json.dumps(trees)
        check(kind == "tokens" and "compile_error" in flat and "no such column: nope" in flat,
              "an SQL error was answered %s %s" % (kind, flat[:300]))
        literal = (bad.index('"'), len(bad))
        spans = [tuple(sp) for sp in all_spans(trees) if sp != CALL_SITE]
        check(literal in spans, "the SQL error does not cover the literal %r: %s" % (literal, spans))
    finally:
        server.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lib", required=True, type=Path)
    parser.add_argument("--sqlite-lib", type=Path, help="the macro package built with its `sqlite` feature")
    parser.add_argument("--sqlite-describe", type=Path, help="the C++ build's sqlite_describe")
    parser.add_argument("--kelp-expand", required=True, type=Path)
    parser.add_argument("--server", type=Path)
    parser.add_argument("--count", type=int, default=1500, help="expansions of the long run, per span mode")
    parser.add_argument("-v", "--verbose", action="store_true")
    a = parser.parse_args()
    a.lib, a.kelp_expand = a.lib.resolve(), a.kelp_expand.resolve()
    server_path = a.server or Path(subprocess.check_output(["rustc", "--print", "sysroot"], text=True).strip()) \
        / "libexec" / "rust-analyzer-proc-macro-srv"
    with tempfile.TemporaryDirectory(prefix="kelp-ide-") as tmp:
        scratch = Path(tmp)
        cases = demo_cases() + failing_cases(scratch)
        unusual = unusual_cases()
        for case in cases + unusual:
            reference(case, a.kelp_expand)
        kinds = {c.expected[0] for c in cases}
        check(kinds == {"tokens", "error", "panic"}, "the cases do not cover every outcome: %s" % kinds)
        print("ide: %d cases (%d expansions, %d errors, %d panics), kelp-expand's output as reference"
              % (len(cases), *[sum(c.expected[0] == k for c in cases) for k in ("tokens", "error", "panic")]))
        for mode in ("Id", "RustAnalyzer"):
            server = Server(server_path, a.lib, mode)
            try:
                listed = server.ask({"ListMacros": {"dylib_path": str(a.lib)}})
                check(listed == {"ListMacros": {"Ok": [["expand_query", "FuncLike"], ["Encode", "CustomDerive"],
                                                       ["Decode", "CustomDerive"], ["Type", "CustomDerive"],
                                                       ["FromRow", "CustomDerive"], ["migrate", "FuncLike"],
                                                       ["test", "Attr"]]}},
                      "ListMacros answered %r" % listed)
                run_cases(server, cases, a.verbose)
                print("ide: %s spans: every case answered as kelp-expand prints it (protocol version %d)"
                      % (mode, server.version))
                pkg_root = scratch / mode
                pkg_root.mkdir()
                two_packages(server, a.kelp_expand, pkg_root)
                print("ide: %s spans: two packages in one process resolve their own paths and settings" % mode)
                started = time.monotonic()
                at_100, at_end = long_run(server, cases, a.count)
                print("ide: %s spans: %d mixed expansions in one process (%.1f s), resident %.1f MB at 100, "
                      "%.1f MB at %d" % (mode, a.count, time.monotonic() - started, at_100 / 1024, at_end / 1024,
                                         a.count))
                check(at_end - at_100 <= MAX_GROWTH_KB, "the server grew by %d kB" % (at_end - at_100))
                run_cases(server, unusual, a.verbose)
                print("ide: %s spans: %s: as kelp-expand prints them" % (mode, ", ".join(c.name for c in unusual)))
                check(server.proc.poll() is None, "the server died")
            finally:
                server.close()
            if a.sqlite_lib:
                sqlite_queries(server_path, a.sqlite_lib.resolve(), a.sqlite_describe.resolve(), scratch, mode)
                print("ide: %s spans: a checked query on SQLite, online and offline to the same tokens; an SQL "
                      "error at the literal" % mode)
    print("ide: all checks passed")


if __name__ == "__main__":
    try:
        main()
    except Failure as e:
        sys.exit("ide: FAILED: %s" % e)
