#!/usr/bin/env python3
"""Layer check over the real CMake targets of a configured build.

Reads the targets, their sources and include paths from CMake's file API
reply (codemodel v2) in the build directory and every target's links, with
the interface-only libraries that reply leaves out, from brix-targets.json
(written by the configure, cmake/BrixTargetGraph.cmake); follows the project's
own #include lines of every target and fails when

  - a target includes a header of a library it does not link, directly or
    transitively;
  - a header of the project belongs to no target;
  - library targets form a cycle, through their links or their includes.

A header belongs to the target that compiles the source of the same name
beside it; else to the libraries with sources in its folder (of several, the
ones the others link), to the libraries defined in that folder (interface-only
targets), or to the test
programs compiled from that folder; else to the owner of the parent folder,
up to the top folder. Headers outside the source and build trees are
third-party and not followed.

usage: check_layers.py BUILD_DIR [--known FILE]

--known names a file of findings accepted for now, one a line as printed; a
listed finding that no longer occurs is named, to be taken off the list (it
does not fail the check).
"""
import argparse
import glob
import json
import os
import re
import sys

import accepted_findings

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
LIBRARY_TYPES = {"STATIC_LIBRARY", "SHARED_LIBRARY", "MODULE_LIBRARY", "OBJECT_LIBRARY", "INTERFACE_LIBRARY"}
PROGRAM_TYPES = {"EXECUTABLE"}
# The target that carries the tree-wide settings owns no header.
SETTINGS_TARGETS = {"brix_settings"}
HEADER_SUFFIXES = (".h", ".hpp", ".hh", ".inl", ".ipp")


class Target:
    def __init__(self, data, source_root, build_root):
        self.name = data["name"]
        self.id = data["id"]
        self.type = data["type"]
        self.defined_in = os.path.normpath(data["paths"]["source"])
        self.links = set()
        self.sources = []  # (absolute path, compile group index or None)
        for source in data.get("sources", []):
            path = source["path"]
            if not os.path.isabs(path):
                path = os.path.join(source_root, path)
            self.sources.append((os.path.normpath(path), source.get("compileGroupIndex")))
        self.include_groups = []
        for group in data.get("compileGroups", []):
            self.include_groups.append([os.path.normpath(entry["path"]) for entry in group.get("includes", [])])

    @property
    def is_library(self):
        return self.type in LIBRARY_TYPES

    def includes_for(self, group):
        if group is not None and group < len(self.include_groups):
            return self.include_groups[group]
        return self.include_groups[0] if self.include_groups else []


def interface_target(line, source_root):
    data = {"name": line["name"], "id": line["name"], "type": line["type"], "paths": {"source": line["folder"] or "."},
            "sources": [{"path": path} for path in line["sources"].split(";") if path]}
    return Target(data, source_root, None)


SEPARATORS = re.compile(r"[;\s<>$,]|(?<!:):(?!:)")


def load_links(build_root, targets, source_root):
    """Adds the interface-only libraries and gives every target the names of
    the targets it links directly."""
    path = os.path.join(build_root, "brix-targets.json")
    if not os.path.exists(path):
        sys.exit(f"check_layers: no {path}: configure the build again")
    with open(path) as handle:
        lines = [json.loads(line) for line in handle if line.strip()]
    known = {target.name: target for target in targets}
    for line in lines:
        if line["name"] not in known and line["type"] == "INTERFACE_LIBRARY":
            known[line["name"]] = interface_target(line, source_root)
            targets.append(known[line["name"]])
    for line in lines:
        target = known.get(line["name"])
        if target is not None:
            target.links = {token for token in SEPARATORS.split(line["refs"])
                            if token in known and token != line["name"]}
    return targets


def load_targets(build_root):
    reply = os.path.join(build_root, ".cmake", "api", "v1", "reply")
    indexes = sorted(glob.glob(os.path.join(reply, "index-*.json")))
    if not indexes:
        sys.exit(f"check_layers: no CMake file API reply in {reply}: configure the build again "
                 "(cmake -S . -B build) so that CMake answers the codemodel query")
    with open(indexes[-1]) as handle:
        index = json.load(handle)
    codemodel = next((entry for entry in index["objects"] if entry["kind"] == "codemodel"), None)
    if codemodel is None:
        sys.exit("check_layers: the file API reply has no codemodel")
    with open(os.path.join(reply, codemodel["jsonFile"])) as handle:
        model = json.load(handle)
    source_root = os.path.normpath(model["paths"]["source"])
    targets = []
    for entry in model["configurations"][0]["targets"]:
        with open(os.path.join(reply, entry["jsonFile"])) as handle:
            data = json.load(handle)
        if data["type"] in LIBRARY_TYPES | PROGRAM_TYPES:
            targets.append(Target(data, source_root, build_root))
    return source_root, load_links(build_root, targets, source_root)


class Layers:
    def __init__(self, source_root, build_root, targets):
        self.source_root = source_root
        self.build_root = os.path.normpath(build_root)
        self.targets = targets
        self.by_name = {target.name: target for target in targets}
        # Folder (relative to the source or build root) -> targets compiling
        # sources there, and stem -> targets, per folder.
        self.compiled_in = {}
        self.stems = {}
        self.defined_in = {}
        for target in targets:
            if target.name in SETTINGS_TARGETS:
                continue
            self.defined_in.setdefault(target.defined_in, set()).add(target.name)
            for path, _ in target.sources:
                relative = self.relative(path)
                if relative is None or relative.endswith(HEADER_SUFFIXES):
                    continue
                folder, stem = os.path.split(os.path.splitext(relative)[0])
                self.compiled_in.setdefault(folder, set()).add(target.name)
                self.stems.setdefault((folder, stem), set()).add(target.name)
        self.kind = {target.name: target for target in targets}
        self.closure = {target.name: self.linked(target) for target in targets}

    def relative(self, path):
        """The path under the source or build root (a generated file counts
        as in the folder of its place in the build tree), else None."""
        for root in (self.build_root, self.source_root):
            if path == root or path.startswith(root + os.sep):
                return os.path.relpath(path, root)
        return None

    def in_sources(self, path):
        return path.startswith(self.source_root + os.sep) and not path.startswith(self.build_root + os.sep)

    def linked(self, target):
        seen = set()
        stack = list(target.links)
        while stack:
            dependency = self.by_name.get(stack.pop())
            if dependency is None or dependency.name in seen:
                continue
            seen.add(dependency.name)
            stack.extend(dependency.links)
        return seen

    def owners(self, relative):
        folder, name = os.path.split(relative)
        stem = os.path.splitext(name)[0]
        same_name = self.stems.get((folder, stem))
        if same_name:
            return same_name
        while folder:
            compiled = self.compiled_in.get(folder, set())
            libraries = {name for name in compiled if self.kind[name].is_library}
            defined = self.defined_in.get(folder, set())
            if len(libraries) == 1:
                return libraries
            if libraries:
                # Several libraries in one folder: the headers belong to the
                # ones the others build on (a module's creator object links
                # the module).
                lowest = {name for name in libraries if not (self.closure[name] & (libraries - {name}))}
                return (lowest & defined) or lowest or libraries
            if compiled:
                return compiled
            interfaces = {name for name in defined if self.kind[name].is_library}
            if interfaces:
                return interfaces
            if os.sep not in folder:
                break
            folder = os.path.dirname(folder)
        return set()

    def resolve(self, including, quoted, text, include_paths):
        candidates = [os.path.dirname(including)] if quoted else []
        for directory in candidates + include_paths:
            path = os.path.normpath(os.path.join(directory, text))
            if os.path.isfile(path):
                return path
        return None

    def check(self):
        findings = set()
        include_edges = {}
        for target in self.targets:
            if target.name in SETTINGS_TARGETS:
                continue
            visited = set()
            # Generated sources are not read: their includes are the
            # generator's, not ours.
            stack = [(path, group) for path, group in target.sources if self.in_sources(path)]
            while stack:
                path, group = stack.pop()
                if path in visited or not os.path.isfile(path):
                    continue
                visited.add(path)
                with open(path, errors="replace") as handle:
                    text = handle.read()
                for quote, name in INCLUDE.findall(text):
                    header = self.resolve(path, quote == '"', name, target.includes_for(group))
                    if header is None:
                        continue
                    relative = self.relative(header)
                    if relative is None:
                        continue
                    owners = self.owners(relative)
                    where = self.relative(path)
                    if not owners:
                        findings.add(f"{target.name}: {where} includes {relative}, which belongs to no target")
                    elif target.name in owners:
                        if self.in_sources(header):
                            stack.append((header, group))
                    elif not owners & self.closure[target.name]:
                        findings.add(f"{target.name}: {where} includes {relative} of "
                                     f"{' or '.join(sorted(owners))}, which it does not link")
                    if target.is_library:
                        for owner in owners:
                            if owner != target.name and self.kind[owner].is_library:
                                include_edges.setdefault(target.name, set()).add(owner)
        for group, cycle in self.cycles(include_edges):
            findings.add("cycle between library targets: " + " -> ".join(cycle + [cycle[0]]) +
                         (f" (group: {', '.join(sorted(group))})" if len(group) > len(cycle) else ""))
        return findings

    def cycles(self, include_edges):
        """Strongly connected groups of libraries over links and includes,
        each given as one cycle through it."""
        edges = {}
        for target in self.targets:
            if not target.is_library:
                continue
            out = edges.setdefault(target.name, set())
            for dependency in target.links:
                linked = self.by_name.get(dependency)
                if linked is not None and linked.is_library:
                    out.add(linked.name)
            out |= include_edges.get(target.name, set())
        index, low, on_stack, stack, groups = {}, {}, set(), [], []
        counter = [0]

        def visit(node):
            index[node] = low[node] = counter[0]
            counter[0] += 1
            stack.append(node)
            on_stack.add(node)
            for successor in sorted(edges.get(node, ())):
                if successor not in index:
                    visit(successor)
                    low[node] = min(low[node], low[successor])
                elif successor in on_stack:
                    low[node] = min(low[node], index[successor])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    groups.append(set(group))

        sys.setrecursionlimit(10000)
        for node in sorted(edges):
            if node not in index:
                visit(node)
        return [(group, self.path_through(group, edges)) for group in groups]

    @staticmethod
    def path_through(group, edges):
        """A cycle inside one strongly connected group, from its first name."""
        start = min(group)
        parents = {start: None}
        queue = [start]
        while queue:
            node = queue.pop(0)
            for successor in sorted(edges.get(node, ())):
                if successor == start:
                    path = [node]
                    while parents[path[-1]] is not None:
                        path.append(parents[path[-1]])
                    return list(reversed(path))
                if successor in group and successor not in parents:
                    parents[successor] = node
                    queue.append(successor)
        return sorted(group)


def main():
    parser = argparse.ArgumentParser(description="Layer check over the CMake targets of a build")
    parser.add_argument("build_dir")
    parser.add_argument("--known", help="findings accepted for now, one a line as printed")
    args = parser.parse_args()
    build_root = os.path.abspath(args.build_dir)
    source_root, targets = load_targets(build_root)
    findings = Layers(source_root, build_root, targets).check()
    print(f"check_layers: {len(targets)} targets")
    return accepted_findings.report("check_layers", args.known, findings, accepted_findings.read(args.known),
                                    lambda finding: finding)


if __name__ == "__main__":
    sys.exit(main())
