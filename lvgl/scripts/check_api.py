#!/usr/bin/env python3
"""Compares the names lvgl.h offers with the reviewed list in lvgl/api/names.txt, and their values
with LVGL 9.1's in lvgl/api/values.txt.

Names: every function (with its type), global variable, typedef, record field, enumerator and macro
that lvgl.h declares from a file of this folder is listed; the reviewed list must hold exactly these.
A name that is added, removed or changes its type fails the check until the list is updated on
purpose (--update) and the change reviewed against LVGL 9.1's API.

Values: program code compiled against the layer must mean what it means against 9.1, also where a
name alone cannot tell: every listed enumerator and object-like integer macro has 9.1's value (so
that `#if LV_USE_OS == LV_OS_NONE` or a stored event code agree), every listed record field 9.1's
type and bit-field width, and the records the programs hold by value 9.1's size on the target.
9.1's side is the table values.txt, written by --write-values from a checkout of LVGL 9.1 compiled
(by clang, for its declarations only) with the project's lv_conf.h; the check itself needs no 9.1.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Records the programs hold by value (styles, areas, points, line points, style values, the
# keypad's read data) or define as data (the fonts): a size that differs from 9.1's would change
# what their memory holds. The other records are reached only through the library's own pointers.
SIZED_TYPES = [
    "lv_area_t",
    "lv_color_t",
    "lv_font_fmt_txt_cmap_t",
    "lv_font_fmt_txt_dsc_t",
    "lv_font_fmt_txt_glyph_dsc_t",
    "lv_font_t",
    "lv_indev_data_t",
    "lv_point_precise_t",
    "lv_point_t",
    "lv_style_t",
    "lv_style_value_t",
]

# Targets values.txt holds sizes for: clang's own (the build machine's) and the controller's.
SIZE_TARGETS = [None, "arm-linux-gnueabihf"]


def run(cmd, check=True):
    result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and result.returncode != 0:
        sys.stderr.write(result.stderr.decode("utf-8", "replace"))
        raise subprocess.CalledProcessError(result.returncode, cmd)
    return result


class Tree:
    """How clang compiles lvgl.h of one LVGL tree: the layer (its lv_conf.h beside lvgl.h) or a
    stock checkout with the configuration in a folder of its own."""

    def __init__(self, clang, root, conf_dir=None, target=None):
        self.clang = clang
        self.root = os.path.realpath(root)
        self.conf_dir = conf_dir
        self.target = target

    def args(self):
        args = ["-x", "c", "-std=c11", "-D_DEFAULT_SOURCE"]
        if self.target:
            args.append("--target=" + self.target)
        args += ["-I" + self.root, "-I" + os.path.dirname(self.root)]
        if self.conf_dir:
            args += ["-DLV_CONF_INCLUDE_SIMPLE", "-DLV_LVGL_H_INCLUDE_SIMPLE", "-I" + self.conf_dir]
        return args

    def triple(self):
        if not hasattr(self, "_triple"):
            cmd = [self.clang] + (["--target=" + self.target] if self.target else []) + ["-print-target-triple"]
            self._triple = run(cmd).stdout.decode().strip()
        return self._triple

    def inside(self, path):
        if not path:
            return False
        return os.path.realpath(path).startswith(self.root + os.sep)


def declarations(tree, source):
    """The declarations of `source` from files of the tree as lines of names.txt; for the value
    table, every record field declared anywhere ("record.field" -> (type, bit width or None)) and
    the names of every enumerator."""
    out = run([tree.clang, "-fsyntax-only", "-Xclang", "-ast-dump=json"] + tree.args() + [source]).stdout
    tu = json.loads(out)
    names = set()
    fields = {}
    enumerators = set()
    current = {"file": None}

    def file_of(node):
        # The dump names a file only where it changes, so the last one seen is carried along.
        loc = node.get("loc", {})
        for key in ("expansionLoc", "spellingLoc"):
            if key in loc and "file" in loc[key]:
                current["file"] = loc[key]["file"]
        if "file" in loc:
            current["file"] = loc["file"]
        return current["file"]

    def walk_record(node, owner, listed):
        for child in node.get("inner", []):
            file_of(child)
            kind = child.get("kind")
            if kind == "FieldDecl" and child.get("name"):
                qual = child["type"]["qualType"]
                key = "%s.%s" % (owner, child["name"])
                if listed:
                    names.add("field %s %s" % (key, qual))
                width = constant_of(child) if child.get("isBitfield") else None
                fields[key] = (qual, width)
            elif kind == "RecordDecl":
                walk_record(child, owner + "." + (child.get("name") or "<anon>"), listed)

    for node in tu.get("inner", []):
        path = file_of(node)
        kind = node.get("kind")
        name = node.get("name")
        if kind == "EnumDecl":
            enumerators.update(c["name"] for c in node.get("inner", []) if c.get("kind") == "EnumConstantDecl")
        if node.get("isImplicit"):
            continue
        listed = tree.inside(path)
        if kind == "RecordDecl" and name and node.get("completeDefinition"):
            if listed:
                names.add("%s %s" % (node.get("tagUsed", "struct"), name))
            walk_record(node, name, listed)
        if not listed:
            continue
        if kind == "FunctionDecl":
            names.add("function %s %s" % (name, node["type"]["qualType"]))
        elif kind == "VarDecl":
            names.add("variable %s %s" % (name, node["type"]["qualType"]))
        elif kind == "TypedefDecl":
            names.add("typedef %s %s" % (name, node["type"]["qualType"]))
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
        if node.get("kind") == "RecordDecl" and not node.get("name") and node.get("completeDefinition"):
            pending = node
        elif node.get("kind") == "TypedefDecl" and pending is not None:
            walk_record(pending, node["name"], tree.inside(path))
            pending = None
        else:
            pending = None
    return names, fields, enumerators


def constant_of(node):
    """The value clang computed for the first constant expression under `node`."""
    stack = [node]
    while stack:
        n = stack.pop(0)
        if n.get("kind") == "ConstantExpr" and "value" in n:
            return n["value"]
        stack = n.get("inner", []) + stack
    return None


MARKER = re.compile(r'^# \d+ "([^"]+)"')
DEFINE = re.compile(r"^#define ([A-Za-z_][A-Za-z0-9_]*)(\(([^)]*)\))?")


def macros(tree, source):
    """The macros lvgl.h defines from files of the tree as lines of names.txt; and the names of
    every object-like macro defined anywhere."""
    out = run([tree.clang, "-E", "-dD"] + tree.args() + [source]).stdout.decode("utf-8", "replace")
    names = set()
    object_like = set()
    current = None
    for line in out.splitlines():
        m = MARKER.match(line)
        if m:
            current = m.group(1)
            continue
        m = DEFINE.match(line)
        if not m:
            continue
        name = m.group(1)
        if m.group(2) is None:
            object_like.add(name)
        if tree.inside(current):
            # Include guards and the configuration's own switch are not part of the API.
            if name.endswith("_H") or name == "LV_CONF_H":
                continue
            if m.group(2) is not None:
                params = ",".join(p.strip() for p in m.group(3).split(","))
                names.add("macro %s(%s)" % (name, params))
            else:
                names.add("macro %s" % name)
    return names, object_like


def integer_values(tree, exprs):
    """expr -> the value clang gives it as an integer constant expression after lvgl.h, or None
    where it is none (text, pointer, statement, empty)."""
    exprs = list(exprs)
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "probe.c")
        # One declaration per probe, each on line 1 of a name of its own: a probe that does not
        # compile is told by its error and spoils no other, and __LINE__ is the same in every tree.
        with open(source, "w") as f:
            f.write('#include "lvgl.h"\n')
            for i, expr in enumerate(exprs):
                f.write('#line 1 "probe-%d"\nenum { qvn_probe_%d = (%s) };\n' % (i, i, expr))
        result = run([tree.clang, "-fsyntax-only", "-fno-caret-diagnostics", "-ferror-limit=0",
                      "-Xclang", "-ast-dump=json", "-Xclang", "-ast-dump-filter=qvn_probe_"]
                     + tree.args() + [source], check=False)
    errors = result.stderr.decode("utf-8", "replace")
    failed = {int(m.group(1)) for m in re.finditer(r"^probe-(\d+):\d+:\d+: error", errors, re.M)}
    if result.returncode != 0 and not failed:
        sys.stderr.write(errors)
        raise RuntimeError("lvgl.h does not compile")
    values = {expr: None for expr in exprs}
    out = result.stdout.decode("utf-8", "replace")
    decoder = json.JSONDecoder()
    pos = 0
    while True:
        start = out.find("{", pos)
        if start < 0:
            break
        node, pos = decoder.raw_decode(out, start)
        m = re.match(r"qvn_probe_(\d+)$", node.get("name", ""))
        if node.get("kind") == "EnumConstantDecl" and m and int(m.group(1)) not in failed:
            values[exprs[int(m.group(1))]] = constant_of(node)
    return values


def offered_names(tree):
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "api.c")
        with open(source, "w") as f:
            f.write('#include "lvgl.h"\n')
        names, fields, enumerators = declarations(tree, source)
        macro_names, object_like = macros(tree, source)
    return names | macro_names, fields, enumerators, object_like


def value_table(tree, listed, sized_trees, offered=None):
    """The values of the names in `listed` (lines of names.txt) as `tree` declares them, keyed as
    in values.txt: "NAME" -> "enumerator|macro VALUE", "record.field" -> "field TYPE[ : WIDTH]",
    "sizeof(TYPE) TRIPLE" -> "SIZE" (as each tree of `sized_trees` compiles for its target)."""
    _, fields, enumerators, object_like = offered or offered_names(tree)
    wanted = []
    for line in listed:
        kind, _, rest = line.partition(" ")
        if kind in ("enumerator", "macro") and "(" not in rest:
            wanted.append(rest)
        elif kind == "field":
            wanted.append(rest.split(" ", 1)[0])
    scalars = [n for n in wanted if "." not in n]
    values = integer_values(tree, [n for n in scalars if n in enumerators or n in object_like])
    table = {}
    for name in scalars:
        if name in enumerators:
            table[name] = "enumerator %s" % values[name]
        elif name in object_like:
            table[name] = "macro %s" % (values[name] if values[name] is not None else "(not an integer)")
        else:
            table[name] = "absent"
    for key in (n for n in wanted if "." in n):
        if key in fields:
            qual, width = fields[key]
            table[key] = "field %s" % qual + (" : %s" % width if width is not None else "")
        else:
            table[key] = "absent"
    for sized in sized_trees:
        sizes = integer_values(sized, ["sizeof(%s)" % t for t in SIZED_TYPES])
        for t in SIZED_TYPES:
            table["sizeof(%s) %s" % (t, sized.triple())] = sizes["sizeof(%s)" % t] or "absent"
    return table


def read_list(path):
    with open(path) as f:
        return {line.strip() for line in f if line.strip() and not line.startswith("#")}


def read_table(path):
    table = {}
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                key, _, value = line.partition(" = ")
                table[key] = value
    return table


def write_values(args):
    """Writes values.txt from an LVGL 9.1 checkout (read, never built) and the project's lv_conf.h."""
    listed = read_list(args.list)
    with tempfile.TemporaryDirectory() as conf_dir:
        shutil.copy(args.conf, os.path.join(conf_dir, "lv_conf.h"))
        trees = [Tree(args.clang, args.write_values, conf_dir, target) for target in SIZE_TARGETS]
        table = value_table(trees[0], listed, trees)
    with open(args.values) as f:
        header = [line for line in f.read().splitlines() if line.startswith("#")]
    with open(args.values, "w") as f:
        f.write("\n".join(header + ["%s = %s" % (k, table[k]) for k in sorted(table)]) + "\n")
    print("%d values written to %s" % (len(table), args.values))
    return 0


def check_values(args, tree, listed, offered):
    reference = read_table(args.values)
    sized = Tree(args.clang, tree.root, None, args.target)
    triple = sized.triple()
    if not any(key.startswith("sizeof(") and key.endswith(" " + triple) for key in reference):
        print("values.txt holds no sizes for %s: sizes not compared" % triple)
        sized = None
    ours = value_table(tree, listed, [sized] if sized else [], offered)
    differences = 0
    for key in sorted(ours):
        theirs = reference.get(key)
        if theirs is None:
            print("no LVGL 9.1 value in values.txt for %s (%s here): regenerate the table" % (key, ours[key]))
            differences += 1
        elif theirs != ours[key]:
            print("%s: %s here, %s in LVGL 9.1" % (key, ours[key], theirs))
            differences += 1
    for key in sorted(set(reference) - set(ours)):
        if key.startswith("sizeof(") and not key.endswith(" " + triple):
            continue
        print("values.txt holds %s, which lvgl.h no longer declares: regenerate the table" % key)
        differences += 1
    if differences:
        print("%d of %d values differ%s from LVGL 9.1's" % (differences, len(ours), "s" if differences == 1 else ""))
    else:
        print("%d values, all as in LVGL 9.1" % len(ours))
    return differences


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--clang", required=True)
    parser.add_argument("--lvgl-dir", required=True)
    parser.add_argument("--list", required=True)
    parser.add_argument("--values", help="LVGL 9.1's values (api/values.txt): compare the values too")
    parser.add_argument("--target", help="target triple whose record sizes are compared (default: clang's)")
    parser.add_argument("--update", action="store_true", help="rewrite the list from lvgl.h")
    parser.add_argument("--write-values", metavar="LVGL_9_1_DIR",
                        help="rewrite --values from this LVGL 9.1 checkout, configured with --conf")
    parser.add_argument("--conf", help="the project's lv_conf.h (with --write-values)")
    args = parser.parse_args()

    if args.write_values:
        if not args.values or not args.conf:
            parser.error("--write-values needs --values and --conf")
        return write_values(args)

    # Names and values as the build machine's clang reads them; only the sizes are the target's.
    tree = Tree(args.clang, args.lvgl_dir)
    found = offered_names(tree)
    offered = found[0]

    if args.update:
        with open(args.list) as f:
            header = [line for line in f.read().splitlines() if line.startswith("#")]
        with open(args.list, "w") as f:
            f.write("\n".join(header + sorted(offered)) + "\n")
        print("%d names written to %s" % (len(offered), args.list))
        return 0

    reviewed = read_list(args.list)
    extra = sorted(offered - reviewed)
    gone = sorted(reviewed - offered)
    for line in extra:
        print("offered by lvgl.h but not in the reviewed list: " + line)
    for line in gone:
        print("in the reviewed list but no longer offered: " + line)
    failed = bool(extra or gone)
    if failed:
        print("Check each name against LVGL 9.1's API; a name 9.1 lacks (or has with another type) "
              "does not belong in lvgl/. Then run with --update and review the diff of %s." % args.list)
    else:
        print("%d names, all reviewed" % len(offered))

    if args.values:
        failed = check_values(args, tree, reviewed, found) > 0 or failed
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
