#!/usr/bin/env python3
"""The joined routine scripts are byte-stable: joining the same parts twice
gives the same bytes, and a second join leaves an unchanged output file
untouched, so a rebuild never presents the set-up with a new script."""
import os
import subprocess
import sys
import tempfile

joiner, routines = sys.argv[1], sys.argv[2]
with tempfile.TemporaryDirectory() as work:
    for engine in ("mysql", "mssql"):
        order = os.path.join(routines, engine, "order.txt")
        outputs = [os.path.join(work, f"{engine}{n}.cpp") for n in (1, 2)]
        for output in outputs:
            subprocess.run([sys.executable, joiner, engine, order, output, "Get"], check=True)
        first, second = (open(path, "rb").read() for path in outputs)
        if first != second:
            sys.exit(f"{engine}: two joins of the same parts differ")
        stamp = os.stat(outputs[0]).st_mtime_ns
        subprocess.run([sys.executable, joiner, engine, order, outputs[0], "Get"], check=True)
        if os.stat(outputs[0]).st_mtime_ns != stamp:
            sys.exit(f"{engine}: an unchanged join rewrote its output")
