#!/usr/bin/env python3
"""Self-checks of tools/check_layers.py (run by CTest as core_layers_self_test): the real core
passes, and a copy of it with a new folder added to the layer table is refused when that folder
includes upwards, sideways, or is missing from the table; refused standard headers are refused
for the reason bench/header_cost.txt gives, and a template outside a table is refused."""
import contextlib
import io
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402


def run(core):
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        status = check_layers.main(core)
    return status, out.getvalue()


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.core = os.path.join(self.tmp, "core")
        shutil.copytree(check_layers.CORE, self.core)

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def add_layer(self, line, above):
        """Adds `line` to the layer table just above the layer that starts with `above`."""
        readme = os.path.join(self.core, "README.md")
        text = open(readme, encoding="utf-8").read()
        at = text.index("\n" + above) + 1
        open(readme, "w", encoding="utf-8").write(text[:at] + line + "\n" + text[at:])

    def write(self, rel, text):
        path = os.path.join(self.core, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        open(path, "w", encoding="utf-8").write(text)

    def test_the_core_passes(self):
        self.assertEqual(run(self.core), (0, ""))

    def test_a_new_folder_including_down_passes(self):
        self.add_layer("newroom:                  a new folder between sys and unicode", "sys:")
        self.write("newroom/thing.h", '#include "unicode/utf8.h"\n#include "base/vec.h"\n')
        self.assertEqual(run(self.core), (0, ""))

    def test_an_upward_include_in_a_new_folder_is_refused(self):
        self.add_layer("newroom:                  a new folder just above base", "base:")
        self.write("newroom/thing.cpp", '#include "newroom/thing.h"\n#include "sys/fs.h"\n')
        status, out = run(self.core)
        self.assertEqual(status, 1)
        self.assertIn('newroom/thing.cpp: includes "sys/fs.h" from a higher layer (sys/)', out)
        self.assertNotIn("newroom/thing.h", out)

    def test_an_include_of_a_new_folder_from_below_is_refused(self):
        self.add_layer("newroom:                  a new folder just above base", "base:")
        self.write("newroom/thing.h", "\n")
        self.write("base/user.h", '#include "newroom/thing.h"\n')
        status, out = run(self.core)
        self.assertEqual(status, 1)
        self.assertIn('base/user.h: includes "newroom/thing.h" from a higher layer (newroom/)', out)

    def test_a_peer_include_is_refused(self):
        self.add_layer("newroom:                  a peer of nothing yet", "base:")
        with open(os.path.join(self.core, "README.md"), encoding="utf-8") as f:
            text = f.read()
        text = text.replace("newroom:   ", "newroom sibling:")
        open(os.path.join(self.core, "README.md"), "w", encoding="utf-8").write(text)
        self.write("newroom/a.h", '#include "sibling/b.h"\n')
        self.write("sibling/b.h", "\n")
        status, out = run(self.core)
        self.assertEqual(status, 1)
        self.assertIn('newroom/a.h: includes "sibling/b.h" from a peer of its layer (sibling/)', out)

    def test_a_new_folder_missing_from_the_table_is_refused(self):
        self.write("newroom/thing.h", '#include "base/vec.h"\n')
        status, out = run(self.core)
        self.assertEqual(status, 1)
        self.assertIn("macros/core/newroom/: folder missing from the layer table", out)

    def test_standard_headers_by_their_measured_verdict(self):
        cases = [  # header, a part of the message, or None when allowed
            ("regex", "tokens/probe.h: includes <regex>: refused for its parse cost (+"),
            ("map", "tokens/probe.h: includes <map>: the core instantiates no standard container or algorithm"),
            ("vector", " M instructions a unit, bench/header_cost.txt); the core instantiates no standard "
                       "container or algorithm; see base/vec.h"),
            ("bit", None),
            ("span", None),
        ]
        for header, message in cases:
            with self.subTest(header=header):
                self.write("tokens/probe.h", f"#include <{header}>\n")
                status, out = run(self.core)
                if message is None:
                    self.assertEqual((status, out), (0, ""))
                else:
                    self.assertEqual(status, 1)
                    self.assertIn(message, out)

    def test_a_template_outside_its_folders_table_is_refused(self):
        source = 'constexpr kelp::TemplateSource kOwn{"k", "x", ""};\n'
        self.write("derives/templates.h", open(os.path.join(self.core, "derives/templates.h")).read() + source)
        self.assertEqual(run(self.core), (0, ""))
        self.write("derives/own.cpp", source)
        status, out = run(self.core)
        self.assertEqual(status, 1)
        self.assertIn("derives/own.cpp: declares a template outside its folder's table (templates.h)", out)


if __name__ == "__main__":
    unittest.main()
