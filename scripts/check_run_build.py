#!/usr/bin/env python3
"""Checks, on the build graph of a configured build, that the run command's
build step makes everything its server start takes from the build.

scripts/run.sh builds the targets it names after --target and then runs
scripts/serve.sh, which copies files and runs programs from the build
directory ("$BRIX_BUILD_DIR/..."). The check reads both scripts, asks Ninja
for the graph of the build directory and fails when a path serve.sh takes

  - is made by no build step (a file), or holds no file a build step writes
    straight into it (a folder taken whole, as the signed module files are,
    whose custom step writes its stamp there); or
  - is not among what the targets run.sh builds depend on, so that a build of
    those targets alone, on a fresh clone, leaves it missing.

usage: check_run_build.py BUILD_DIR [--ninja NINJA] [--run RUN_SH] [--serve SERVE_SH]
"""
import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET_LIST = re.compile(r'build\.sh"?\s+--target\s+([^\n;&|]+)')
BUILD_PATH = re.compile(r'\$\{?BRIX_BUILD_DIR\}?/([A-Za-z0-9_.+/-]+)')


def run_targets(text):
    """The targets that the build step of run.sh names."""
    targets = []
    for match in TARGET_LIST.finditer(text):
        targets += [word.strip('"') for word in match.group(1).split() if not word.startswith("$")]
    return targets


def serve_paths(text):
    """The paths under the build directory that serve.sh takes, without a
    trailing slash, in the order of their first use."""
    paths = []
    for match in BUILD_PATH.finditer(text):
        path = match.group(1).rstrip("/")
        if path not in paths:
            paths.append(path)
    return paths


class BuildGraph:
    def __init__(self, ninja, build_dir):
        self.ninja = ninja
        self.build_dir = build_dir
        listing = self.call("-t", "targets", "all")
        self.rules = {}
        for line in listing.splitlines():
            path, _, rule = line.rpartition(": ")
            if path:
                self.rules[path] = rule

    def call(self, *arguments):
        result = subprocess.run([self.ninja, "-C", self.build_dir, *arguments], capture_output=True, text=True)
        if result.returncode != 0:
            sys.exit(f"check_run_build: ninja {' '.join(arguments[:2])} failed: {result.stderr or result.stdout}")
        return result.stdout

    def made_files(self, path):
        """The files of the build that stand for a path serve.sh takes: the
        path itself when a step makes it, else the files that steps other than
        phony ones write straight into it as a folder."""
        if path in self.rules and self.rules[path] != "phony":
            return [path]
        inside = []
        for output, rule in self.rules.items():
            if os.path.dirname(output) == path and rule != "phony":
                inside.append(output)
        return sorted(inside)

    def closure(self, targets):
        """Every path the targets depend on, explicit, implicit and
        order-only inputs alike, the targets themselves included."""
        seen = set(targets)
        pending = list(targets)
        while pending:
            listing = self.call("-t", "query", *pending)
            pending = []
            inputs = False
            for line in listing.splitlines():
                if not line.startswith(" "):
                    inputs = False
                elif line.startswith("  input:"):
                    inputs = True
                elif line.startswith("  outputs:"):
                    inputs = False
                elif inputs and line.startswith("    "):
                    node = line.strip()
                    for mark in ("|| ", "| "):
                        if node.startswith(mark):
                            node = node[len(mark) :]
                    if node not in seen:
                        seen.add(node)
                        pending.append(node)
        return seen


def findings(graph, targets, paths):
    if not targets:
        return ["run.sh names no target for its build step"]
    unknown = [target for target in targets if target not in graph.rules]
    if unknown:
        return [f"run.sh builds {target}, a target this build does not have" for target in unknown]
    built = graph.closure(targets)
    found = []
    for path in paths:
        files = graph.made_files(path)
        if not files:
            found.append(f"serve.sh takes {path} from the build, which no build step makes")
        for made in files:
            if made not in built:
                found.append(f"serve.sh takes {path} from the build, but {made} is not made by the "
                             f"run command's build step ({' '.join(targets)})")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir")
    parser.add_argument("--ninja", default="ninja")
    parser.add_argument("--run", default=os.path.join(HERE, "run.sh"))
    parser.add_argument("--serve", default=os.path.join(HERE, "serve.sh"))
    arguments = parser.parse_args()
    with open(arguments.run, encoding="utf-8") as handle:
        targets = run_targets(handle.read())
    with open(arguments.serve, encoding="utf-8") as handle:
        paths = serve_paths(handle.read())
    if not paths:
        sys.exit("check_run_build: serve.sh takes nothing from $BRIX_BUILD_DIR: the check reads nothing")
    graph = BuildGraph(arguments.ninja, arguments.build_dir)
    found = findings(graph, targets, paths)
    for finding in found:
        print(finding)
    if found:
        sys.exit(1)
    print(f"run command's build step ({' '.join(targets)}) makes all {len(paths)} paths serve.sh takes")


if __name__ == "__main__":
    main()
