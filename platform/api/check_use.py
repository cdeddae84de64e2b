#!/usr/bin/env python3
"""Checks that the programs use only the names of the platform libraries listed in
platform/api/listed.txt.

The station links the maker's libraries, not the stand-ins of platform/. A program that calls
something only the stand-in offers builds and passes its tests here and fails to build on the
station. This check reads every translation unit of program code in the build's
compile_commands.json with libclang and reports each reference, from a file of program code, to a
declaration in a public header of a platform library (platform/<library>/include/...) whose name
the list does not hold.

Program code: the files of the tree outside platform/, lvgl/, tools/ and bench/, and outside every
folder named tests, fuzz or bench. Test code may use everything, the test controls included.

A list line is a qualified name (`vrxapi::VrxAccessor::getDeviceByName`: every overload) or a
qualified name with its parameter types as libclang spells them
(`qvn::ipc::mq::Client::Client(const std::string &)`: that overload only); '#' starts a comment.
Declarations in a folder named testing/ are never allowed. The implicit copy, move and destruction
of a listed type are allowed with the type.
"""

import argparse
import json
import multiprocessing
import os
import re
import shlex
import sys

try:
    import clang.cindex as ci
except ImportError:  # the bindings of the system's python, when another interpreter runs this
    sys.path.append("/usr/lib/python3/dist-packages")
    import clang.cindex as ci

SKIPPED_TOP = {"platform", "lvgl", "tools", "bench", "build"}
SKIPPED_ANY = {"tests", "fuzz", "bench"}
PLATFORM_HEADER = re.compile(r"^platform/[^/]+/include/")

REFERENCES = {
    ci.CursorKind.TYPE_REF,
    ci.CursorKind.TEMPLATE_REF,
    ci.CursorKind.DECL_REF_EXPR,
    ci.CursorKind.MEMBER_REF_EXPR,
    ci.CursorKind.MEMBER_REF,
    ci.CursorKind.CALL_EXPR,
    ci.CursorKind.OVERLOADED_DECL_REF,
    ci.CursorKind.VARIABLE_REF,
    ci.CursorKind.MACRO_INSTANTIATION,
}
CLASSES = {ci.CursorKind.CLASS_DECL, ci.CursorKind.STRUCT_DECL, ci.CursorKind.CLASS_TEMPLATE,
           ci.CursorKind.UNION_DECL}


def relative(root, path):
    rel = os.path.relpath(os.path.realpath(path), root)
    return None if rel.startswith("..") else rel


def is_program(root, path):
    rel = relative(root, path)
    if rel is None:
        return False
    parts = rel.split(os.sep)
    return parts[0] not in SKIPPED_TOP and not any(p in SKIPPED_ANY for p in parts[:-1])


def qualified(cursor):
    names = []
    while cursor is not None and cursor.kind != ci.CursorKind.TRANSLATION_UNIT:
        names.append(cursor.spelling or "(anonymous)")
        cursor = cursor.semantic_parent
    return "::".join(reversed(names))


def signature(cursor):
    """The qualified name with the parameter types, for functions; None for other names."""
    if cursor.kind not in (ci.CursorKind.FUNCTION_DECL, ci.CursorKind.CXX_METHOD, ci.CursorKind.CONSTRUCTOR,
                           ci.CursorKind.FUNCTION_TEMPLATE, ci.CursorKind.CONVERSION_FUNCTION):
        return None
    params = ", ".join(a.type.spelling for a in cursor.get_arguments())
    return "%s(%s)" % (qualified(cursor), params)


def special_member_of(cursor):
    """The class whose copy, move or destruction `cursor` is; None otherwise."""
    parent = cursor.semantic_parent
    if parent is None or parent.kind not in CLASSES:
        return None
    if cursor.kind == ci.CursorKind.CONSTRUCTOR:
        special = cursor.is_copy_constructor() or cursor.is_move_constructor()
    elif cursor.kind == ci.CursorKind.CXX_METHOD and cursor.spelling == "operator=":
        # Copy or move assignment: the one parameter is a reference to the class itself.
        params = list(cursor.get_arguments())
        own = parent.type.get_canonical().spelling
        special = len(params) == 1 and params[0].type.get_pointee().get_canonical().spelling.replace(
            "const ", "") == own
    else:
        special = cursor.kind == ci.CursorKind.DESTRUCTOR
    return parent if special else None


def compile_args(entry):
    args = entry.get("arguments") or shlex.split(entry["command"])
    out = []
    skip = False
    source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    for a in args[1:]:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD") or a.startswith(("-W", "-fsanitize")):
            continue
        if os.path.realpath(os.path.join(entry["directory"], a)) == source:
            continue
        out.append(a)
    return source, out


def uses_of(job):
    """(errors, uses) of one translation unit; a use is (file, line, kind, name, signature, allowed-with)."""
    root, entry = job
    source, args = compile_args(entry)
    cwd = os.getcwd()
    os.chdir(entry["directory"])
    try:
        tu = ci.Index.create().parse(source, args=args,
                                     options=ci.TranslationUnit.PARSE_DETAILED_PROCESSING_RECORD)
    finally:
        os.chdir(cwd)
    errors = ["%s: %s" % (relative(root, source), d) for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error]
    uses = set()
    program_files = {}

    def in_program(f):
        if f is None:
            return False
        name = f.name
        if name not in program_files:
            program_files[name] = is_program(root, name)
        return program_files[name]

    def visit(cursor):
        for child in cursor.get_children():
            if not in_program(child.location.file):
                continue
            if child.kind in REFERENCES:
                target = child.referenced
                if target is not None and target.location.file is not None:
                    rel = relative(root, target.location.file.name)
                    if rel is not None and PLATFORM_HEADER.match(rel):
                        where = "%s:%d" % (relative(root, child.location.file.name), child.location.line)
                        if child.kind == ci.CursorKind.MACRO_INSTANTIATION:
                            name, sig, owner = "macro " + target.spelling, None, None
                        else:
                            name, sig = qualified(target), signature(target)
                            owner = special_member_of(target)
                            owner = qualified(owner) if owner is not None else None
                        testing = "/testing/" in rel
                        uses.add((where, target.kind.name, name, sig, owner, testing))
            visit(child)

    visit(tu.cursor)
    return errors, sorted(uses)


def read_list(path):
    names = set()
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                names.add(line)
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True, help="build tree with compile_commands.json")
    parser.add_argument("--source", required=True, help="source tree")
    parser.add_argument("--list", required=True, help="the reviewed list of names")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("QVN_JOBS", "2") or 2))
    opts = parser.parse_args()

    root = os.path.realpath(opts.source)
    with open(os.path.join(opts.build, "compile_commands.json")) as f:
        entries = json.load(f)
    seen = set()
    jobs = []
    for e in entries:
        path = os.path.realpath(os.path.join(e["directory"], e["file"]))
        if path in seen or not is_program(root, path):
            continue
        seen.add(path)
        jobs.append((root, e))
    if not jobs:
        print("check_use: no program code in %s/compile_commands.json" % opts.build)
        return 2
    listed = read_list(opts.list)

    with multiprocessing.Pool(max(1, opts.jobs)) as pool:
        results = pool.map(uses_of, jobs, chunksize=1)

    errors = [e for errs, _ in results for e in errs]
    if errors:
        print("check_use: libclang could not read the program code:")
        print("\n".join(errors[:20]))
        return 2
    unlisted = {}
    for _, uses in results:
        for where, kind, name, sig, owner, testing in uses:
            if testing:
                unlisted.setdefault((name, "a test control"), set()).add(where)
            elif name in listed or (sig is not None and sig in listed) or (owner is not None and owner in listed):
                continue
            else:
                unlisted.setdefault((sig or name, kind.lower().replace("_", " ")), set()).add(where)
    for (name, kind), places in sorted(unlisted.items()):
        print("%s: %s (%s) is not listed in %s" % (min(places), name, kind, os.path.relpath(opts.list, root)))
        for p in sorted(places - {min(places)}):
            print("    also %s" % p)
    print("check_use: %d translation units, %d unlisted names" % (len(jobs), len(unlisted)))
    return 1 if unlisted else 0


if __name__ == "__main__":
    sys.exit(main())
