#!/usr/bin/env python3
"""Runs the star-schema generator on the data file and on a copy in which one
column of tbld_username has another type: exactly the 20 tables and 10 log
types of the threat group and the document hash change. A copy with a
duplicate table is refused."""
import copy
import importlib.util
import json
import sys

THREAT_LOGS = {'ACTIVETHREATS_HISTORY', 'ACTIVETHREATS_STATUS', 'BLOCKEDFILES_EVENT', 'FILTEREDWEBSITES_EVENT',
               'FIREWALLAGREGATED_EVENT', 'HIPSAGREGATED_EVENT', 'QUARANTINE_CONTENT_STATUS', 'THREAT_EVENT',
               'TRONDALEALERT_EVENT', 'WEBCONTROLAGREGATED_EVENT'}


def load(path):
    spec = importlib.util.spec_from_file_location('starschema', path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def hashes(document):
    root = json.loads(document)
    return root['hash'], {(section, name): entry['hash'] for section in ('logs', 'static_objects', 'tables')
                          for name, entry in root[section].items()}


def main():
    generator = load(sys.argv[1])
    with open(sys.argv[2], encoding='utf-8') as source:
        data = json.load(source)
    failures = []

    first = generator.build(data)
    if generator.build(copy.deepcopy(data)) != first:
        failures.append('two runs on the same data differ')
    base_hash, base = hashes(first)

    changed = copy.deepcopy(data)
    table = next(t for t in changed['tables'] if t['name'] == 'tbld_username')
    table['columns'][1][1] = 'nvarchar(512)'
    table['columns'][1][2] = 'VARCHAR(512)'
    new_hash, new = hashes(generator.build(changed))
    differing = {key for key in base if base[key] != new[key]}
    tables = {name for section, name in differing if section == 'tables'}
    logs = {name for section, name in differing if section == 'logs'}
    if new_hash == base_hash:
        failures.append('the document hash did not change')
    if len(tables) != 20 or 'tbld_username' not in tables or 'fact_fe_threat_event' not in tables:
        failures.append(f'changed tables: {sorted(tables)}')
    if logs != THREAT_LOGS:
        failures.append(f'changed log types: {sorted(logs)}')
    if any(section == 'static_objects' for section, _ in differing):
        failures.append('a static object type changed')

    duplicate = copy.deepcopy(data)
    duplicate['tables'].append(copy.deepcopy(duplicate['tables'][0]))
    try:
        generator.build(duplicate)
        failures.append('a duplicate table was accepted')
    except SystemExit as refusal:
        if 'duplicate table' not in str(refusal):
            failures.append(f'duplicate table refused with {refusal}')

    for failure in failures:
        print('FAILED:', failure)
    if failures:
        sys.exit(1)
    print('star-schema generator: hashes follow the groups')


if __name__ == '__main__':
    main()
