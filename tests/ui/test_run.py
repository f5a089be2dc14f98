"""Checks of the compile-fail runner's own logic: annotation parsing and error matching."""

import tempfile
import unittest
from pathlib import Path

import run


def case_from(text: str) -> run.Case:
    with tempfile.TemporaryDirectory(dir=run.UI_DIR) as tmp:
        path = Path(tmp) / "case.rs"
        path.write_text(text, encoding="utf-8")
        return run.parse_case(path)


def error(line, message, text=None):
    return run.Actual(line, 1, message, text, message)


class AnnotationTest(unittest.TestCase):
    def test_lines_carets_and_same_line(self):
        case = case_from(
            "a //~ ERROR first\n"
            "b\n"
            "//~^ ERROR second @ b\n"
            "//~| ERROR third @ x @ y\n"
            "//~? ERROR anywhere\n"
        )
        self.assertEqual(case.problems, [])
        got = [(e.line, e.message, e.text) for e in case.expected]
        self.assertEqual(got, [(1, "first", None), (2, "second", "b"), (2, "third", "x @ y"), (0, "anywhere", None)])

    def test_malformed_and_conflicting_annotations_are_reported(self):
        self.assertTrue(case_from("//~| ERROR orphan\n").problems)
        self.assertTrue(case_from("x //~ NOTE nope\n").problems)
        self.assertTrue(case_from("x //~ ERROR\n").problems)
        self.assertTrue(case_from("//@ check-pass\nx //~ ERROR e\n").problems)
        self.assertTrue(case_from("//@ run-pass\n").problems)
        self.assertTrue(case_from("//@ check-pass\n").check_pass)

    def test_a_warning_annotation_checks_the_cases_warnings(self):
        case = case_from("//@ check-pass\nx //~ WARN deprecated @ x\n")
        self.assertEqual(case.problems, [])
        self.assertTrue(case.check_warnings)
        self.assertEqual([(e.kind, e.line, e.text) for e in case.expected], [("WARN", 2, "x")])
        self.assertFalse(case_from("x\n").check_warnings)
        self.assertTrue(case_from("//@ check-warnings\nx\n").check_warnings)


class MatchTest(unittest.TestCase):
    def check(self, text, actual):
        case = case_from(text)
        case.actual = actual
        return run.match_case(case)

    def test_every_error_and_annotation_must_pair(self):
        missing, extra = self.check("x //~ ERROR mismatched\n", [error(1, "mismatched types")])
        self.assertEqual((missing, extra), ([], []))
        missing, extra = self.check("x //~ ERROR mismatched\n", [])
        self.assertEqual(len(missing), 1)
        missing, extra = self.check("x\n", [error(1, "mismatched types")])
        self.assertEqual(len(extra), 1)

    def test_line_message_and_text_all_count(self):
        _, extra = self.check("x\ny //~ ERROR mismatched\n", [error(1, "mismatched types")])
        self.assertEqual(len(extra), 1)
        _, extra = self.check("x //~ ERROR other\n", [error(1, "mismatched types")])
        self.assertEqual(len(extra), 1)
        _, extra = self.check("x //~ ERROR mismatched @ y\n", [error(1, "mismatched types", "x")])
        self.assertEqual(len(extra), 1)

    def test_specific_annotations_pair_first(self):
        # The loose annotation must not take the error that only the specific one can match.
        text = "x //~ ERROR e\n//~| ERROR e @ b\n"
        missing, extra = self.check(text, [error(1, "e", "b"), error(1, "e", "a")])
        self.assertEqual((missing, extra), ([], []))

    def test_kinds_must_agree(self):
        warning = run.Actual(1, 1, "unused", None, "unused", "WARN")
        missing, extra = self.check("x //~ ERROR unused\n", [warning])
        self.assertEqual((len(missing), len(extra)), (1, 1))
        missing, extra = self.check("x //~ WARN unused\n", [warning])
        self.assertEqual((missing, extra), ([], []))

    def test_one_error_satisfies_one_annotation(self):
        missing, _ = self.check("x //~ ERROR e\n//~| ERROR e\n", [error(1, "e")])
        self.assertEqual(len(missing), 1)


if __name__ == "__main__":
    unittest.main()
