#!/usr/bin/env python3
"""Holds the core's Unicode tables to rustc itself.

1. For every code point, what rustc's `char::is_alphanumeric`, `to_lowercase`, `to_uppercase`
   and `{:?}` give (chars.rs, built with plain rustc) must be what the core gives
   (core_chars.cpp, built by CMake).
2. rustc must lex as an identifier every code point whose XID class changed since the baseline
   (changes.txt) and that the core calls XID_Start or XID_Continue, and refuse in an identifier
   those of them, and those assigned since the baseline, that the core calls neither.

A difference in a code point that one side's Unicode version does not know yet is reported, not
failed: a rustc newer than the tables does not break the build.

Usage: run.py [CORE_CHARS]   (default: build/rustc_unicode_core_chars)
"""

import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
TABLES = os.path.join(ROOT, "macros", "core", "unicode", "unicode_case_tables.cpp")
SHOWN = 20


def version_of(text):
    return tuple(int(x) for x in text.split(".")[:2])


def tables_version():
    with open(TABLES, encoding="utf-8") as f:
        m = re.search(r"Unicode (\d+\.\d+)\.\d+", f.readline())
    if not m:
        sys.exit("no Unicode version in the first line of " + TABLES)
    return version_of(m.group(1))


def read_changes():
    ages, changed, xid = [], [], []
    with open(os.path.join(HERE, "changes.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if not fields or fields[0].startswith("#"):
                continue
            if fields[0] == "assigned":
                ages.append((int(fields[2], 16), int(fields[3], 16), version_of(fields[1])))
            elif fields[0] == "changed":
                changed.append((int(fields[2], 16), int(fields[3], 16), version_of(fields[1])))
            elif fields[0] == "xid":
                xid.extend(range(int(fields[1], 16), int(fields[2], 16) + 1))
    return ages, changed, xid


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


class Versions:
    """Which differences cannot be laid on the core. With a rustc older than the tables, those
    in code points whose answers changed after rustc's version (changes.txt). With a newer one,
    any: the tables do not know what changed since, and are regenerated at rustc's version."""

    def __init__(self, rustc, tables, changed):
        self.rustc, self.tables = rustc, tables
        self.changed_in = {}
        for lo, hi, v in changed:
            for c in range(lo, hi + 1):
                self.changed_in[c] = max(v, self.changed_in.get(c, v))

    def unknown(self, cp):
        if self.rustc > self.tables:
            return True
        return self.changed_in.get(cp, (0, 0)) > self.rustc


def lex(rustc, scratch, name, lines):
    """{line index: error message} of rustc on identifiers `lines`, one to a line."""
    src = os.path.join(scratch, name + ".rs")
    with open(src, "w", encoding="utf-8") as f:
        f.write("macro_rules! idents { ($($i:ident)*) => {}; }\nidents! {\n")
        f.write("".join(line + "\n" for line in lines))
        f.write("}\nfn main() {}\n")
    out = run([rustc, "--edition", "2021", "--crate-type", "bin", "--emit", "metadata", "--cap-lints", "allow",
               "--error-format", "json", "-o", os.path.join(scratch, name + ".rmeta"), src])
    errors = {}
    for raw in out.stderr.splitlines():
        if not raw.startswith("{"):
            continue
        d = json.loads(raw)
        if d.get("level") != "error":
            continue
        for span in d.get("spans", []):
            if span.get("file_name", "").endswith(name + ".rs") and span.get("is_primary"):
                errors.setdefault(span["line_start"] - 3, d["message"])
    return errors


def main():
    core_chars = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "rustc_unicode_core_chars")
    rustc = "rustc"
    with tempfile.TemporaryDirectory() as scratch:
        exe = os.path.join(scratch, "chars")
        built = run([rustc, "--edition", "2021", "-O", "-o", exe, os.path.join(HERE, "chars.rs")])
        if built.returncode != 0:
            sys.exit("chars.rs does not build:\n" + built.stderr)
        rust_out = run([exe])
        core_out = run([core_chars])
        if rust_out.returncode != 0 or core_out.returncode != 0:
            sys.exit("chars or %s failed: %s%s" % (core_chars, rust_out.stderr, core_out.stderr))
        rust_lines = rust_out.stdout.splitlines()
        core_full = core_out.stdout.splitlines()
        m = re.fullmatch(r"unicode (\d+\.\d+)\.\d+", rust_lines[0])
        if not m:
            sys.exit("chars.rs printed no version line")
        rust_lines = rust_lines[1:]
        ages, changed, xid_changed = read_changes()
        versions = Versions(version_of(m.group(1)), tables_version(), changed)
        print("rustc's char methods: Unicode %d.%d; the core's tables: Unicode %d.%d" % (versions.rustc + versions.tables))
        if len(rust_lines) != len(core_full):
            sys.exit("rustc printed %d code points, the core %d" % (len(rust_lines), len(core_full)))

        failed, reported = [], []
        xid_class = {}
        for rust, core in zip(rust_lines, core_full):
            core, cls = core.rsplit(" ", 1)
            cp = int(core.split(" ", 1)[0], 16)
            xid_class[cp] = cls
            if rust != core:
                (reported if versions.unknown(cp) else failed).append("rustc: %s\n  core: %s" % (rust, core))
        print("char methods: %d code points compared, %d differ, %d of them in code points one side's "
              "version does not know" % (len(rust_lines), len(failed) + len(reported), len(reported)))

        # Identifier classes through rustc's lexer.
        positive, negative = [], []
        for cp in xid_changed:
            if xid_class.get(cp) == "s":
                positive += [(cp, chr(cp)), (cp, "_" + chr(cp))]
            elif xid_class.get(cp) == "c":
                positive.append((cp, "_" + chr(cp)))
            elif cp in xid_class:
                negative.append((cp, "a" + chr(cp)))
        negative += [(c, "a" + chr(c)) for lo, hi, _ in ages for c in range(lo, hi + 1) if xid_class.get(c) == "-"]
        negative = sorted(set(negative))
        refused = lex(rustc, scratch, "identifiers", [text for _, text in positive])
        accepted_errors = lex(rustc, scratch, "not_identifiers", [text for _, text in negative])
        for i, (cp, text) in enumerate(positive):
            if i in refused:
                line = "rustc refuses identifier %r (U+%04X; the core: XID_%s): %s" % (
                    text, cp, "Start" if xid_class[cp] == "s" else "Continue", refused[i])
                (reported if versions.unknown(cp) else failed).append(line)
        for i, (cp, text) in enumerate(negative):
            if i not in accepted_errors:
                line = "rustc lexes %r (U+%04X) as one identifier; the core: not XID_Continue" % (text, cp)
                (reported if versions.unknown(cp) else failed).append(line)
        print("identifiers: %d lexed, %d refused as expected, by rustc" % (len(positive), len(negative)))

    for title, items in (("reported, not failed (a Unicode version difference)", reported),
                         ("DIFFERENCES", failed)):
        if items:
            print("%s: %d" % (title, len(items)))
            for item in items[:SHOWN]:
                print("  " + item)
            if len(items) > SHOWN:
                print("  ... and %d more" % (len(items) - SHOWN))
    if reported and versions.rustc > versions.tables:
        print("rustc's Unicode is newer than the tables': regenerate them (tools/gen_*_tables.py, "
              "tools/gen_unicode_changes.py)")
    if failed:
        sys.exit("the core's Unicode tables differ from rustc")
    print("the core's Unicode tables agree with rustc")


if __name__ == "__main__":
    main()
