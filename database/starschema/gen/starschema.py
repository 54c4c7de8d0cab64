#!/usr/bin/env python3
"""Writes the built-in star-schema document as C++ source.

usage: starschema.py OUT.cpp data/star-schema.json

The data file is the table catalogue: every table with its columns (SQL
Server and MySQL type), primary key and constraint, indices, deferred flag,
seed row and hash group; every log type and static object type with its id
and group. This script renders each table's six statement texts, computes
the group hashes and the document hash and writes the document text, laid
out one member per line, into GetStarSchemaDocument().

Hashes: a group's hash is the SHA-256 over its members in byte order of
their names, a table contributing its name and its six texts, a log type or
static object type its name and id, each item followed by a zero byte; a
static object type outside every group carries the SHA-256 of empty input.
The document hash is the SHA-256 over every entry's name and hash (each
followed by a zero byte) in document order.
"""
import hashlib
import json
import sys

TEXT_KEYS = ['mssql_create', 'mssql_create_index', 'mssql_delete', 'mysql_create', 'mysql_create_index',
             'mysql_delete']
EMPTY_DIGEST = hashlib.sha256(b'').hexdigest()


def fail(text):
    sys.exit(f'starschema.py: {text}')


def mssql_index(table, index):
    keys = ' ,'.join(f'[{c}]' for c in index['columns'])
    text = f'CREATE NONCLUSTERED INDEX [{index["name"]}] ON [dbo].[{table}] (\n  {keys} )'
    if index['include']:
        text += ' INCLUDE (' + ','.join(f'[{c}]' for c in index['include']) + ')'
    return text + ';\n'


def mysql_index(table, index):
    return f'CREATE INDEX {index["name"]} ON {table} (' + ','.join(index['columns']) + ');\n'


def render(table):
    name = table['name']
    columns = table['columns']
    deferred = table['deferred']
    dimension = table['kind'] == 'dimension'
    mssql_width = max(len(c[0]) + 2 for c in columns) + 1
    mysql_width = max(len(c[0]) for c in columns) + 1

    mssql = f'CREATE TABLE [dbo].[{name}] (\n'
    for column, mssql_type, _ in columns:
        mssql += '  ' + f'[{column}]'.ljust(mssql_width) + mssql_type + ',\n'
    keys = ','.join(f'[{c}]' for c in table['primary_key'])
    mssql += f'  CONSTRAINT {table["constraint"]} PRIMARY KEY CLUSTERED({keys})\n);\nGO\n'

    mysql = f'CREATE TABLE {name} (\n'
    for column, _, mysql_type in columns:
        mysql += '  ' + column.ljust(mysql_width) + mysql_type + ',\n'
    mysql += '  PRIMARY KEY (' + ','.join(table['primary_key']) + ')\n) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4;\n'

    mssql_indices = ''.join(mssql_index(name, i) for i in table['indices'])
    mysql_indices = ''.join(mysql_index(name, i) for i in table['indices'])
    if deferred:
        mssql += '\n'
        mysql += '\n'
        mssql_create_index = mssql_indices + 'GO\n\n'
        mysql_create_index = mysql_indices
    else:
        mssql += mssql_indices + 'GO\n\n\n'
        mysql += mysql_indices + '\n'
        mssql_create_index = ''
        mysql_create_index = ''
    if dimension:
        if table['seed'] is None:
            fail(f'{name}: a dimension table without a seed row')
        mssql += f'INSERT INTO dbo.{name} VALUES{table["seed"]};\nGO\n\n'
        mysql += f'INSERT INTO {name} VALUES{table["seed"]};\n\n'
    return {
        'mssql_create': mssql,
        'mssql_create_index': mssql_create_index,
        'mssql_delete': f'DROP TABLE {name};',
        'mysql_create': mysql,
        'mysql_create_index': mysql_create_index,
        'mysql_delete': f'DROP TABLE {name};',
    }


def digest(items):
    sha = hashlib.sha256()
    for item in items:
        sha.update(item.encode('utf-8') + b'\0')
    return sha.hexdigest()


def check_unique(entries, what, key):
    seen = set()
    for entry in entries:
        if entry[key] in seen:
            fail(f'duplicate {what} {entry[key]}')
        seen.add(entry[key])


def build(data):
    tables = data['tables']
    logs = data['logs']
    statics = data['static_objects']
    check_unique(tables, 'table', 'name')
    check_unique(logs, 'log type name', 'name')
    check_unique(logs, 'log type id', 'id')
    check_unique(statics, 'static object type name', 'name')
    check_unique(statics, 'static object type id', 'id')

    texts = {t['name']: render(t) for t in tables}
    members = {}  # group -> list of (name, items)
    for t in tables:
        members.setdefault(t['group'], []).append((t['name'], [t['name']] + [texts[t['name']][k] for k in TEXT_KEYS]))
    for entry in logs + statics:
        if entry['group'] is not None:
            members.setdefault(entry['group'], []).append((entry['name'], [entry['name'], str(entry['id'])]))
    hashes = {}
    for group, items in members.items():
        items.sort(key=lambda m: m[0].encode('utf-8'))
        hashes[group] = digest(part for _, member in items for part in member)

    def hash_of(entry):
        return EMPTY_DIGEST if entry['group'] is None else hashes[entry['group']]

    by_name = lambda e: e['name'].encode('utf-8')
    log_entries = [(e['name'], hash_of(e), e['id']) for e in sorted(logs, key=by_name)]
    static_entries = [(e['name'], hash_of(e), e['id']) for e in sorted(statics, key=by_name)]
    table_entries = [(t['name'], hash_of(t)) for t in sorted(tables, key=by_name)]
    document_hash = digest(part for entry in log_entries + static_entries + table_entries for part in entry[:2])

    q = lambda s: json.dumps(s, ensure_ascii=True)
    lines = ['{', f'   "hash" : {q(document_hash)},', '   "logs" : {']

    def objects(entries, body):
        for position, entry in enumerate(entries):
            lines.append(f'      {q(entry[0])} : {{')
            fields = body(entry)
            for index, (key, value) in enumerate(fields):
                comma = ',' if index + 1 < len(fields) else ''
                lines.append(f'         {q(key)} : {value}{comma}')
            lines.append('      }' + (',' if position + 1 < len(entries) else ''))

    objects(log_entries, lambda e: [('hash', q(e[1])), ('id', q(str(e[2])))])
    lines += ['   },', '   "static_objects" : {']
    objects(static_entries, lambda e: [('hash', q(e[1])), ('id', str(e[2]))])
    lines += ['   },', '   "tables" : {']
    objects(table_entries, lambda e: [('hash', q(e[1]))] + [(k, q(texts[e[0]][k])) for k in TEXT_KEYS])
    lines += ['   },', '   "versions" : []', '}']
    return ''.join(line + '\n' for line in lines)


def cpp_literal(line):
    out = []
    for ch in line:
        if ch == '\\':
            out.append('\\\\')
        elif ch == '"':
            out.append('\\"')
        elif ch == '\n':
            out.append('\\n')
        elif 32 <= ord(ch) < 127:
            out.append(ch)
        else:
            fail(f'unexpected character {ch!r} in the document')
    return '"' + ''.join(out) + '"'


def main():
    if len(sys.argv) != 3:
        fail('usage: starschema.py OUT.cpp star-schema.json')
    with open(sys.argv[2], encoding='utf-8') as source:
        document = build(json.load(source))
    body = '\n'.join('    ' + cpp_literal(line) for line in document.splitlines(keepends=True))
    with open(sys.argv[1], 'w', encoding='utf-8') as out:
        out.write('// Generated by database/starschema/gen/starschema.py from data/star-schema.json.\n')
        out.write('#include "database/starschema/StarSchemaDocument.h"\n\n')
        out.write('namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers\n{\n\n')
        out.write('namespace\n{\nconstexpr char kDocument[] =\n' + body + ';\n}  // namespace\n\n')
        out.write('std::string GetStarSchemaDocument()\n{\n    return std::string(kDocument, sizeof(kDocument) - 1);\n}\n\n')
        out.write('}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers\n')


if __name__ == '__main__':
    main()
