#!/usr/bin/env python3
"""Checks that the catalogue generator refuses malformed data files and that
the reference-table check reports differences."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(HERE, '..', '..', 'gen', 'catalogue.py')
CHECK = os.path.join(HERE, '..', '..', 'gen', 'check_catalogue.py')
TYPES = os.path.join(HERE, '..', 'data', 'types.txt')


def run(script, *args):
    return subprocess.run([sys.executable, script, *args], capture_output=True, text=True)


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def data(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)
        return path

    def generate(self, *files):
        return run(GEN, '--types', TYPES, '--out-dir', os.path.join(self.dir.name, 'out'), *files)

    def test_valid_file_generates_every_area(self):
        path = self.data('a.msg', 'message Alpha::CFirst 10 m_value:i32\nrequest Beta::CSecond 11 m_ids:list<Uuid>\n'
                                  'data Alpha::CThing - m_name:string\nmessage Alpha::CHolder 12 m_thing:ptr<CThing>\n')
        result = self.generate(path)
        self.assertEqual(result.returncode, 0, result.stderr)
        out = sorted(os.listdir(os.path.join(self.dir.name, 'out')))
        self.assertEqual(out, ['Alpha.cpp', 'Alpha.h', 'Beta.cpp', 'Beta.h', 'MessageNumbers.h'])

    def test_rejects(self):
        cases = [
            ('duplicate number across files', ['message A::CFirst 10', 'message B::CSecond 10'], 'type number 10 already given'),
            ('duplicate class', ['message A::CFirst 10', 'request A::CFirst 11'], 'class A::CFirst already given'),
            ('duplicate member', ['message A::CFirst 10 m_x:i32 m_x:bool'], 'member m_x given twice'),
            ('unknown type', ['message A::CFirst 10 m_x:Unknown'], 'unknown type Unknown'),
            ('unknown kind', ['notice A::CFirst 10'], 'unknown kind notice'),
            ('number zero', ['message A::CFirst 0'], 'bad type number 0'),
            ('data object with number', ['data A::CThing 5'], 'a data object has no type number'),
            ('unknown pointee', ['message A::CFirst 10 m_x:ptr<CNowhere>'], 'unknown class CNowhere'),
            ('bad member', ['message A::CFirst 10 value:i32'], 'is not of the form'),
            ('hidden request identifier', ['request A::CFirst 10 m_requestId:u64'], 'would hide the request identifier'),
            ('mutable getter for a non-optional', ['message A::CFirst 10 m_x:i32!mut'], 'flag mut is for optionals'),
            ('unordered map with one type', ['message A::CFirst 10 m_x:umap<string>'], 'umap takes 2 type(s)'),
        ]
        for title, lines, error in cases:
            with self.subTest(title):
                files = [self.data('f%d.msg' % i, line + '\n') for i, line in enumerate(lines)]
                result = self.generate(*files)
                self.assertEqual(result.returncode, 1)
                self.assertIn(error, result.stderr)

    def test_check_reports_each_difference(self):
        table = self.data('table.tsv', 'A::CFirst\tmessage\t10\tm_x:i32\nA::CSecond\trequest\t11\t-\nA::CThird\tresponse\t12\t-\n')
        data = self.data('a.msg', 'message A::CFirst 10 m_x:i64\nrequest A::CSecond 13\nmessage A::CFourth 14\n')
        result = run(CHECK, '--expected', table, data)
        self.assertEqual(result.returncode, 1)
        self.assertIn('A::CFirst: members m_x:i64, the table says m_x:i32', result.stdout)
        self.assertIn('A::CSecond: type number 13, the table says 11', result.stdout)
        self.assertIn('A::CThird: in the table, missing from the data files', result.stdout)
        self.assertIn('A::CFourth: in the data files, not in the table', result.stdout)

    def test_check_merges_several_tables(self):
        first = self.data('first.tsv', 'A::CFirst\tmessage\t10\t-\n')
        second = self.data('second.tsv', 'B::CSecond\trequest\t11\tm_names:umap<string,string>\n')
        data = self.data('a.msg', 'message A::CFirst 10\nrequest B::CSecond 11 m_names:umap<string,string>\n')
        result = run(CHECK, '--expected', first, '--expected', second, data)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        twice = run(CHECK, '--expected', first, '--expected', first, data)
        self.assertEqual(twice.returncode, 2)
        self.assertIn('class A::CFirst listed twice', twice.stderr)


if __name__ == '__main__':
    unittest.main()
