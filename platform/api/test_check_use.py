#!/usr/bin/env python3
"""check_use.py on a small tree: a platform library `fake` with listed and unlisted names and a
test control, a program that uses them from a source file and from its own header, and a test of
the program that uses what it likes."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_use.py")

FILES = {
    "platform/fake/include/fake/Api.h": """#pragma once
namespace fake {
struct Value {
    Value();
    Value(const Value&);
    Value& operator=(const Value&);
    int x = 0;
};
class Api {
public:
    Api();
    void listed();
    void unlisted();
    void overloaded(int);
    void overloaded(double);
    static constexpr int kConstant = 1;
};
Value make();
}
""",
    "platform/fake/include/fake/testing/Control.h": """#pragma once
namespace fake::testing { void control(); }
""",
    "prog/src/Inline.h": """#pragma once
#include <fake/Api.h>
inline void helper(fake::Api& api) { api.unlisted(); }
""",
    "prog/src/main.cpp": """#include "Inline.h"
#include <fake/testing/Control.h>
int main() {
    fake::Api api;
    api.listed();
    api.overloaded(1);
    api.overloaded(1.5);
    fake::Value v = fake::make();
    fake::Value w = v;
    w = v;
    fake::Value u;
    fake::testing::control();
    helper(api);
    return api.kConstant + w.x + u.x;
}
""",
    "prog/tests/ProgTest.cpp": """#include <fake/Api.h>
#include <fake/testing/Control.h>
void probe(fake::Api& api) { api.unlisted(); fake::testing::control(); }
""",
}

LISTED = """# what the fake library may offer
fake::Api
fake::Api::Api
fake::Api::listed
fake::Api::overloaded(int)
fake::Value
fake::testing::control
"""


class CheckUse(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.source = os.path.join(self.tmp.name, "src")
        self.build = os.path.join(self.tmp.name, "build")
        os.makedirs(self.build)
        for rel, text in FILES.items():
            path = os.path.join(self.source, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        include = os.path.join(self.source, "platform/fake/include")
        commands = [{"directory": self.build, "file": os.path.join(self.source, rel),
                     "command": "c++ -std=c++17 -I%s -o x.o -c %s" % (include, os.path.join(self.source, rel))}
                    for rel in ("prog/src/main.cpp", "prog/tests/ProgTest.cpp")]
        with open(os.path.join(self.build, "compile_commands.json"), "w") as f:
            json.dump(commands, f)

    def tearDown(self):
        self.tmp.cleanup()

    def run_check(self, listed):
        path = os.path.join(self.tmp.name, "listed.txt")
        with open(path, "w") as f:
            f.write(listed)
        return subprocess.run([sys.executable, SCRIPT, "--build", self.build, "--source", self.source,
                               "--list", path, "--jobs", "1"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)

    def test_reports_each_unlisted_name_of_program_code_with_its_place(self):
        result = self.run_check(LISTED)
        self.assertEqual(result.returncode, 1, result.stdout)
        lines = [l for l in result.stdout.splitlines() if "is not listed" in l]
        main = FILES["prog/src/main.cpp"].splitlines()

        def at(text):
            return "prog/src/main.cpp:%d:" % (next(i for i, l in enumerate(main) if text in l) + 1)

        expected = [
            "prog/src/Inline.h:3: fake::Api::unlisted() (cxx method)",
            at("overloaded(1.5)") + " fake::Api::overloaded(double) (cxx method)",
            at("fake::make()") + " fake::make() (function decl)",
            at("fake::Value u;") + " fake::Value::Value() (constructor)",
            at("control()") + " fake::testing::control (a test control)",
            at("kConstant") + " fake::Api::kConstant (var decl)",
            at("w.x") + " fake::Value::x (field decl)",
        ]
        self.assertEqual(len(lines), len(expected), result.stdout)
        for want in expected:
            self.assertTrue(any(l.startswith(want) for l in lines), "%s\nnot in\n%s" % (want, result.stdout))
        # The test of the program may use anything; listed names, the listed overload and the
        # copies of a listed type pass.
        self.assertNotIn("ProgTest", result.stdout)
        self.assertNotIn("listed()", result.stdout.replace("unlisted()", ""))
        self.assertNotIn("overloaded(int)", result.stdout)
        self.assertNotIn("fake::Value (", result.stdout)
        self.assertNotIn("fake::Value::Value(const", result.stdout)
        self.assertNotIn("operator=", result.stdout)

    def test_passes_when_everything_used_is_listed(self):
        result = self.run_check(LISTED + "fake::Api::unlisted\nfake::Api::overloaded\nfake::make\nfake::Api::kConstant\nfake::Value::Value()\n"
                                "fake::Value::x\n")
        # A test control stays refused, listed or not.
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("fake::testing::control (a test control)", result.stdout)
        self.assertEqual(result.stdout.count("is not listed"), 1, result.stdout)

    def test_code_that_does_not_compile_is_an_error_not_a_pass(self):
        with open(os.path.join(self.source, "prog/src/main.cpp"), "a") as f:
            f.write("int broken( {\n")
        result = self.run_check(LISTED)
        self.assertEqual(result.returncode, 2, result.stdout)
        self.assertIn("could not read the program code", result.stdout)


if __name__ == "__main__":
    unittest.main()
