#!/usr/bin/env python3
"""kelp-expand on the fixture files beside this script.

Usage: test_kelp_expand.py PATH_TO_KELP_EXPAND [BUILD_DIR] (CTest passes the built tool and its
build directory, which the install checks install from).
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
REPO = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
TOOL = None
BUILD_DIR = None


def run(*args, stdin="", env=None, path=None, cwd=FIXTURES, tool=None):
    """kelp-expand with CARGO_MANIFEST_DIR set to the fixtures (env value None: unset)."""
    environment = dict(os.environ, CARGO_MANIFEST_DIR=FIXTURES)
    if path is not None:
        environment["PATH"] = path
    environment.update(env or {})
    environment = {k: v for k, v in environment.items() if v is not None}
    return subprocess.run([tool or TOOL, *args], input=stdin, capture_output=True, text=True, cwd=cwd,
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
        self.assertIn("no struct, enum, union, function or static named `Missing` in models.rs", r.stderr)

    def test_item_selects_a_static_holding_migrate(self):
        r = run("models.rs", "--item", "MIGRATOR", "--no-format")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.startswith("pub static MIGRATOR: kelp::migrate::Migrator = ::kelp::migrate::Migrator {"),
                        r.stdout)
        self.assertIn("1_users.sql", r.stdout)
        self.assertNotIn("struct", r.stdout)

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


class Gated(unittest.TestCase):
    """Derives behind #[cfg_attr(PRED, derive(...))], decided by --cfg and --features."""

    def test_undecided_derives_are_left_alone_and_named(self):
        r = run("gated.rs", "--no-format")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(FIXTURES, "gated.rs")) as f:
            self.assertEqual(r.stdout, f.read())
        for line in ['left alone: kelp::Type on `Meters` (gated.rs:4:1), behind #[cfg_attr(feature = "db", ...)]',
                     "left alone: kelp::Decode on `Level` (gated.rs:7:1)", "left alone: FromRow on `Row` (gated.rs:13:1)",
                     "pass --cfg NAME or --features LIST"]:
            self.assertIn(line, r.stderr)

    def test_predicates_decide(self):
        # (options, items expanded, items left as written)
        cases = [
            (["--features", "db"], ["Meters", "Row"], ["Level"]),
            (["--cfg", "unix"], ["Level"], ["Meters", "Row"]),
            (["--cfg", "unix", "--features", "db,slow"], ["Meters", "Row"], ["Level"]),
            (["--cfg", 'feature="db"', "--features", "other slow"], ["Meters", "Row"], ["Level"]),
            (["--cfg", "test"], ["Row"], ["Meters", "Level"]),
        ]
        for options, expanded, kept in cases:
            r = run("gated.rs", "--no-format", *options)
            self.assertEqual((r.returncode, r.stderr), (0, ""), options)
            for name in expanded:
                self.assertRegex(r.stdout, r"(FromRow<'a, R>|Decode<'r, DB>) for %s\b" % name, options)
            for name in kept:
                self.assertNotRegex(r.stdout, r"for %s\b" % name, options)
        # A holding cfg_attr stands for its attributes, in the printout and in the derive's input:
        # `kelp(transparent)` makes Meters a wrapper, the field's rename reaches FromRow.
        r = run("gated.rs", "--no-format", "--features", "db")
        self.assertIn("#[derive(Debug)]\n#[kelp(transparent)]\npub struct Meters(f64);\n#[automatically_derived]", r.stdout)
        self.assertIn("::kelp::Type<DB> for Meters where f64: ::kelp::Type<DB>", r.stdout)
        self.assertIn("#[derive(Clone)]\npub struct Row {", r.stdout)
        self.assertIn('try_get("row_id")', r.stdout)
        self.assertIn('#[cfg_attr(all(unix, not(feature = "slow")), derive(kelp::Decode))]', r.stdout)

    # --cfg values as rustc reads them: (value, what it sets, or None when refused).
    CFG_VALUES = [
        ("db", "db"), (" r#db ", "db"), ("_1", "_1"), ("é", "é"),
        ('feature="db"', 'feature="db"'), ('feature = r#"d"b"#', 'feature="d"b"'),
        ('feature="d\\x62"', 'feature="db"'), ('feature=/* c */"db" // c', 'feature="db"'),
        ("", None), ("1", None), ("_", None), ("fn", None), ("a b", None), ("a::b", None), ("a(b)", None),
        ('x="unquoted', None), ('a="x"y"', None), ('="v"', None), ("a=", None), ("a=1", None), ('a=b"x"', None),
        ("a='x'", None), ('a="x"s', None), ('a="\\q"', None), ("a/*", None), ('a=="x"', None),
    ]

    def test_cfg_values_follow_rustc(self):
        for value, sets in self.CFG_VALUES:
            r = run("gated.rs", "--no-format", "--cfg", value, "--features", "other")
            if sets is None:
                self.assertEqual(r.returncode, 3, value)
                self.assertIn("`--cfg` takes NAME or NAME=\"VALUE\"", r.stderr, value)
                self.assertIn("not `%s`" % value, r.stderr)
            else:
                self.assertEqual(r.returncode, 0, (value, r.stderr))
                self.assertNotIn("left alone", r.stderr, value)
                expanded = "for Meters" in r.stdout  # behind feature = "db"
                self.assertEqual(expanded, sets == 'feature="db"', value)
        r = run("gated.rs", "--cfg", 'a="x"y"')
        self.assertIn(": unterminated double quote string", r.stderr)
        rustc = shutil.which("rustc")
        if rustc is None:
            return
        for value, sets in self.CFG_VALUES:
            r = subprocess.run([rustc, "--edition", "2021", "--cfg", value, "--print", "cfg"], capture_output=True,
                               text=True, timeout=60)
            self.assertEqual(r.returncode == 0, sets is not None, (value, r.stderr))
            if sets is not None:
                self.assertIn(sets, r.stdout.splitlines(), value)

    def test_cfg_goes_with_a_whole_file(self):
        r = run("Type", "--features", "db")
        self.assertEqual(r.returncode, 3)
        self.assertIn("go with a whole file", r.stderr)


class LargeAndHostile(unittest.TestCase):
    def test_many_errors_are_reported_in_one_pass(self):
        """100,000 reports, on separate lines and on one line, end well within the run's bound
        (positions found from the file's start for each report took minutes)."""
        n = 100_000
        lines = "".join("#[derive(kelp::FromRow)]\nenum E%d { A }\n" % i for i in range(n))
        r = run("-", "--no-format", stdin=lines)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.count("error: enums are not supported\n"), n)
        last = "  --> <stdin>:%d:1-%d:%d\n   | #[derive(kelp::FromRow)]\n   | enum E%d { A }\n" % (
            2 * n - 1, 2 * n, 13 + len(str(n - 1)), n - 1)
        self.assertTrue(r.stderr.endswith(last), r.stderr[-300:])
        # All on one line, each after a two-byte character: the column counts characters.
        one_line = "".join("/*é*/ #[derive(kelp::FromRow)] enum E { A }" for _ in range(n))
        r = run("-", "--no-format", stdin=one_line)
        self.assertEqual(r.returncode, 1)
        last = 1 + 43 * (n - 1) + 6
        self.assertTrue(r.stderr.endswith("  --> <stdin>:1:%d-1:%d\n" % (last, last + 37) +
                                          "   | #[derive(kelp::FromRow)] enum E { A }\n"), r.stderr[-300:])
        gated = "".join('#[cfg_attr(feature = "db", derive(kelp::Decode))]\nstruct G%d(i64);\n' % i for i in range(n))
        r = run("-", "--no-format", stdin=gated)
        self.assertEqual(r.returncode, 0)
        self.assertIn("left alone: kelp::Decode on `G%d` (<stdin>:%d:1)" % (n - 1, 2 * n - 1), r.stderr)

    def test_input_of_unknown_size_is_bounded(self):
        r = run("/dev/zero")
        self.assertEqual((r.returncode, r.stdout), (3, ""))
        self.assertIn("kelp-expand: cannot read /dev/zero: File too large (os error 27)\n", r.stderr)
        with open("/dev/zero", "rb") as zeros:
            r = subprocess.run([TOOL, "Type"], stdin=zeros, capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 3)
        self.assertIn(b"cannot read standard input: File too large", r.stderr)

    def test_messages_are_printed_whole(self):
        """A NUL byte in a path the message quotes does not cut off the reason after it."""
        r = run("-", "--no-format", stdin='static M: kelp::migrate::Migrator = kelp::migrate!("./mig\\0x");\n')
        self.assertEqual(r.returncode, 1)
        self.assertIn("/mig\0x: file name contained an unexpected NUL byte\n  --> <stdin>:1:37-1:63", r.stderr)


class NestedInTest(unittest.TestCase):
    def test_derives_inside_a_test_function_are_expanded_in_its_output(self):
        r = run("nested.rs", "--no-format")
        self.assertEqual(r.returncode, 1)
        out = r.stdout
        self.assertNotIn("#[kelp::test", out)
        at = [out.find(m) for m in ["async fn reads_rows", "#[derive(Debug)] struct Row {", "FromRow<'a, R> for Row",
                                     "#[derive(kelp::FromRow)] enum Wrong", "TestArgs::new"]]
        self.assertNotIn(-1, at, out)
        self.assertEqual(at, sorted(at))
        # An error inside points at the item in the file, once.
        self.assertEqual(r.stderr, "error: enums are not supported\n  --> nested.rs:9:5-12:6\n"
                         "   | #[derive(kelp::FromRow)]\n   |     enum Wrong {\n   |         A,\n   |     }\n")


class PackageRoot(unittest.TestCase):
    """Without CARGO_MANIFEST_DIR the package root is the nearest directory holding Cargo.toml."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="kelp-expand-")
        self.addCleanup(self.tmp.cleanup)
        self.root = os.path.join(self.tmp.name, "pkg")
        os.makedirs(os.path.join(self.root, "migrations"))
        os.makedirs(os.path.join(self.root, "src", "deep"))
        with open(os.path.join(self.root, "Cargo.toml"), "w") as f:
            f.write('[package]\nname = "pkg"\nversion = "0.1.0"\n')
        with open(os.path.join(self.root, "migrations", "1_first.sql"), "w") as f:
            f.write("SELECT 1;\n")
        with open(os.path.join(self.root, ".env"), "w") as f:
            f.write("DATABASE_URL=mysql://from-dot-env\n")
        self.source = os.path.join(self.root, "src", "deep", "db.rs")
        with open(self.source, "w") as f:
            f.write('static MIGRATOR: kelp::migrate::Migrator = kelp::migrate!("./migrations");\n\n'
                    "#[kelp::test]\nasync fn t(db: Db) {}\n")
        self.embedded = 'include_str!("%s")' % os.path.join(self.root, "migrations", "1_first.sql")

    def unset(self, *args, cwd=None, stdin=""):
        return run(*args, "--no-format", env={"CARGO_MANIFEST_DIR": None}, cwd=cwd or self.tmp.name, stdin=stdin)

    def test_found_from_the_file_or_the_current_directory(self):
        r = self.unset(self.source)  # run from outside the package
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.count(self.embedded), 2, r.stdout)  # migrate! and the test's migrations
        r = self.unset("migrate", cwd=os.path.join(self.root, "src"), stdin='"./migrations"')
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(self.embedded, r.stdout)
        # The query settings are the package's: its .env names the database.
        r = self.unset("expand_query", cwd=os.path.join(self.root, "src", "deep"), stdin='source = "SELECT 1"')
        self.assertEqual(r.returncode, 1)
        self.assertIn('matching URL scheme "mysql"', r.stderr)

    def test_the_demo_from_its_directory(self):
        demo = os.path.join(REPO, "demo")
        r = self.unset("src/migrations.rs", cwd=demo)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("static MIGRATOR: Migrator = ::kelp::migrate::Migrator {", r.stdout)
        self.assertIn('include_str!("%s")' % os.path.join(demo, "migrations", "1_create_users.sql"), r.stdout)

    def test_the_variable_and_the_option_win(self):
        other = os.path.join(self.tmp.name, "other")
        os.makedirs(os.path.join(other, "migrations"))
        with open(os.path.join(other, "Cargo.toml"), "w") as f:
            f.write("[package]\n")
        for args, env in [((self.source,), {"CARGO_MANIFEST_DIR": other}),
                          ((self.source, "--manifest-path", os.path.join(other, "Cargo.toml")), {}),
                          ((self.source, "--manifest-path", "other/../other/Cargo.toml"),
                           {"CARGO_MANIFEST_DIR": self.root})]:
            r = run(*args, "--no-format", env=dict({"CARGO_MANIFEST_DIR": None}, **env), cwd=self.tmp.name)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertNotIn(self.embedded, r.stdout, args)
            self.assertIn("migrations: ::std::borrow::Cow::Borrowed(&[])", r.stdout, args)

    def test_manifest_path_names_an_existing_cargo_toml(self):
        os.makedirs(os.path.join(self.tmp.name, "dir", "Cargo.toml"))
        not_a_manifest = "`--manifest-path` takes the path of a Cargo.toml file, not "
        cases = [
            ("", not_a_manifest + "``"),
            (self.source, not_a_manifest + "`%s`" % self.source),  # a file, in a package
            ("pkg", not_a_manifest + "`pkg`; for the package in that directory pass " +
             os.path.join(self.root, "Cargo.toml")),
            ("pkg/Cargo.toml/", not_a_manifest + "`pkg/Cargo.toml/`"),
            ("missing/Cargo.toml", "`--manifest-path`: %s does not exist" % os.path.join(self.tmp.name, "missing",
                                                                                        "Cargo.toml")),
            ("dir/Cargo.toml", "`--manifest-path`: %s is not a file" % os.path.join(self.tmp.name, "dir", "Cargo.toml")),
        ]
        for value, message in cases:
            r = self.unset(self.source, "--manifest-path", value)
            self.assertEqual((r.returncode, r.stdout), (3, ""), value)
            self.assertIn("kelp-expand: " + message + "\n", r.stderr, value)

    def test_outside_a_package_it_says_what_to_set(self):
        outside = os.path.join(self.tmp.name, "loose.rs")
        with open(outside, "w") as f:
            f.write('static M: kelp::migrate::Migrator = kelp::migrate!("./migrations");\n'
                    "#[derive(kelp::Decode)]\nstruct Id(i64);\n")
        if os.path.exists("/tmp/Cargo.toml") or os.path.exists("/Cargo.toml"):
            self.skipTest("a Cargo.toml stands above the temporary directory")
        r = self.unset(outside)
        self.assertEqual(r.returncode, 1)
        self.assertIn("error: no Cargo.toml in %s or any directory above it" % self.tmp.name, r.stderr)
        self.assertIn("set CARGO_MANIFEST_DIR", r.stderr)
        self.assertIn("--manifest-path", r.stderr)
        self.assertNotIn("please use Cargo", r.stderr)
        self.assertIn("Decode<'r, DB> for Id", r.stdout)  # what needs no package is expanded
        r = self.unset("expand_query", stdin='source = "SELECT 1"')
        self.assertEqual(r.returncode, 2)
        self.assertIn("panic: no Cargo.toml in", r.stderr)


class Install(unittest.TestCase):
    """`cmake --install` into a temporary prefix: kelp-expand and cargo-kelp-expand on PATH."""

    @classmethod
    def setUpClass(cls):
        if BUILD_DIR is None:
            raise unittest.SkipTest("no build directory given")
        cls.prefix = tempfile.TemporaryDirectory(prefix="kelp-install-")
        r = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix.name], capture_output=True,
                           text=True, timeout=120)
        if r.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + r.stdout + r.stderr)
        cls.bin = os.path.join(cls.prefix.name, "bin")

    @classmethod
    def tearDownClass(cls):
        cls.prefix.cleanup()

    def test_both_names_are_installed(self):
        for name in ("kelp-expand", "cargo-kelp-expand"):
            r = run("Decode", "--no-format", tool=os.path.join(self.bin, name), stdin="struct Id(i64);")
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("Decode<'r, DB> for Id", r.stdout)

    @unittest.skipUnless(shutil.which("cargo"), "cargo is not on PATH")
    def test_cargo_runs_it_as_a_subcommand(self):
        path = self.bin + os.pathsep + os.environ.get("PATH", "")
        env = dict(os.environ, PATH=path)
        r = subprocess.run(["cargo", "kelp-expand", "--help"], capture_output=True, text=True, env=env, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("cargo kelp-expand", r.stdout)
        self.assertIn("Exit status", r.stdout)
        # Run from inside a package without CARGO_MANIFEST_DIR, as users do.
        env.pop("CARGO_MANIFEST_DIR", None)
        r = subprocess.run(["cargo", "kelp-expand", "src/deep/../../migrations.rs", "--no-format"],
                           capture_output=True, text=True, env=env, timeout=60, cwd=FIXTURES)
        self.assertEqual(r.returncode, 3)
        self.assertIn("cannot read src/deep/../../migrations.rs", r.stderr)  # the subcommand name is not an argument
        r = subprocess.run(["cargo", "kelp-expand", "Decode", "--no-format"], input="struct Id(i64);",
                           capture_output=True, text=True, env=env, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Decode<'r, DB> for Id", r.stdout)


class TestsOff(unittest.TestCase):
    def test_configuring_without_tests_looks_for_neither_library(self):
        """With KELP_TESTS=OFF, CMake never looks for GoogleTest or Google Benchmark: find modules
        that fail would end the configuration."""
        if shutil.which("cmake") is None:
            self.skipTest("cmake is not on PATH")
        with tempfile.TemporaryDirectory(prefix="kelp-notests-") as tmp:
            traps = os.path.join(tmp, "traps")
            os.mkdir(traps)
            for name in ("GTest", "benchmark"):
                with open(os.path.join(traps, "Find%s.cmake" % name), "w") as f:
                    f.write('message(FATAL_ERROR "looked for %s")\n' % name)
            source = REPO
            argv = ["cmake", "-S", source, "-B", os.path.join(tmp, "build"), "-DCMAKE_MODULE_PATH=" + traps]
            r = subprocess.run(argv + ["-DKELP_TESTS=OFF"], capture_output=True, text=True, timeout=300)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            r = subprocess.run(argv + ["-DKELP_TESTS=ON"], capture_output=True, text=True, timeout=300)
            self.assertNotEqual(r.returncode, 0)  # the traps work
            self.assertIn("looked for GTest", r.stdout + r.stderr)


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
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    unittest.main()
