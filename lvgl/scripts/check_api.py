#!/usr/bin/env python3
"""Compares the names lvgl.h offers with the reviewed list in lvgl/api/names.txt.

Every function (with its type), global variable, typedef, record field, enumerator and macro that
lvgl.h declares from a file of this folder is listed; the reviewed list must hold exactly these.
A name that is added, removed or changes its type fails the check until the list is updated on
purpose (--update) and the change reviewed against LVGL 9.1's API.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile


def run(cmd):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


def compile_args(lvgl_dir):
    parent = os.path.dirname(lvgl_dir)
    return ["-x", "c", "-std=c11", "-D_DEFAULT_SOURCE", "-I" + lvgl_dir, "-I" + parent]


def inside(path, lvgl_dir):
    if not path:
        return False
    real = os.path.realpath(path)
    return real.startswith(lvgl_dir + os.sep)


def declarations(clang, lvgl_dir, source):
    out = run([clang, "-fsyntax-only", "-Xclang", "-ast-dump=json"] + compile_args(lvgl_dir) + [source])
    tu = json.loads(out)
    names = set()
    current = {"file": None}

    def file_of(node):
        # The dump names a file only where it changes, so the last one seen is carried along.
        loc = node.get("loc", {})
        for key in ("expansionLoc", "spellingLoc"):
            if key in loc and "file" in loc[key]:
                current["file"] = loc[key]["file"]
        if "file" in loc:
            current["file"] = loc["file"]
        rng = node.get("range", {}).get("begin", {})
        for key in ("expansionLoc", "spellingLoc"):
            if key in rng and "file" in rng[key]:
                pass
        return current["file"]

    def walk_record(node, owner):
        for child in node.get("inner", []):
            file_of(child)
            kind = child.get("kind")
            if kind == "FieldDecl" and child.get("name"):
                names.add("field %s.%s %s" % (owner, child["name"], child["type"]["qualType"]))
            elif kind == "RecordDecl":
                walk_record(child, owner + "." + (child.get("name") or "<anon>"))

    for node in tu.get("inner", []):
        path = file_of(node)
        if node.get("isImplicit") or not inside(path, lvgl_dir):
            continue
        kind = node.get("kind")
        name = node.get("name")
        if kind == "FunctionDecl":
            names.add("function %s %s" % (name, node["type"]["qualType"]))
        elif kind == "VarDecl":
            names.add("variable %s %s" % (name, node["type"]["qualType"]))
        elif kind == "TypedefDecl":
            names.add("typedef %s %s" % (name, node["type"]["qualType"]))
        elif kind == "RecordDecl" and name:
            if node.get("completeDefinition"):
                names.add("%s %s" % (node.get("tagUsed", "struct"), name))
                walk_record(node, name)
        elif kind == "RecordDecl":
            # An anonymous record is listed by the typedef that names it.
            pass
        elif kind == "EnumDecl":
            if name:
                names.add("enum %s" % name)
            for child in node.get("inner", []):
                file_of(child)
                if child.get("kind") == "EnumConstantDecl":
                    names.add("enumerator %s" % child["name"])
    # Anonymous records behind typedefs: list their fields under the typedef's name.
    pending = None
    for node in tu.get("inner", []):
        path = file_of(node)
        if not inside(path, lvgl_dir):
            pending = None
            continue
        if node.get("kind") == "RecordDecl" and not node.get("name") and node.get("completeDefinition"):
            pending = node
        elif node.get("kind") == "TypedefDecl" and pending is not None:
            walk_record(pending, node["name"])
            pending = None
        else:
            pending = None
    return names


MARKER = re.compile(r'^# \d+ "([^"]+)"')
DEFINE = re.compile(r"^#define ([A-Za-z_][A-Za-z0-9_]*)(\(([^)]*)\))?")


def macros(clang, lvgl_dir, source):
    out = run([clang, "-E", "-dD"] + compile_args(lvgl_dir) + [source]).decode("utf-8", "replace")
    names = set()
    current = None
    for line in out.splitlines():
        m = MARKER.match(line)
        if m:
            current = m.group(1)
            continue
        m = DEFINE.match(line)
        if m and inside(current, lvgl_dir):
            name = m.group(1)
            # Include guards and the configuration's own switch are not part of the API.
            if name.endswith("_H") or name == "LV_CONF_H":
                continue
            if m.group(2) is not None:
                params = ",".join(p.strip() for p in m.group(3).split(","))
                names.add("macro %s(%s)" % (name, params))
            else:
                names.add("macro %s" % name)
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--clang", required=True)
    parser.add_argument("--lvgl-dir", required=True)
    parser.add_argument("--list", required=True)
    parser.add_argument("--update", action="store_true", help="rewrite the list from lvgl.h")
    args = parser.parse_args()
    lvgl_dir = os.path.realpath(args.lvgl_dir)

    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "api.c")
        with open(source, "w") as f:
            f.write('#include "lvgl.h"\n')
        offered = declarations(args.clang, lvgl_dir, source) | macros(args.clang, lvgl_dir, source)

    if args.update:
        with open(args.list) as f:
            header = [line for line in f.read().splitlines() if line.startswith("#")]
        with open(args.list, "w") as f:
            f.write("\n".join(header + sorted(offered)) + "\n")
        print("%d names written to %s" % (len(offered), args.list))
        return 0

    with open(args.list) as f:
        reviewed = {line.strip() for line in f if line.strip() and not line.startswith("#")}
    extra = sorted(offered - reviewed)
    gone = sorted(reviewed - offered)
    for line in extra:
        print("offered by lvgl.h but not in the reviewed list: " + line)
    for line in gone:
        print("in the reviewed list but no longer offered: " + line)
    if extra or gone:
        print("Check each name against LVGL 9.1's API; a name 9.1 lacks (or has with another type) "
              "does not belong in lvgl/. Then run with --update and review the diff of %s." % args.list)
        return 1
    print("%d names, all reviewed" % len(offered))
    return 0


if __name__ == "__main__":
    sys.exit(main())
