#!/usr/bin/env python3
"""The symbol-catalogue generator refuses broken tables and writes nothing.

usage: symbolcatalogue_generator_test.py GENERATOR CATALOGUE.tsv
"""
import os
import subprocess
import sys
import tempfile


def run(generator, lines):
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, 'catalogue.tsv')
        with open(data, 'w', encoding='utf-8') as f:
            f.write('\n'.join(lines) + '\n')
        out = os.path.join(tmp, 'out')
        result = subprocess.run([sys.executable, generator, out, data], capture_output=True, text=True)
        return result.returncode, os.path.exists(out) and bool(os.listdir(out)), result.stderr


def field(line, index, value):
    cells = line.split('\t')
    cells[index] = value
    return '\t'.join(cells)


def main():
    generator, catalogue = sys.argv[1], sys.argv[2]
    lines = open(catalogue, encoding='utf-8').read().rstrip('\n').split('\n')
    header, rows = lines[0], lines[1:]
    history = next(i for i, r in enumerate(rows) if r.split('\t')[4].endswith('_HISTORY'))
    cases = {
        'a symbol id twice': rows[:1] + [field(rows[1], 1, rows[0].split('\t')[1])] + rows[2:],
        'a position out of order': [rows[1], rows[0]] + rows[2:],
        'a derived record without its base': rows[:1] + [field(rows[1], 2, '999999')] + rows[2:],
        'a history run that does not mirror its status run': rows[:history + 3] + [
            field(rows[history + 3], 6, 'ST_UUID')] + rows[history + 4:],
        'a label that is a category': [field(rows[0], 10, rows[0].split('\t')[5])] + rows[1:],
    }
    code, wrote, err = run(generator, [header] + rows)
    failures = [] if code == 0 and wrote else [f'the real table fails: {err}']
    for name, broken in cases.items():
        code, wrote, err = run(generator, [header] + broken)
        if code != 1 or wrote or 'broken' not in err:
            failures.append(f'{name}: exit {code}, wrote {wrote}, {err.strip()}')
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
