"""The lists of findings that the tree checks accept until they are mended
(.ci/layers-known.txt, .ci/format-pending.txt): one finding a line, lines
starting with # are comments."""


def read(path):
    """The findings listed in PATH (none without a path)."""
    if not path:
        return set()
    with open(path) as handle:
        return {line.strip() for line in handle if line.strip() and not line.startswith("#")}


def report(name, path, found, accepted, describe):
    """Prints the new findings (each through describe) and the listed ones
    that are gone; answers the exit status: 1 when there is a new one."""
    new = sorted(found - accepted)
    for finding in new:
        print(describe(finding))
    for finding in sorted(accepted - found):
        print(f"no longer found, to be taken off {path}: {finding}")
    print(f"{name}: {len(found)} findings ({len(found & accepted)} accepted, {len(new)} new)")
    return 1 if new else 0
