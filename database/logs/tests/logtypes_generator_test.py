#!/usr/bin/env python3
"""Runs the log-type generator on the data file and on broken copies of it:
the data file must generate, every broken copy must be refused with the
finding that names its breach."""
import copy
import json
import subprocess
import sys
import tempfile


def family(data, name):
    for f in data['families']:
        if (f['delta_log_type'] or f['event_log_type'])['name'] == name:
            return f
    raise KeyError(name)


def breaches():
    def head(d):
        cols = family(d, 'AUDIT_EVENT')['columns']
        cols[1], cols[2] = cols[2], cols[1]
    def tail(d):
        family(d, 'ACTIVETHREATS_STATUS')['columns'].pop()
    def twice(d):
        family(d, 'AUDIT_EVENT')['columns'][5]['event'] = 1717
    def alias_twice(d):
        family(d, 'AUDIT_EVENT')['columns'][5]['event_aliases'] = [1739]
    def otl(d):
        family(d, 'AUDIT_EVENT')['columns'][1]['otl'] = 'int'
    def string_otl(d):
        family(d, 'AUDIT_EVENT')['columns'][7]['otl'] = 'char[]'
    def status(d):
        family(d, 'ACTIVETHREATS_STATUS')['status_message_type'] += 1
    def option(d):
        family(d, 'AUDIT_EVENT')['extra_number'] = 6
    def delta_on_event(d):
        family(d, 'AUDIT_EVENT')['columns'][6]['delta'] = 99999
    return [(head, 'do not begin with'), (tail, 'last column is not HeldTo'), (twice, 'symbol 1717 also in'),
            (alias_twice, 'symbol 1739 also in'), (otl, 'data type 1 with OTL type "int"'),
            (string_otl, 'data type 4 with OTL type "char[]"'), (status, 'delta message type + 2'),
            (option, 'option value 6'), (delta_on_event, 'delta symbol on a log type without delta')]


def run(generator, data, folder):
    path = f'{folder}/data.json'
    with open(path, 'w', encoding='utf-8') as out:
        json.dump(data, out)
    return subprocess.run([sys.executable, generator, f'{folder}/out', path], capture_output=True, text=True)


def main():
    generator, data_file = sys.argv[1], sys.argv[2]
    with open(data_file, encoding='utf-8') as f:
        data = json.load(f)
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        result = run(generator, data, folder)
        if result.returncode != 0:
            failures.append(f'the data file itself is refused: {result.stderr}')
        for breach, finding in breaches():
            broken = copy.deepcopy(data)
            breach(broken)
            result = run(generator, broken, folder)
            if result.returncode == 0 or finding not in result.stderr:
                failures.append(f'{breach.__name__}: expected a refusal naming "{finding}", got '
                                f'{result.returncode}: {result.stderr.strip()}')
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
