#!/usr/bin/env python3
"""Regenerates the display's message template assets/locales/quillon.pot from the UI sources.

Message keys are extracted with xgettext from the calls of gettext() and from the N_() marks of
the key tables (N_ marks a string as a key without translating it where it is written).

  update_pot.py           write assets/locales/quillon.pot
  update_pot.py --check   exit 1 when the committed template differs from the sources
"""

import argparse
import os
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SOURCE_DIR = os.path.join("display", "src", "ui")
TEMPLATE = os.path.join(ROOT, "assets", "locales", "quillon.pot")


def sources():
    found = []
    for folder, dirs, files in os.walk(os.path.join(ROOT, SOURCE_DIR)):
        dirs[:] = [d for d in dirs if d != "tests"]  # test sources hold no product texts
        for name in files:
            if name.endswith((".cpp", ".h")):
                found.append(os.path.relpath(os.path.join(folder, name), ROOT))
    return sorted(found)


def extract(output):
    subprocess.run(
        ["xgettext", "--language=C++", "--from-code=UTF-8", "--keyword=gettext", "--keyword=N_",
         "--sort-output", "--add-location=file", "--package-name=quillon", "--omit-header",
         "--force-po", "-o", output] + sources(),
        cwd=ROOT, check=True)


def messages(path):
    """The template's message keys, without comments and locations."""
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.startswith("msgid ")]


def main():
    parser = argparse.ArgumentParser(description="Regenerates assets/locales/quillon.pot from the UI sources.")
    parser.add_argument("--check", action="store_true",
                        help="write nothing; exit 1 when the committed template differs from the sources")
    if parser.parse_args().check:
        with tempfile.TemporaryDirectory() as tmp:
            fresh = os.path.join(tmp, "quillon.pot")
            extract(fresh)
            if messages(fresh) != messages(TEMPLATE):
                print("assets/locales/quillon.pot is out of date: run tools/assets/update_pot.py",
                      file=sys.stderr)
                return 1
        return 0
    os.makedirs(os.path.dirname(TEMPLATE), exist_ok=True)
    extract(TEMPLATE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
