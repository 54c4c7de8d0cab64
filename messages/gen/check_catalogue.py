#!/usr/bin/env python3
"""Compares the catalogue's data files with the catalogue's reference table.

The reference table (tab-separated: class with its area, kind, type number or
-, members as m_name:type separated by blanks or -) lists every class the
catalogue must hold. The check fails, naming each difference, when a class is
missing from the data files or the table, or differs in kind, number, member
names, member order or member types. Member flags of the data files (!copy ...)
shape accessors only and are not compared.

The table may be given in several files (--expected once per file); a class
listed in two of them is an error.

usage: check_catalogue.py --expected TABLE [--expected TABLE ...] DATAFILE...
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import catalogue  # noqa: E402


def read_expected(path, rows):
    with open(path, encoding='utf-8') as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line.strip() or line.startswith('#'):
                continue
            fields = line.split('\t')
            if len(fields) != 4:
                raise catalogue.CatalogueError('%s:%d: expected four tab-separated columns' % (path, lineno))
            name, kind, number, members = fields
            if name in rows:
                raise catalogue.CatalogueError('%s:%d: class %s listed twice' % (path, lineno, name))
            rows[name] = (kind, number, [] if members == '-' else members.split())
    return rows


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--expected', required=True, action='append')
    ap.add_argument('data_files', nargs='+')
    args = ap.parse_args(argv)
    try:
        expected = {}
        for table in args.expected:
            read_expected(table, expected)
        actual = {}
        for path in args.data_files:
            for c in catalogue.read_data_file(path):
                if c.qualified in actual:
                    raise catalogue.CatalogueError('%s: class %s given twice' % (c.where, c.qualified))
                members = [m.split('!', 1)[0] for m in c.raw_members]
                actual[c.qualified] = (c.kind, '-' if c.number is None else str(c.number), members)
    except (catalogue.CatalogueError, OSError) as e:
        print('check_catalogue.py: error: %s' % e, file=sys.stderr)
        return 2
    problems = []
    for name in sorted(set(expected) - set(actual)):
        problems.append('%s: in the table, missing from the data files' % name)
    for name in sorted(set(actual) - set(expected)):
        problems.append('%s: in the data files, not in the table' % name)
    for name in sorted(set(expected) & set(actual)):
        (ek, en, em), (ak, an, am) = expected[name], actual[name]
        if ek != ak:
            problems.append('%s: kind %s, the table says %s' % (name, ak, ek))
        if en != an:
            problems.append('%s: type number %s, the table says %s' % (name, an, en))
        if em != am:
            problems.append('%s: members %s, the table says %s' % (name, ' '.join(am) or '-', ' '.join(em) or '-'))
    for p in problems:
        print(p)
    print('%d classes compared, %d difference(s)' % (len(expected), len(problems)))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
