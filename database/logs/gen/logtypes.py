#!/usr/bin/env python3
"""Turns the log-type data file into the registration steps of the log-type
registry and a header of per-log-type constants.

usage: logtypes.py OUT_DIR DATA.json...

The data files hold registration steps in order; together they are one
table. Writes OUT_DIR/BuiltInLogTypes.cpp (the registration steps as constant
rows, in step order, which GetLogTypeBuilders of LogTypeTable.cpp registers:
rows compile as data) and OUT_DIR/LogTypeColumns.h (per log type its number,
its bus message type and its column symbols).
Fails, writing nothing, when the data breaks a rule every log type keeps:
head and tail columns, no symbol number twice, data type to OTL type,
status message type = delta message type + 2, option value 7.
"""
import json
import os
import re
import sys

OTL_BY_TYPE = {0: 'int', 1: 'bigint', 2: 'double', 3: 'bigint', 5: 'timestamp', 6: 'raw[16]', 7: 'raw_long'}
TYPE_NAMES = ['Bool', 'Int', 'Double', 'ResId', 'String', 'TimeDate', 'Uuid', 'Blob']
STATUS_HEAD = ['SourceUuid', 'Severity', 'Occurred', 'DeltaAction', 'CSN']
EVENT_HEAD = ['SourceUuid', 'Severity', 'Occurred', 'CSN']


def family_name(family):
    return (family['delta_log_type'] or family['event_log_type'])['name']


def check(families):
    findings = []
    owner = {}
    for family in families:
        name = family_name(family)
        columns = family['columns']
        names = [c['name'] for c in columns]
        status = family['kind'] == 'status'
        if family['extra_number'] != 7:
            findings.append(f'{name}: option value {family["extra_number"]}, not 7')
        if status:
            if family['status_message_type'] != family['delta_message_type'] + 2:
                findings.append(f'{name}: status message type is not the delta message type + 2')
            if names[:5] != STATUS_HEAD:
                findings.append(f'{name}: columns do not begin with {", ".join(STATUS_HEAD)}')
            if not names or names[-1] != 'HeldTo':
                findings.append(f'{name}: last column is not HeldTo')
        else:
            if names[:4] != EVENT_HEAD:
                findings.append(f'{name}: columns do not begin with {", ".join(EVENT_HEAD)}')
        for column in columns:
            where = f'{name}.{column["name"]}'
            if not status and (column['delta'] >= 0 or column['delta_aliases']):
                findings.append(f'{where}: delta symbol on a log type without delta')
            if column['name'] == 'DeltaAction' and column['event'] >= 0:
                findings.append(f'{where}: DeltaAction on the event side')
            if column['name'] == 'HeldTo' and column['delta'] >= 0:
                findings.append(f'{where}: HeldTo on the delta side')
            otl = column['otl']
            kind = column['type']
            if not otl:
                findings.append(f'{where}: empty OTL type')
            elif kind == 4:
                if not re.fullmatch(r'char\[[1-9][0-9]*\]', otl):
                    findings.append(f'{where}: data type 4 with OTL type "{otl}"')
            elif OTL_BY_TYPE.get(kind) != otl:
                findings.append(f'{where}: data type {kind} with OTL type "{otl}"')
            numbers = [column['delta'], column['event']] + column['delta_aliases'] + column['event_aliases']
            for number in numbers:
                if number < 0:
                    continue
                if number in owner:
                    findings.append(f'{where}: symbol {number} also in {owner[number]}')
                else:
                    owner[number] = where
    return findings


def cpp_string(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


# Names of the builders whose steps the data file leaves unnamed.
STEP_NAMES = {
    51: 'RegisterRepositoryDazAndServerLogTypes',
    52: 'RegisterRepositorySoftwareAndScanLogTypes',
    53: 'RegisterSecurityProductAndSpamLogTypes',
    54: 'RegisterSpamTopDomainsAndTopRecipientsLogTypes',
    55: 'RegisterSpamTopSendersAndScanTargetsLogTypes',
    56: 'RegisterStorageCapacityAndListLogTypes',
    57: 'RegisterSubmittedFilesAndQuillaneLogTypes',
    58: 'RegisterClientTaskEventLogTypes',
    59: 'RegisterAgentDeploymentAndServerTaskLogTypes',
    60: 'RegisterMultiProductTestAndThreatLogTypes',
    61: 'RegisterThreatsMuteLogTypes',
    62: 'RegisterThreatsMuteExchangeLogTypes',
    63: 'RegisterThreatsMuteGroupLogTypes',
    64: 'RegisterWebControlLogTypes',
}


def builder_name(step, members):
    """The builder's name the data gives its step, else the one of
    STEP_NAMES, else BuildLogTypesStepN."""
    named = {family['builder'] for family in members if family.get('builder')}
    if len(named) == 1:
        return named.pop()
    return STEP_NAMES.get(step, f'BuildLogTypesStep{step}')


class Numbers:
    """The number lists of the table, one array; a list is a run in it."""

    def __init__(self):
        self.values = []

    def add(self, values):
        first = len(self.values)
        self.values += values
        return f'{{{first}, {len(values)}}}'


def column_row(column, numbers):
    default = 'nullptr' if column['default'] is None else cpp_string(column['default'])
    return (f'    {{{cpp_string(column["name"])}, {column["delta"]}, {numbers.add(column["delta_aliases"])}, '
            f'{column["event"]}, {numbers.add(column["event_aliases"])}, SymbolDataType::{TYPE_NAMES[column["type"]]}, '
            f'{numbers.add(column["tags"])}, {default}, {cpp_string(column["otl"])}}},')


def family_row(family, first_column, numbers):
    status = family['kind'] == 'status'
    if status:
        types = (f'{family["delta_message_type"]}, {family["event_message_type"]}, '
                 f'{family["status_message_type"]}, {family["delta_log_type"]["value"]}, '
                 f'{family["event_log_type"]["value"]}')
    else:
        types = f'0, {family["event_message_type"]}, 0, 0, {family["event_log_type"]["value"]}'
    return (f'    {{{"true" if status else "false"}, {types}, {numbers.add(family["log_groups"])}, '
            f'{family["extra_number"]}, {"true" if family["multi_product"] else "false"}, {first_column}, '
            f'{len(family["columns"])}}},  // {family_name(family)}')


def table(families):
    """The registration steps as constant rows: steps in step order, each
    with its log types in data order, each with its columns."""
    steps = {}
    for family in families:
        steps.setdefault(family['step'], []).append(family)
    numbers = Numbers()
    column_rows, family_rows, step_rows = [], [], []
    for step in sorted(steps):
        step_rows.append(f'    {{{len(family_rows)}, {len(steps[step])}}},  // {builder_name(step, steps[step])}')
        for family in steps[step]:
            family_rows.append(family_row(family, len(column_rows), numbers))
            column_rows += [column_row(column, numbers) for column in family['columns']]
    number_lines = [', '.join(str(v) for v in numbers.values[i:i + 16]) + ','
                    for i in range(0, len(numbers.values), 16)] or ['0,']
    out = ['// Generated by database/logs/gen/logtypes.py from the log-type data file; do not edit.',
           '#include <iterator>', '', '#include "database/logs/LogTypeTable.h"', '',
           'namespace Brix::Common::Logs', '{', '', 'namespace', '{', '', 'constexpr std::int32_t kNumbers[] = {']
    out += ['    ' + line for line in number_lines]
    out += ['};', '', 'constexpr LogTypeColumnRow kColumns[] = {']
    out += column_rows
    out += ['};', '', 'constexpr LogTypeFamilyRow kFamilies[] = {']
    out += family_rows
    out += ['};', '', 'constexpr LogTypeStepRow kSteps[] = {']
    out += step_rows
    out += ['};', '', '}  // namespace', '', 'const LogTypeTable& GetBuiltInLogTypeTable()', '{',
            '    static constexpr LogTypeTable table{kNumbers, kColumns, kFamilies, kSteps, std::size(kSteps)};',
            '    return table;', '}', '', '}  // namespace Brix::Common::Logs', '']
    return '\n'.join(out)


def constants(families):
    out = ['// Generated by database/logs/gen/logtypes.py from the log-type data file; do not edit.',
           '#pragma once', '', '#include <cstdint>', '',
           '/// Per log type: its number, the bus message type of its records and',
           '/// the symbol number of each of its columns on that side.',
           'namespace Brix::Common::Logs::LogTypeColumns', '{', '']
    for family in families:
        sides = []
        if family['kind'] == 'status':
            sides.append((family['delta_log_type'], family['delta_message_type'], 'delta'))
        sides.append((family['event_log_type'], family['event_message_type'], 'event'))
        for log_type, message_type, side in sides:
            out.append(f'namespace {log_type["name"]}')
            out.append('{')
            out.append(f'constexpr std::int32_t LogType = {log_type["value"]};')
            out.append(f'constexpr std::int32_t MessageType = {message_type};')
            for column in family['columns']:
                if column[side] >= 0:
                    out.append(f'constexpr std::int32_t {column["name"]} = {column[side]};')
            out.append(f'}}  // namespace {log_type["name"]}')
            out.append('')
    out += ['}  // namespace Brix::Common::Logs::LogTypeColumns', '']
    return '\n'.join(out)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    families = []
    for path in sys.argv[2:]:
        with open(path, encoding='utf-8') as data:
            families += json.load(data)['families']
    findings = check(families)
    if findings:
        sys.stderr.write('logtypes.py: the log-type data file breaks its rules:\n')
        sys.stderr.write(''.join(f'  {finding}\n' for finding in findings))
        sys.exit(1)
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, text in (('BuiltInLogTypes.cpp', table(families)), ('LogTypeColumns.h', constants(families))):
        with open(os.path.join(sys.argv[1], name), 'w', encoding='utf-8') as out:
            out.write(text)


if __name__ == '__main__':
    main()
