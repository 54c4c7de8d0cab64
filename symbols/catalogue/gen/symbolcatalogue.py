#!/usr/bin/env python3
"""Turns the symbol-catalogue data file into the constant table that
FillSymbolDefinitions walks, and writes the label data file of the language
package.

usage: symbolcatalogue.py OUT_DIR CATALOGUE.tsv [LOG-TYPES.json...]

CATALOGUE.tsv holds one record a line in catalogue order (columns position,
symbol_id, data_id, log_id, log_name, category, type, aggregation, variable,
autocomplete, label, label_source; an empty field is absent). The optional
log-type data files give the column names from which default label texts are
made.

Labels. A record with a label in the data file keeps it. A history record
without one takes the label of its twin in the status run of the same stem;
every other record without one gets an identifier of its own, numbered
upwards from 0x0710000000001000 in catalogue order, above every identifier
the data file uses.

Writes
  OUT_DIR/SymbolCatalogueTable.cpp  the table (kSymbolCatalogue) and its size
  OUT_DIR/symbol-labels.tsv         the label data file of the language
                                    package: a header line "label<TAB>text",
                                    then one line per label identifier, in
                                    ascending order, with the identifier as 16
                                    upper-case hexadecimal digits after "0x"
                                    and its default English text (no tab or
                                    line break inside)
Fails, writing nothing, on a broken table: positions out of order, a symbol
id twice, a derived record without an earlier base in its run, a history run
that does not mirror its status run, a label that is also a category.
"""
import csv
import json
import os
import re
import sys

FIRST_CHOSEN_LABEL = 0x0710000000001000
LABEL_PREFIX = 0x0710000000000000
HEAD_TEXTS = {0x337: 'Source computer', 0x338: 'Source computer, grouped', 0x197: 'Severity',
              0x1CD: 'Occurred', 0x239: 'Connected', 0x9F7: 'Restored', 0x0C7: 'Delta action',
              0x491: 'Change sequence number', 0x560: 'Sequence number', 0x1ED: 'Occurred, interval',
              0x1EC: 'Occurred, relative interval', 0x378: 'Held until'}
AGGREGATION_TEXTS = {'SA_X_GROUP_BY': 'grouped', 'SA_RELATIVE_TIME_INTERVAL': 'relative interval',
                     'SA_RELATIVE_TIME_INTERVAL_INCLUDE_UNDEFINED': 'relative interval with undefined',
                     'SA_X_INTERVAL': 'interval', 'SA_X_INTERVAL_LIST': 'interval list', 'SA_Y_COUNT': 'count',
                     'SA_Y_SUM': 'sum', 'SA_Y_MAXIMUM': 'maximum', 'SA_Y_MINIMUM': 'minimum',
                     'SA_Y_AVERAGE': 'average', 'SA_Y_UNIQUE_COUNT': 'unique count'}


def fail(findings):
    sys.stderr.write('symbolcatalogue: ' + '\n  '.join(['the catalogue data is broken:'] + findings) + '\n')
    sys.exit(1)


def read_records(path):
    with open(path, encoding='utf-8', newline='') as f:
        rows = list(csv.DictReader(f, delimiter='\t'))
    records = []
    for row in rows:
        records.append({
            'position': int(row['position']), 'symbol_id': int(row['symbol_id']), 'data_id': int(row['data_id']),
            'log_id': int(row['log_id']) if row['log_id'] else None, 'log_name': row['log_name'] or None,
            'category': int(row['category'], 16) if row['category'] else None, 'type': row['type'],
            'aggregation': row['aggregation'], 'variable': row['variable'] or None,
            'autocomplete': row['autocomplete'] not in ('', '0', 'false', 'False'),
            'label': int(row['label'], 16) if row['label'] else None})
    return records


def runs_of(records):
    """Consecutive records with one log identifier and one category."""
    runs = []
    for r in records:
        if runs and (runs[-1][0]['log_id'], runs[-1][0]['category']) == (r['log_id'], r['category']):
            runs[-1].append(r)
        else:
            runs.append([r])
    return runs


def check(records, runs):
    findings = []
    seen_ids = set()
    for i, r in enumerate(records):
        if r['position'] != i:
            findings.append(f'line {i + 2}: position {r["position"]}, expected {i}')
        if r['symbol_id'] in seen_ids:
            findings.append(f'position {i}: symbol id {r["symbol_id"]} occurs twice')
        seen_ids.add(r['symbol_id'])
    for run in runs:
        bases = set()
        for r in run:
            if r['aggregation'] == 'SA_NONE':
                if r['data_id'] != r['symbol_id']:
                    findings.append(f'position {r["position"]}: base record with data id {r["data_id"]}')
                bases.add(r['symbol_id'])
            elif r['data_id'] not in bases:
                findings.append(f'position {r["position"]}: derived record without an earlier base in its run')
    categories = {r['category'] for r in records if r['category'] is not None}
    for r in records:
        if r['label'] is not None and r['label'] in categories:
            findings.append(f'position {r["position"]}: label 0x{r["label"]:016X} is also a category')
    return findings


def is_delta_action(r):
    return r['label'] == LABEL_PREFIX | 0x0C7


def twins(status, history):
    """Pairs each history record that repeats a status record with that record.

    The history run repeats the status run without its delta action, with
    interval records of the occurrence time added after it and the time up
    to which the state held added near the end; those added records have no
    twin."""
    s = [r for r in status if not is_delta_action(r)]
    pairs, base_map, time_base, i = {}, {}, None, 0
    for h in history:
        a = s[i] if i < len(s) else None
        if a is not None and a['type'] == h['type'] and a['aggregation'] == h['aggregation'] and (
                a['aggregation'] == 'SA_NONE' or base_map.get(a['data_id']) == h['data_id']):
            pairs[h['position']] = a
            base_map[a['symbol_id']] = h['symbol_id']
            if time_base is None and a['type'] == 'ST_TIME_DATE' and a['aggregation'] == 'SA_NONE':
                time_base = h['symbol_id']
            i += 1
            continue
        added_time = h['data_id'] == time_base and h['aggregation'] in ('SA_X_INTERVAL', 'SA_RELATIVE_TIME_INTERVAL')
        held_to = h['type'] == 'ST_TIME_DATE' and h['aggregation'] == 'SA_NONE'
        if not (added_time or held_to):
            return None
    return pairs if i == len(s) else None


def assign_labels(records, runs, findings):
    status_runs = {run[0]['log_name'][:-len('_STATUS')]: run for run in runs
                   if run[0]['log_name'] and run[0]['log_name'].endswith('_STATUS')}
    twin_of = {}
    for run in runs:
        name = run[0]['log_name']
        if name and name.endswith('_HISTORY'):
            status = status_runs.get(name[:-len('_HISTORY')])
            pairs = twins(status, run) if status else None
            if pairs is None:
                findings.append(f'{name}: does not mirror its status run')
                continue
            twin_of.update(pairs)
    used = [r['label'] for r in records if r['label'] is not None]
    following = max([FIRST_CHOSEN_LABEL - 1] + used) + 1
    for r in records:
        if r['label'] is not None:
            continue
        twin = twin_of.get(r['position'])
        if twin is not None:
            r['label'] = twin['label']
        else:
            r['label'] = following
            following += 1


def column_names(paths):
    """Symbol number (main or alias) to the name of its log-type column."""
    names = {}
    for path in paths:
        with open(path, encoding='utf-8') as f:
            for family in json.load(f)['families']:
                for column in family['columns']:
                    for number in [column['delta'], column['event']] + column['delta_aliases'] + column['event_aliases']:
                        if number >= 0:
                            names.setdefault(number, column['name'])
    return names


def words(name):
    """"ComputerName" or "computer_name" as "Computer name"."""
    spaced = re.sub(r'(?<=[a-z0-9])(?=[A-Z])|_', ' ', name).strip().lower()
    return spaced[:1].upper() + spaced[1:] if spaced else name


def default_text(r, by_id, names):
    low = r['label'] - LABEL_PREFIX
    if low in HEAD_TEXTS:
        return HEAD_TEXTS[low]
    base = by_id[r['data_id']]
    if base['data_id'] in names:
        text = words(names[base['data_id']])
    elif base['variable']:
        text = words(base['variable'])
    else:
        text = words(base['type'][len('ST_'):]) + ' ' + str(base['symbol_id'])
    if r['aggregation'] != 'SA_NONE':
        text += ', ' + AGGREGATION_TEXTS.get(r['aggregation'], words(r['aggregation'][len('SA_'):]))
    return text


def cpp_string(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def table(records):
    out = ['// Generated by symbols/catalogue/gen/symbolcatalogue.py from the catalogue data file.',
           '#include "symbols/catalogue/SymbolCatalogueTable.h"', '',
           'namespace Brix::Symbols::Server', '{', '',
           'using Definition = Brix::Common::DataDefinition::Symbol::SymbolDefinition;', '',
           'const SymbolCatalogueRecord kSymbolCatalogue[] = {']
    for r in records:
        out.append('    {%d, %d, %s, %d, 0x%016XLL, 0x%016XLL, Definition::%s, Definition::%s, %s, %s},' % (
            r['symbol_id'], r['data_id'], 'true' if r['log_id'] is not None else 'false', r['log_id'] or 0,
            r['category'] or 0, r['label'], r['type'], r['aggregation'],
            cpp_string(r['variable']) if r['variable'] else 'nullptr', 'true' if r['autocomplete'] else 'false'))
    out += ['};', '', 'const std::size_t kSymbolCatalogueSize = sizeof(kSymbolCatalogue) / sizeof(kSymbolCatalogue[0]);',
            '', '}  // namespace Brix::Symbols::Server', '']
    return '\n'.join(out)


def labels_file(records, names):
    by_id = {r['symbol_id']: r for r in records}
    texts = {}
    for r in records:
        texts.setdefault(r['label'], default_text(r, by_id, names))
    lines = ['label\ttext'] + ['0x%016X\t%s' % (label, texts[label]) for label in sorted(texts)]
    return '\n'.join(lines) + '\n'


def write_if_changed(path, text):
    """Writes the file only when its text changes, so that what depends on it
    is not rebuilt for nothing."""
    old = open(path, encoding='utf-8').read() if os.path.exists(path) else None
    if old != text:
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    out_dir, catalogue, log_types = argv[1], argv[2], argv[3:]
    records = read_records(catalogue)
    runs = runs_of(records)
    findings = check(records, runs)
    if not findings:
        assign_labels(records, runs, findings)
    if findings:
        fail(findings)
    names = column_names(log_types)
    os.makedirs(out_dir, exist_ok=True)
    for name, text in (('SymbolCatalogueTable.cpp', table(records)), ('symbol-labels.tsv', labels_file(records, names))):
        write_if_changed(os.path.join(out_dir, name), text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
