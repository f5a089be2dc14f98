#!/usr/bin/env python3
"""kelp-expand on the fixture files beside this script.

Usage: test_kelp_expand.py PATH_TO_KELP_EXPAND (CTest passes the built tool).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
TOOL = None


def run(*args, stdin="", env=None, path=None):
    environment = dict(os.environ, CARGO_MANIFEST_DIR=FIXTURES)
    if path is not None:
        environment["PATH"] = path
    environment.update(env or {})
    return subprocess.run([TOOL, *args], input=stdin, capture_output=True, text=True, cwd=FIXTURES,
                          env=environment, timeout=60)


def path_without_rustfmt():
    """A PATH on which rustfmt cannot be found, or None when every directory holds one."""
    dirs = [d for d in os.environ.get("PATH", "").split(os.pathsep)
            if d and not os.path.exists(os.path.join(d, "rustfmt"))]
    return os.pathsep.join(dirs) if dirs else "/nonexistent"


class WholeFile(unittest.TestCase):
    def test_expansions_stand_where_the_compiler_puts_them(self):
        r = run("models.rs", "--no-format")
        self.assertEqual(r.returncode, 0, r.stderr)
        out = r.stdout
        # The file's own text stays, the kelp names leave the derive lists.
        self.assertIn("//! A small crate's models.\nuse kelp::{Decode, FromRow};", out)
        self.assertIn("#[derive(Debug, Clone)]\n#[repr(i32)]\npub enum Status {", out)
        self.assertNotIn("#[derive(FromRow)]", out)
        self.assertNotIn("#[derive(::kelp::Encode, Decode)]", out)
        # Each derive's impls follow its item, in the order the derives are named.
        markers = ["pub enum Status {", "Encode<'q, DB> for Status", "Decode<'r, DB> for Status",
                   "::kelp::Type<DB> for Status", "pub struct User {", "FromRow<'a, R> for User",
                   "impl User {", "pub struct Meters(f64);", "Encode<'q, DB> for Meters",
                   "Decode<'r, DB> for Meters", "pub static MIGRATOR", "struct Local(i32);",
                   "Decode<'r, DB> for Local"]
        at = [out.find(m) for m in markers]
        self.assertNotIn(-1, at, [m for m, a in zip(markers, at) if a < 0])
        self.assertEqual(at, sorted(at))
        self.assertIn("::kelp::encode::Encode<'q, DB> for Meters", out)
        self.assertIn("::kelp::decode::Decode<'r, DB> for Meters", out)
        # The impls of an item inside a module or a function body stay inside it.
        module = out[out.index("pub mod accounts"):out.index("#[kelp(transparent)]")]
        self.assertIn("for User", module)
        self.assertIn("for Local", out[out.index("pub fn local()"):])
        # migrate! becomes the migrator expression; inside macro_rules! it is left alone.
        self.assertIn("pub static MIGRATOR: kelp::migrate::Migrator = ::kelp::migrate::Migrator {", out)
        self.assertIn('include_str!("' + os.path.join(FIXTURES, "migrations", "1_users.sql") + '")', out)
        self.assertIn("kelp::migrate!($dir)", out)
        self.assertIn("let _ = 1 != 2;", out)
        self.assertEqual(r.stderr, "")

    def test_item_restricts_the_output_to_one_item(self):
        r = run("models.rs", "--item", "User", "--no-format")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.startswith("pub struct User {"), r.stdout)
        self.assertIn("::kelp::FromRow<'a, R> for User", r.stdout)
        self.assertNotIn("Status", r.stdout)
        self.assertNotIn("MIGRATOR", r.stdout)
        r = run("models.rs", "--item", "Missing")
        self.assertEqual(r.returncode, 3)
        self.assertIn("no struct, enum, union or function named `Missing` in models.rs", r.stderr)

    def test_errors_point_at_their_tokens_and_the_rest_is_expanded(self):
        r = run("errors.rs", "--no-format")
        self.assertEqual(r.returncode, 1)
        # A multi-line span keeps the gutter on every line.
        self.assertIn("error: enums are not supported\n  --> errors.rs:6:1-10:2\n"
                      "   | #[derive(kelp::FromRow)]\n   | enum Shape {\n   |     Circle,\n"
                      "   |     Square,\n   | }\n", r.stderr)
        self.assertIn("#[derive(kelp::FromRow)]\nenum Shape", r.stdout)  # a failed derive stays named
        self.assertIn("::kelp::Type<DB> for Fine", r.stdout)

    def test_a_test_function_is_replaced_or_its_error_points_at_the_attribute(self):
        r = run("testfn.rs", "--no-format")
        if r.returncode == 0:
            self.assertNotIn("#[kelp::test", r.stdout)
            self.assertIn("it_works", r.stdout)
        else:
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn("  --> testfn.rs:3:1-3:34", r.stderr)
            self.assertIn("   | #[kelp::test(migrations = false)]", r.stderr)

    def test_files_that_do_not_lex_or_parse(self):
        for name, where in [("bad_lex.rs", "bad_lex.rs:2:"), ("bad_parse.rs", "bad_parse.rs:2:11-2:12")]:
            r = run(name)
            self.assertEqual(r.returncode, 1, name)
            self.assertIn(where, r.stderr)
            self.assertEqual(r.stdout, "")

    def test_deep_nesting_ends_cleanly(self):
        n = 100_000
        inside_attribute_and_macro = "#[doc(" + "(" * n + ")" * n + ")]\nstruct A;\nfn f() { m!{" + "[" * n + "]" * n + "} }\n"
        r = run("-", "--no-format", stdin=inside_attribute_and_macro)
        self.assertEqual(r.returncode, 0, r.stderr[-500:])
        r = run("-", "--no-format", stdin="fn f() {" + "(" * n + "1" + ")" * n + "}\n")
        self.assertEqual(r.returncode, 1)
        self.assertIn("error: nesting too deep", r.stderr)

    def test_standard_input(self):
        r = run("-", "--no-format", stdin="#[derive(kelp::Decode)]\nstruct Id(i64);\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("struct Id(i64);\n#[automatically_derived]", r.stdout)


class Formatting(unittest.TestCase):
    def test_without_rustfmt_the_token_layout_stays(self):
        plain = run("models.rs", "--no-format")
        r = run("models.rs", path=path_without_rustfmt())
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, plain.stdout)

    @unittest.skipUnless(shutil.which("rustfmt"), "rustfmt is not on PATH")
    def test_with_rustfmt_the_output_is_formatted(self):
        r = run("models.rs")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("#[automatically_derived]\nimpl<'q, DB: ::kelp::Database> ::kelp::encode::Encode<'q, DB> for Status\n"
                      "where\n", r.stdout)
        again = subprocess.run(["rustfmt", "--edition", "2021", "--check"], input=r.stdout, text=True,
                               capture_output=True)
        self.assertEqual(again.returncode, 0, again.stdout)
        # An expression is formatted too, at the left margin.
        r = run("migrate", stdin='"./migrations"')
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.startswith("::kelp::migrate::Migrator {\n    migrations:"), r.stdout)
        self.assertTrue(r.stdout.endswith("\n}\n"), r.stdout)


class OneMacro(unittest.TestCase):
    def test_a_named_macro_runs_on_its_input(self):
        r = run("Type", "--no-format", stdin="#[kelp(transparent)] struct Meters(f64);")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("::kelp::Type<DB> for Meters", r.stdout)
        r = run("Decode", stdin="#[repr(i32)] enum Status { Active = 1 }")
        self.assertEqual(r.returncode, 0, r.stderr)
        r = run("FromRow", "--no-format", stdin="enum E {\n  A,\n}")
        self.assertEqual(r.returncode, 1)
        self.assertIn("  --> <stdin>:1:1-3:2\n   | enum E {\n   |   A,\n   | }\n", r.stderr)


class Usage(unittest.TestCase):
    def test_help_lists_macros_options_and_exit_codes(self):
        r = run("--help")
        self.assertEqual(r.returncode, 0)
        for word in ["Encode", "Decode", "Type", "FromRow", "migrate", "expand_query", "test",
                     "--item", "--args", "--no-format", "Exit status", "0 ", "1 ", "2 ", "3 "]:
            self.assertIn(word, r.stdout)

    def test_bad_usage_exits_3(self):
        cases = [
            ((), "usage: kelp-expand"),
            (("test", "--args"), "`--args` needs a value"),
            (("models.rs", "--item"), "`--item` needs a value"),
            (("models.rs", "--frobnicate"), "unknown option `--frobnicate`"),
            (("Typo", "models.rs"), "unknown macro `Typo`"),
            (("Type", "models.rs", "--item", "User"), "`--item` goes with a whole file"),
            (("models.rs", "--args", "x"), "`--args` goes with the macro name `test`"),
        ]
        for args, message in cases:
            r = run(*args)
            self.assertEqual(r.returncode, 3, args)
            self.assertIn(message, r.stderr, args)
            self.assertEqual(r.stdout, "", args)

    def test_unreadable_input_names_the_reason(self):
        r = run("no_such_file.rs")
        self.assertEqual(r.returncode, 3)
        self.assertIn("cannot read no_such_file.rs: No such file or directory (os error 2)", r.stderr)
        self.assertIn("nor is it a macro name", r.stderr)
        r = run("Type", "migrations")
        self.assertEqual(r.returncode, 3)
        self.assertIn("cannot read migrations: Is a directory (os error 21)", r.stderr)
        with tempfile.NamedTemporaryFile(suffix=".rs") as f:
            os.chmod(f.name, 0)
            if os.access(f.name, os.R_OK):
                return  # running as root: every file is readable
            r = run(f.name)
            self.assertEqual(r.returncode, 3)
            self.assertIn("Permission denied (os error 13)", r.stderr)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main()
