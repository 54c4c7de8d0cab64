#!/usr/bin/env python3
"""Format check: runs clang-format in dry-run mode with errors (the root
.clang-format) over the project's own C and C++ sources, the files git
tracks, and fails on any file it would change.

usage: check_format.py [--pending FILE] [--clang-format PROGRAM] [PATH...]

PATHs limit the check to those files or folders. --pending names a file of
paths accepted as not yet formatted, one a line; a listed file that is
formatted is named, to be taken off the list (it does not fail the check).
"""
import argparse
import os
import re
import subprocess
import sys

import accepted_findings

SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
FINDING = re.compile(r"^(.+?):\d+:\d+: (?:error|warning):", re.M)


def tracked_sources(root, paths):
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "--", *paths], capture_output=True, check=True,
                            text=True).stdout
    return sorted(path for path in listed.split("\0") if path.endswith(SUFFIXES))


def unformatted(root, program, files):
    found = set()
    for start in range(0, len(files), 100):
        batch = files[start:start + 100]
        result = subprocess.run([program, "--dry-run", "--Werror", *batch], cwd=root, capture_output=True, text=True)
        found |= {os.path.normpath(path) for path in FINDING.findall(result.stderr)}
        if result.returncode != 0 and not found:
            sys.exit(f"check_format: {program} failed: {result.stderr.strip()}")
    return found


def main():
    parser = argparse.ArgumentParser(description="clang-format dry run over the project's sources")
    parser.add_argument("--pending", help="paths accepted as not yet formatted, one a line")
    parser.add_argument("--clang-format", default="clang-format", dest="program")
    parser.add_argument("paths", nargs="*")
    args = parser.parse_args()
    root = subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True, check=True,
                          text=True).stdout.strip()
    files = tracked_sources(root, args.paths)
    found = unformatted(root, args.program, files)
    pending = accepted_findings.read(args.pending) & set(files)
    print(f"check_format: {len(files)} files")
    return accepted_findings.report("check_format", args.pending, found, pending,
                                    lambda path: f"{path}: not formatted (clang-format -i {path})")


if __name__ == "__main__":
    sys.exit(main())
