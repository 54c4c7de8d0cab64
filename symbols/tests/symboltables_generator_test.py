#!/usr/bin/env python3
"""The symbols module's table generator refuses broken tables and writes nothing.

usage: symboltables_generator_test.py GENERATOR TABLES.json CATALOGUE.tsv CATALOGUE-GENERATOR
"""
import copy
import json
import os
import subprocess
import sys
import tempfile


def run(generator, tables, catalogue, catalogue_generator):
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, 'tables.json')
        with open(data, 'w', encoding='utf-8') as f:
            json.dump(tables, f)
        out = os.path.join(tmp, 'SymbolTables.cpp')
        result = subprocess.run([sys.executable, generator, out, data, catalogue, catalogue_generator],
                                capture_output=True, text=True)
        return result.returncode, os.path.exists(out), result.stderr


def broken(tables, change):
    copied = copy.deepcopy(tables)
    change(copied)
    return copied


def main():
    generator, data, catalogue, catalogue_generator = sys.argv[1:5]
    tables = json.load(open(data, encoding='utf-8'))
    cases = {
        'a list id twice': lambda t: t['filter_symbol_lists']['dynamic_groups'].append(16),
        'a trigger log type twice': lambda t: t['event_log_trigger_labels'].append(t['event_log_trigger_labels'][0]),
        'a filter symbol twice': lambda t: t['filter_definitions'].append(t['filter_definitions'][0]),
        'an unknown operator list': lambda t: t['filter_definitions'].__setitem__(0, [1, 'Z']),
        'an unknown operator': lambda t: t['filter_operator_lists']['A'].append('OP_SOMETIMES'),
        'an enum row missing': lambda t: t['enum_value_labels'][0]['ids'].pop(),
    }
    code, wrote, err = run(generator, tables, catalogue, catalogue_generator)
    failures = [] if code == 0 and wrote else [f'the real tables fail: {err}']
    for name, change in cases.items():
        code, wrote, err = run(generator, broken(tables, change), catalogue, catalogue_generator)
        if code != 1 or wrote or 'broken' not in err:
            failures.append(f'{name}: exit {code}, wrote {wrote}, {err.strip()}')
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
