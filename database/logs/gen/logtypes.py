#!/usr/bin/env python3
"""Turns the log-type data file into the registration steps of the log-type
registry and a header of per-log-type constants.

usage: logtypes.py OUT_DIR DATA.json...

The data files hold registration steps in order; together they are one
table. Writes OUT_DIR/LogTypeBuilders.cpp (one builder function per registration
step, in step order, and GetLogTypeBuilders) and OUT_DIR/LogTypeColumns.h
(per log type its number, its bus message type and its column symbols).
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


def numbers(values):
    return '{' + ', '.join(str(v) for v in values) + '}'


def column_line(column):
    tags = numbers(column['tags'])
    default = '' if column['default'] is None else ', ' + cpp_string(column['default'])
    return (f'        Column({cpp_string(column["name"])}, {column["delta"]}, {numbers(column["delta_aliases"])}, '
            f'{column["event"]}, {numbers(column["event_aliases"])}, SymbolDataType::{TYPE_NAMES[column["type"]]}, '
            f'MakeTags({tags}{default}), {cpp_string(column["otl"])}),')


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


def builders(families):
    steps = {}
    for family in families:
        steps.setdefault(family['step'], []).append(family)
    names = {step: builder_name(step, members) for step, members in steps.items()}
    out = ['// Generated by database/logs/gen/logtypes.py from the log-type data file; do not edit.',
           '#include "database/logs/ColumnRecords.h"', '#include "database/logs/LogTypeRegistry.h"', '',
           'namespace Brix::Common::Logs', '{', '', 'namespace', '{', '']
    for step in sorted(steps):
        out.append(f'void {names[step]}(CLogTypeRegistry& registry)')
        out.append('{')
        for family in steps[step]:
            out.append(f'    // {family_name(family)}')
            out.append('    {')
            out.append('        const SymbolDescriptorArgs columns[] = {')
            out.extend('    ' + column_line(c) for c in family['columns'])
            out.append('        };')
            if family['kind'] == 'status':
                descriptor = (f'{family["delta_message_type"]}, {family["event_message_type"]}, '
                              f'{family["status_message_type"]}, {family["delta_log_type"]["value"]}, '
                              f'{family["event_log_type"]["value"]}')
            else:
                descriptor = f'{family["event_message_type"]}, {family["event_log_type"]["value"]}'
            out.append(f'        auto log = registry.RegisterLogType(std::make_shared<const CLogMessageDescriptor>('
                       f'{descriptor}), MakeOptions({numbers(family["log_groups"])}, {family["extra_number"]}), '
                       f'MakeColumnList(columns, std::size(columns)));')
            if family['multi_product']:
                out.append('        log->SetMultiProduct();')
            else:
                out.append('        static_cast<void>(log);')
            out.append('    }')
        out.append('}')
        out.append('')
    out += ['}  // namespace', '', 'const std::vector<LogTypeBuilder>& GetLogTypeBuilders()', '{',
            '    static const std::vector<LogTypeBuilder> builders = {']
    out += [f'        {names[step]},' for step in sorted(steps)]
    out += ['    };', '    return builders;', '}', '', '}  // namespace Brix::Common::Logs', '']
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
    for name, text in (('LogTypeBuilders.cpp', builders(families)), ('LogTypeColumns.h', constants(families))):
        with open(os.path.join(sys.argv[1], name), 'w', encoding='utf-8') as out:
            out.write(text)


if __name__ == '__main__':
    main()
