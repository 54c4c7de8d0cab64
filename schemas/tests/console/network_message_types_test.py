#!/usr/bin/env python3
"""Checks that the network message type generator rejects tables it must not build."""
import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'gen', 'network_message_types.py')


class GeneratorTest(unittest.TestCase):
    def run_generator(self, files):
        with tempfile.TemporaryDirectory() as root:
            for name, text in files.items():
                path = os.path.join(root, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, 'w') as f:
                    f.write(text)
            out = os.path.join(root, 'out')
            result = subprocess.run([sys.executable, GENERATOR, '--root', root, '--out-dir', out] + sorted(files),
                                    capture_output=True, text=True)
            header = None
            if result.returncode == 0:
                with open(os.path.join(out, 'NetworkMessageType.h')) as f:
                    header = f.read()
            return result, header

    def test_builds_enumerators_from_markers(self):
        result, header = self.run_generator({
            'a/x.proto': 'syntax = "proto2";\npackage P.A;\n// network message type 12\nmessage RpcXRequest {\n}\n'
                         'message Other {\n}\n',
            'a/y.proto': 'package P.A;\n// network message type 13\nmessage RpcXResponse {\n  optional int32 v = 1;\n}\n',
        })
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('    RpcXRequest = 12,\n', header)
        self.assertIn('    RpcXResponse = 13,\n', header)
        self.assertNotIn('Other', header)
        self.assertIn('NetworkMessageTypeCount = 2;', header)

    def test_rejects_a_number_given_twice(self):
        result, _ = self.run_generator({
            'x.proto': 'package P;\n// network message type 7\nmessage A {\n}\n',
            'y.proto': 'package Q;\n// network message type 7\nmessage B {\n}\n',
        })
        self.assertEqual(result.returncode, 1)
        self.assertIn('network message type 7 given to P.A and Q.B', result.stderr)

    def test_rejects_a_message_name_used_twice(self):
        result, _ = self.run_generator({
            'x.proto': 'package P;\n// network message type 7\nmessage A {\n}\n',
            'y.proto': 'package Q;\n// network message type 8\nmessage A {\n}\n',
        })
        self.assertEqual(result.returncode, 1)
        self.assertIn('message name A used by P.A and Q.A', result.stderr)

    def test_rejects_a_marker_without_its_message(self):
        for text in ('package P;\n// network message type 7\nenum E {\n}\n',
                     'package P;\n// network message type 7\n',
                     'package P;\n// network message type 7\n// network message type 8\nmessage A {\n}\n',
                     '// network message type 7\nmessage A {\n}\npackage P;\n'):
            result, _ = self.run_generator({'x.proto': text})
            self.assertEqual(result.returncode, 1, text)

    def test_rejects_a_missing_file(self):
        result = subprocess.run([sys.executable, GENERATOR, '--root', '/nonexistent', '--out-dir', '/tmp', 'x.proto'],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)


if __name__ == '__main__':
    unittest.main()
