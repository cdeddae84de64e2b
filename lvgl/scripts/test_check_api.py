#!/usr/bin/env python3
"""check_api.py's value comparison on two small trees: a stand-in for LVGL 9.1 (configured from a
separate lv_conf.h, as the stock build is) and a stand-in for the layer. Each case changes one
declaration on the layer's side and names the line the check must print (None: no difference)."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_api.py")
CLANG = "clang"

CONF = """#define USE_FEATURE CHOICE_B
"""

# The stock tree's declarations; each case replaces some of them on the layer's side.
STOCK = {
    "choices": "#define CHOICE_A 0\n#define CHOICE_B 1\n",
    "events": "enum { EV_KEY = 3, EV_ROTARY, EV_FOCUSED };\n",
    "macros": "#define M_INT 5\n#define M_TEXT \"x\"\n#define M_UNSIGNED 0xFFFFFFFFu\n#define M_KIND 3\n",
    "line": "\n\n\n#define M_LINE __LINE__\n",
    "record": "typedef struct { unsigned char side : 5; unsigned char post : 1; int width; } rect_dsc_t;\n",
    "point": "typedef struct { int x; int y; int z; } lv_point_t;\n",
}

# What the layer's side changes, and the line the check prints for it. All changes go into one
# tree (one run of clang for all of them); each must be reported, and nothing else.
CASES = [
    ("an enumerator left out shifts the ones after it",
     {"events": "enum { EV_KEY = 3, EV_FOCUSED };\n"},
     "EV_FOCUSED: enumerator 4 here, enumerator 5 in LVGL 9.1"),
    ("a configuration choice the tree does not define",
     {"choices": ""},
     "USE_FEATURE: macro (not an integer) here, macro 1 in LVGL 9.1"),
    ("a full field where stock has a bit-field",
     {"record": "typedef struct { unsigned char side; unsigned char post : 1; int width; } rect_dsc_t;\n"},
     "rect_dsc_t.side: field unsigned char here, field unsigned char : 5 in LVGL 9.1"),
    ("a record the programs hold with another size",
     {"point": "typedef struct { int x; int y; } lv_point_t;\n"},
     "sizeof(lv_point_t) {triple}: 8 here, 12 in LVGL 9.1"),
    ("a macro stock lacks, an enumerator where stock has a macro, another signedness",
     {"macros": "#define M_INT 5\n#define M_TEXT \"x\"\n#define M_UNSIGNED (-1)\nenum { M_KIND = 3 };\n"
                "#define M_EXTRA 1\n"},
     "M_EXTRA: macro 1 here, absent in LVGL 9.1\n"
     "M_KIND: enumerator 3 here, macro 3 in LVGL 9.1\n"
     "M_UNSIGNED: macro -1 here, macro 4294967295 in LVGL 9.1"),
]


def write_tree(root, parts, conf):
    os.makedirs(root)
    with open(os.path.join(root, "lvgl.h"), "w") as f:
        f.write('#include "lv_conf.h"\n' + "".join(parts[k] for k in sorted(parts)))
    if conf:
        with open(os.path.join(root, "lv_conf.h"), "w") as f:
            f.write(CONF)


def check_api(*args):
    result = subprocess.run([sys.executable, SCRIPT, "--clang", CLANG] + list(args),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return result.returncode, result.stdout.decode()


class ValueCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        base = cls.tmp.name
        cls.stock = os.path.join(base, "stock")
        write_tree(cls.stock, STOCK, conf=False)
        os.makedirs(os.path.join(base, "conf"))
        cls.conf = os.path.join(base, "conf", "lv_conf.h")
        with open(cls.conf, "w") as f:
            f.write(CONF)
        cls.triple = subprocess.run([CLANG, "-print-target-triple"], stdout=subprocess.PIPE,
                                    check=True).stdout.decode().strip()
        changes = {}
        for _, change, _ in CASES:
            changes.update(change)
        # The same value of __LINE__ wherever the header defines it.
        changes["line"] = "#define M_LINE __LINE__\n"
        cls.same = cls.layer("same", {"line": changes["line"]})
        cls.changed = cls.layer("changed", changes)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    @classmethod
    def layer(cls, name, changes):
        """A layer tree, its names list and a table written from the stock tree for that list."""
        root = os.path.join(cls.tmp.name, name)
        write_tree(root, dict(STOCK, **changes), conf=True)
        names = os.path.join(root, "names.txt")
        values = os.path.join(root, "values.txt")
        open(names, "w").close()
        with open(values, "w") as f:
            f.write("# header kept\n")
        for args in (["--lvgl-dir", root, "--list", names, "--update"],
                     ["--lvgl-dir", cls.stock, "--list", names, "--values", values,
                      "--write-values", cls.stock, "--conf", cls.conf]):
            code, out = check_api(*args)
            assert code == 0, out
        return root, names, values

    def check(self, layer, *args):
        root, names, values = layer
        return check_api("--lvgl-dir", root, "--list", names, "--values", values, *args)

    def test_the_same_values_pass(self):
        code, out = self.check(self.same)
        self.assertEqual(code, 0, out)
        self.assertRegex(out, r"\n\d+ values, all as in LVGL 9.1\n")
        with open(self.same[2]) as f:
            self.assertEqual(f.readline(), "# header kept\n")

    def test_each_difference_is_named(self):
        code, out = self.check(self.changed)
        self.assertEqual(code, 1, out)
        expected = [line.format(triple=self.triple) for _, _, text in CASES for line in text.split("\n")]
        for what, _, text in CASES:
            with self.subTest(what):
                self.assertIn(text.format(triple=self.triple) + "\n", out)
        self.assertRegex(out, r"\n%d of \d+ values differ from LVGL 9.1's\n" % len(expected))

    def test_sizes_of_another_target(self):
        # The table holds the controller's sizes too; the other values are the same on it.
        code, out = self.check(self.changed, "--target", "arm-linux-gnueabihf")
        self.assertEqual(code, 1, out)
        self.assertIn("sizeof(lv_point_t) arm-unknown-linux-gnueabihf: 8 here, 12 in LVGL 9.1\n", out)
        self.assertNotIn(self.triple, out)

    def test_a_table_older_than_the_names_fails(self):
        root = os.path.join(self.tmp.name, "stale")
        shutil.copytree(self.same[0], root)
        names, values = os.path.join(root, "names.txt"), os.path.join(root, "values.txt")
        with open(os.path.join(root, "lvgl.h"), "a") as f:
            f.write("#define M_NEW 7\n")
        code, out = check_api("--lvgl-dir", root, "--list", names, "--update")
        self.assertEqual(code, 0, out)
        code, out = check_api("--lvgl-dir", root, "--list", names, "--values", values)
        self.assertEqual(code, 1, out)
        self.assertIn("no LVGL 9.1 value in values.txt for M_NEW (macro 7 here): regenerate the table\n", out)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--clang", default="clang")
    args, rest = parser.parse_known_args()
    CLANG = args.clang
    unittest.main(argv=[sys.argv[0]] + rest)
