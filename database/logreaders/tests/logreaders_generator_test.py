#!/usr/bin/env python3
"""The log-reader generator refuses data that breaks its rules and writes
nothing then; the committed data passes.

usage: logreaders_generator_test.py GENERATOR DATA.json
"""
import copy
import json
import os
import subprocess
import sys
import tempfile


def run(generator, data):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'data.json')
        with open(path, 'w', encoding='utf-8') as f:
            json.dump(data, f)
        out = os.path.join(tmp, 'out')
        result = subprocess.run([sys.executable, generator, out, path, '2'], capture_output=True, text=True)
        written = os.path.isdir(out) and bool(os.listdir(out))
        return result.returncode, result.stderr, written


def main():
    generator, data_path = sys.argv[1], sys.argv[2]
    data = json.load(open(data_path, encoding='utf-8'))
    code, err, written = run(generator, data)
    assert code == 0 and written, err

    def first_with_dimension(d):
        return next(t for t in d['log_types'] if t['dimensions'])

    breaks = {
        'a log type twice': lambda d: d['log_types'].insert(1, copy.deepcopy(d['log_types'][0])),
        'an unknown row function': lambda d: d['log_types'][0]['columns'][1].update(function='AddSymbolText'),
        'a second A.CSN': lambda d: d['log_types'][0]['columns'].append(
            {'expr': 'A.CSN', 'function': 'SetPrimaryKey'}),
        'read state by UUID of an event log type': lambda d: next(
            t for t in d['log_types'] if t['class'] == 'event')['kinds'].append('ReadStateByUuid'),
        'a join condition of another form': lambda d: first_with_dimension(d)['dimensions'][0].update(
            on=['A.x = B.skey']),
        'a count that differs': lambda d: d['counts'].update(registrations=1),
    }
    failures = []
    for name, change in breaks.items():
        broken = copy.deepcopy(data)
        change(broken)
        code, err, written = run(generator, broken)
        if code == 0 or written or 'nothing written' not in err:
            failures.append(f'{name}: exit {code}, written {written}, {err.strip()}')
    if failures:
        sys.exit('\n'.join(failures))


if __name__ == '__main__':
    main()
