#!/usr/bin/env python3
"""Turns the bus message catalogue's data files into C++ headers and sources.

Data files (messages/catalogue/data/*.msg) hold one class a line:

    <kind> <Area>::<CName> <number> [<member> ...] [@<header>]

  kind     message | request | response | rpcrequest | rpcresponse | task |
           log | data (a data object: derives from CWriteControl only and has
           no number, written as -)
  Area     the namespace below Brix::Common::Message (TasksTriggers, Security)
  number   the class's bus message type in this deliverable's number table
  member   m_<lowerCamelName>:<type>[!<flag>]
  @header  the class is written by hand in that header; the generator only
           includes it and checks its number against the table

Types:
  i8 i16 i32 i64 u8 u16 u32 u64 bool   fixed-width integers and flags
  string                               std::string (also byte payloads)
  wstring                              std::wstring (file paths)
  buuid                                boost::uuids::uuid, held by value
  ptime                                boost::posix_time::ptime (not-a-date-time when unset)
  <Name>                               a generated message or enumeration of types.txt
  list<T> set<T> map<K,V> pair<A,B>    std::vector, std::set, std::map, std::pair
  umap<K,V>                            std::unordered_map, compared as a set of entries
                                       (same size, every key found with an equal value)
  opt<T>                               boost::optional<T>
  ptr<X>                               std::shared_ptr<X>: X is a catalogue class
                                       (CName, or Area::CName) or a class of types.txt

Accessors follow the member type: a const getter (by value for numbers, flags,
enumerations, times and shared pointers, else by const reference), a mutable
getter for class-typed members (not for optionals and shared pointers), and
setters that check the read-only flag before they touch their argument: by
value for numbers, otherwise a copying and a moving overload.
Flags: copy   the const getter returns a copy
       cref   a number or enumeration is returned by const reference and set by const reference
       mut    an optional also has a mutable getter (for callers that fill it in place)

Equality compares the type number, then every member (generated messages as
generated messages, shared pointers by identity, containers element by element
in order, optionals by presence and value) and, for tasks, the task identifiers.

For each area the generator writes <out>/<Area>.h and <out>/<Area>.cpp, the
number table <out>/MessageNumbers.h and an index of every class
(<out>/CatalogueIndex.cpp, its factories in <out>/CatalogueIndexPart<N>.cpp)
that the tests iterate over. It fails on unknown
kinds or types, malformed members and duplicate class names, member names or
numbers.

usage: catalogue.py --types FILE --out-dir DIR [--include-prefix P] [--index] DATAFILE...
       catalogue.py --types FILE --list-outputs DATAFILE...   (prints the files it would write)
"""
import argparse
import os
import re
import sys

KINDS = {
    'message': ('::Brix::Common::Message::CMessage', 'messages/base/Message.h'),
    'request': ('::Brix::Common::Message::CRequest', 'messages/base/Message.h'),
    'response': ('::Brix::Common::Message::CResponse', 'messages/base/Message.h'),
    'rpcrequest': ('::Brix::Common::Message::CRPCRequest', 'messages/base/RPCRequest.h'),
    'rpcresponse': ('::Brix::Common::Message::CRPCResponse', 'messages/base/Message.h'),
    'task': ('::Brix::Common::Message::CTask', 'messages/base/Task.h'),
    'log': ('::Brix::Common::Message::CLogMessage', 'messages/base/Message.h'),
    'data': ('::Brix::Common::Message::CWriteControl', 'messages/base/WriteControl.h'),
}
SCALARS = {
    'i8': 'std::int8_t', 'i16': 'std::int16_t', 'i32': 'std::int32_t', 'i64': 'std::int64_t',
    'u8': 'std::uint8_t', 'u16': 'std::uint16_t', 'u32': 'std::uint32_t', 'u64': 'std::uint64_t',
    'bool': 'bool',
}
FLAGS = {'copy', 'cref', 'mut'}
MEMBER = re.compile(r'^m_([a-z][A-Za-z0-9]*):([^!]+)(?:!(\w+(?:,\w+)*))?$')
CLASS_NAME = re.compile(r'^([A-Z]\w*)::(C[A-Z]\w*)$')
MAX_NUMBER = 0x7fffffff


class CatalogueError(Exception):
    pass


class Type:
    """One member type: its C++ spelling and how accessors treat it."""

    def __init__(self, cpp, style, proto=False):
        self.cpp = cpp
        self.style = style  # 'scalar' (by value), 'value' (class type), 'optional', 'pointer'
        self.headers = set()  # headers a holder of the value must include
        self.forward = set()  # classes only declared
        self.areas = set()  # catalogue areas whose header must be included
        self.proto = proto

    def take(self, *inner):
        for t in inner:
            self.headers |= t.headers
            self.forward |= t.forward
            self.areas |= t.areas
        return self


class Member:
    def __init__(self, name, spec, type_, flags):
        self.word = name[0].upper() + name[1:]
        self.name = 'm_' + name
        self.spec = spec
        self.type = type_
        self.flags = flags


class Class:
    def __init__(self, kind, area, name, number, members, header, where):
        self.kind, self.area, self.name, self.number = kind, area, name, number
        self.source = where.split(':', 1)[0]
        self.raw_members, self.header, self.where = members, header, where
        self.members = []

    @property
    def qualified(self):
        return '%s::%s' % (self.area, self.name)

    @property
    def cpp(self):
        return '::Brix::Common::Message::%s::%s' % (self.area, self.name)


def read_types(path):
    types = {}
    with open(path, encoding='utf-8') as f:
        for lineno, line in enumerate(f, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            fields = line.split()
            if len(fields) not in (3, 4) or fields[1] not in ('proto', 'enum', 'class', 'value'):
                raise CatalogueError('%s:%d: expected "<name> proto|enum|class|value <C++ type> [<header>]"' % (path, lineno))
            if fields[0] in types:
                raise CatalogueError('%s:%d: type %s given twice' % (path, lineno, fields[0]))
            types[fields[0]] = (fields[1], fields[2], fields[3] if len(fields) == 4 else None)
    return types


def read_data_file(path):
    classes = []
    with open(path, encoding='utf-8') as f:
        for lineno, line in enumerate(f, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            where = '%s:%d' % (os.path.basename(path), lineno)
            fields = line.split()
            if len(fields) < 3:
                raise CatalogueError('%s: expected "<kind> <Area>::<CName> <number> <member>..."' % where)
            kind, name, number = fields[:3]
            rest = fields[3:]
            header = None
            if rest and rest[-1].startswith('@'):
                header = rest.pop()[1:]
            if kind not in KINDS:
                raise CatalogueError('%s: unknown kind %s' % (where, kind))
            m = CLASS_NAME.match(name)
            if not m:
                raise CatalogueError('%s: class name %s is not of the form Area::CName' % (where, name))
            if kind == 'data':
                if number != '-':
                    raise CatalogueError('%s: a data object has no type number (write -)' % where)
                number = None
            else:
                if not number.isdigit() or not 0 < int(number) <= MAX_NUMBER:
                    raise CatalogueError('%s: bad type number %s' % (where, number))
                number = int(number)
            classes.append(Class(kind, m.group(1), m.group(2), number, rest, header, where))
    return classes


def split_args(text, where):
    args, depth, cur = [], 0, ''
    for ch in text:
        if ch == '<':
            depth += 1
        elif ch == '>':
            depth -= 1
        if ch == ',' and depth == 0:
            args.append(cur)
            cur = ''
        else:
            cur += ch
    if depth != 0:
        raise CatalogueError('%s: unbalanced <> in type' % where)
    args.append(cur)
    return args


class Resolver:
    def __init__(self, types, classes):
        self.types = types
        self.by_qualified = {c.qualified: c for c in classes}
        self.by_short = {}
        for c in classes:
            self.by_short.setdefault(c.name, []).append(c)

    def resolve(self, spec, owner, where):
        m = re.match(r'^(\w+)<(.*)>$', spec)
        if m:
            outer, args = m.group(1), [self.resolve_arg(a, owner, where) if m.group(1) == 'ptr' else
                                      self.resolve(a, owner, where) for a in split_args(m.group(2), where)]
            arity = {'list': 1, 'set': 1, 'opt': 1, 'ptr': 1, 'map': 2, 'umap': 2, 'pair': 2}
            if outer not in arity:
                raise CatalogueError('%s: unknown container %s' % (where, outer))
            if len(args) != arity[outer]:
                raise CatalogueError('%s: %s takes %d type(s)' % (where, outer, arity[outer]))
            if outer == 'ptr':
                return args[0]
            inner = ', '.join(a.cpp for a in args)
            if outer == 'list':
                t = Type('std::vector<%s>' % inner, 'value').take(*args)
                t.headers.add('<vector>')
            elif outer == 'set':
                t = Type('std::set<%s>' % inner, 'value').take(*args)
                t.headers.add('<set>')
            elif outer == 'map':
                t = Type('std::map<%s>' % inner, 'value').take(*args)
                t.headers.add('<map>')
            elif outer == 'umap':
                t = Type('std::unordered_map<%s>' % inner, 'value').take(*args)
                t.headers.add('<unordered_map>')
            elif outer == 'pair':
                t = Type('std::pair<%s>' % inner, 'value').take(*args)
                t.headers.add('<utility>')
            else:
                t = Type('::boost::optional<%s>' % inner, 'optional').take(*args)
                t.headers.add('<boost/optional.hpp>')
            return t
        if spec in SCALARS:
            t = Type(SCALARS[spec], 'scalar')
            t.headers.add('<cstdint>')
            return t
        if spec == 'string':
            t = Type('std::string', 'value')
            t.headers.add('<string>')
            return t
        if spec == 'wstring':
            t = Type('std::wstring', 'value')
            t.headers.add('<string>')
            return t
        if spec == 'buuid':
            t = Type('::boost::uuids::uuid', 'value')
            t.headers.add('<boost/uuid/uuid.hpp>')
            return t
        if spec == 'ptime':
            t = Type('::boost::posix_time::ptime', 'scalar')
            t.headers.add('<boost/date_time/posix_time/ptime.hpp>')
            return t
        if spec in self.types:
            kind, cpp, header = self.types[spec]
            if kind == 'class':
                raise CatalogueError('%s: %s is only held by shared pointer (ptr<%s>)' % (where, spec, spec))
            t = Type(cpp, 'scalar' if kind == 'enum' else 'value', proto=(kind == 'proto'))
            if header:
                t.headers.add('"%s"' % header)
            return t
        raise CatalogueError('%s: unknown type %s' % (where, spec))

    def resolve_arg(self, spec, owner, where):
        """The pointee of ptr<...>: a catalogue class or a class of types.txt."""
        target = None
        if spec in self.by_qualified:
            target = self.by_qualified[spec]
        elif '::' not in spec and spec in self.by_short:
            same = [c for c in self.by_short[spec] if c.area == owner.area]
            if same:
                target = same[0]
            elif len(self.by_short[spec]) == 1:
                target = self.by_short[spec][0]
            else:
                raise CatalogueError('%s: %s names classes of several areas; write Area::%s' % (where, spec, spec))
        if target is not None:
            t = Type('std::shared_ptr<%s>' % target.cpp, 'pointer')
            t.headers.add('<memory>')
            if target.area == owner.area:
                t.forward.add(target.cpp) if not target.header else t.headers.add('"%s"' % target.header)
            else:
                t.areas.add(target.area)
            return t
        if spec in self.types and self.types[spec][0] == 'class':
            _, cpp, header = self.types[spec]
            t = Type('std::shared_ptr<%s>' % cpp, 'pointer')
            t.headers.add('<memory>')
            if header:
                t.headers.add('"%s"' % header)
            else:
                t.forward.add(cpp)
            return t
        raise CatalogueError('%s: unknown class %s in ptr<>' % (where, spec))


def load(types_path, data_files):
    types = read_types(types_path)
    classes = []
    for path in data_files:
        classes.extend(read_data_file(path))
    seen, numbers = {}, {}
    for c in classes:
        if c.qualified in seen:
            raise CatalogueError('%s: class %s already given at %s' % (c.where, c.qualified, seen[c.qualified].where))
        seen[c.qualified] = c
        if c.number is not None:
            if c.number in numbers:
                raise CatalogueError('%s: type number %d already given to %s' % (c.where, c.number, numbers[c.number].qualified))
            numbers[c.number] = c
    resolver = Resolver(types, classes)
    for c in classes:
        names = set()
        for raw in c.raw_members:
            m = MEMBER.match(raw)
            if not m:
                raise CatalogueError('%s: member %s is not of the form m_name:type[!flag]' % (c.where, raw))
            name, spec, flags = m.group(1), m.group(2), set((m.group(3) or '').split(',')) - {''}
            if flags - FLAGS:
                raise CatalogueError('%s: unknown flag(s) %s' % (c.where, ', '.join(sorted(flags - FLAGS))))
            if name in names:
                raise CatalogueError('%s: member m_%s given twice' % (c.where, name))
            names.add(name)
            t = resolver.resolve(spec, c, c.where)
            if 'cref' in flags and t.style != 'scalar':
                raise CatalogueError('%s: flag cref is for numbers and enumerations' % c.where)
            if 'mut' in flags and t.style != 'optional':
                raise CatalogueError('%s: flag mut is for optionals' % c.where)
            c.members.append(Member(name, spec, t, flags))
        if c.kind in ('request', 'response', 'rpcrequest', 'rpcresponse') and 'requestId' in names:
            raise CatalogueError('%s: m_requestId would hide the request identifier of the base' % c.where)
        if c.header and c.members:
            raise CatalogueError('%s: a hand-written class lists no members here' % c.where)
    return classes


# --- code generation -------------------------------------------------------

MT = '::Brix::Common::Kernel::MessageType'


def accessors(m):
    t, w, n = m.type, m.word, m.name
    out = []
    if t.style == 'scalar':
        if 'cref' in m.flags:
            out.append('    const %s& Get%s() const { return %s; }' % (t.cpp, w, n))
            out.append('    void Set%s(const %s& value)\n    {\n        CheckWritable();\n        %s = value;\n    }' % (w, t.cpp, n))
        else:
            out.append('    %s Get%s() const { return %s; }' % (t.cpp, w, n))
            out.append('    void Set%s(%s value)\n    {\n        CheckWritable();\n        %s = value;\n    }' % (w, t.cpp, n))
        return out
    if t.style == 'pointer' or 'copy' in m.flags:
        out.append('    %s Get%s() const { return %s; }' % (t.cpp, w, n))
    else:
        out.append('    const %s& Get%s() const { return %s; }' % (t.cpp, w, n))
    if t.style == 'value' or (t.style == 'optional' and 'mut' in m.flags):
        out.append('    %s& Get%s()\n    {\n        CheckWritable();\n        return %s;\n    }' % (t.cpp, w, n))
    out.append('    void Set%s(const %s& value)\n    {\n        CheckWritable();\n        %s = value;\n    }' % (w, t.cpp, n))
    out.append('    void Set%s(%s&& value)\n    {\n        CheckWritable();\n        %s = std::move(value);\n    }' % (w, t.cpp, n))
    return out


def class_decl(c):
    base = KINDS[c.kind][0]
    lines = ['class %s : public %s' % (c.name, base), '{', 'public:', '    %s() = default;' % c.name,
             '    ~%s() override;' % c.name]
    if c.kind != 'data':
        lines += ['',
                  '    static constexpr %s GetClassType() { return ::Brix::Common::Message::Numbers::%s::%s; }'
                  % (MT, c.area, c.name),
                  '    %s GetType() const override;' % MT,
                  '    std::string GetTypeName() const override;',
                  '    bool IsEqual(const ::Brix::Common::Kernel::IMessage& other) const override;']
    if c.kind == 'log':
        lines += ['    void Validate() const override;']
    for m in c.members:
        lines.append('')
        lines += accessors(m)
    if c.members:
        lines += ['', 'private:']
        for m in c.members:
            lines.append('    %s %s{};' % (m.type.cpp, m.name))
    lines.append('};')
    return '\n'.join(lines)


def class_defs(c):
    out = ['%s::~%s() = default;' % (c.name, c.name)]
    if c.kind == 'data':
        return '\n'.join(out)
    out.append('')
    out.append('%s %s::GetType() const\n{\n    return GetClassType();\n}' % (MT, c.name))
    out.append('')
    out.append('std::string %s::GetTypeName() const\n{\n    return "%s";\n}' % (c.name, c.name[1:]))
    out.append('')
    body = ['bool %s::IsEqual(const ::Brix::Common::Kernel::IMessage& other) const' % c.name, '{',
            '    if (other.GetType() != GetType())', '        return false;']
    if not c.members and c.kind != 'task':
        body.append('    return true;')
    else:
        body += ['    const auto* that = dynamic_cast<const %s*>(&other);' % c.name,
                 '    if (that == nullptr)', '        return false;']
        terms = []
        if c.kind == 'task':
            terms.append('TaskMembersEqual(*that)')
        terms += ['MemberEquals(%s, that->%s)' % (m.name, m.name) for m in c.members]
        body.append('    return ' + '\n        && '.join(terms) + ';')
    body.append('}')
    out += body
    return '\n'.join(out)


GENERATED = '// Generated by messages/gen/catalogue.py from %s. Do not edit.\n'


def area_header(area, classes, prefix, sources, hand_headers):
    gen = [c for c in classes if not c.header]
    includes, forward, areas = set(), set(), set()
    std = {'<string>', '<utility>'}
    for c in classes:
        if c.header:
            includes.add('"%s"' % c.header)
        else:
            includes.add('"%s"' % KINDS[c.kind][1])
        for m in c.members:
            includes |= m.type.headers
            forward |= m.type.forward
            areas |= m.type.areas
    areas.discard(area)
    # The hand-written classes of the whole catalogue come first: they name
    # the kernel's types relative to Brix::Common, which an area namespace of
    # the same name (Message::Common, Message::Kernel) would hide.
    includes |= {'"%s"' % h for h in hand_headers}
    includes |= std
    includes.add('"%s/MessageNumbers.h"' % prefix)
    includes |= {'"%s/%s.h"' % (prefix, a) for a in areas}
    system = sorted(i for i in includes if i.startswith('<') and '/' not in i)
    third = sorted(i for i in includes if i.startswith('<') and '/' in i)
    ours = sorted(i for i in includes if i.startswith('"'))
    out = [GENERATED % sources, '#pragma once', '']
    for group in (system, third, ours):
        if group:
            out += ['#include %s' % i for i in group] + ['']
    # Forward declarations of the classes that members only point to.
    by_ns = {}
    for cpp in sorted(forward):
        ns, name = cpp.lstrip(':').rsplit('::', 1)
        if ns == 'Brix::Common::Message::' + area:
            continue
        by_ns.setdefault(ns, []).append(name)
    for ns, names in sorted(by_ns.items()):
        out.append('namespace %s\n{\n%s\n}  // namespace %s\n' % (ns, '\n'.join('class %s;' % n for n in names), ns))
    out.append('namespace Brix::Common::Message::%s\n{\n' % area)
    if gen:
        out += ['class %s;' % c.name for c in gen] + ['']
    for c in gen:
        out += [class_decl(c), '']
    out.append('}  // namespace Brix::Common::Message::%s' % area)
    return '\n'.join(out) + '\n'


def area_source(area, classes, prefix, sources):
    out = [GENERATED % sources, '#include "%s/%s.h"' % (prefix, area), '',
           '#include "messages/catalogue/MemberEquals.h"', '',
           'namespace Brix::Common::Message::%s\n{\n' % area,
           'using ::Brix::Common::Message::MemberEquals;', '']
    for c in classes:
        if c.header:
            out.append('static_assert(%s::GetClassType() == ::Brix::Common::Message::Numbers::%s::%s,\n'
                       '              "%s does not carry the number of the catalogue");' % (c.name, area, c.name, c.name))
            out.append('')
    for c in classes:
        if not c.header:
            out += [class_defs(c), '']
    out.append('}  // namespace Brix::Common::Message::%s' % area)
    return '\n'.join(out) + '\n'


def numbers_header(classes, sources):
    out = [GENERATED % sources, '#pragma once', '', '#include "messages/base/MessageType.h"', '',
           '// The bus message type number of every catalogue class in this deliverable.',
           'namespace Brix::Common::Message::Numbers\n{\n']
    for area in sorted({c.area for c in classes}):
        out.append('namespace %s\n{' % area)
        for c in sorted((c for c in classes if c.area == area and c.number is not None), key=lambda c: c.number):
            out.append('inline constexpr %s %s{%d};' % (MT, c.name, c.number))
        out.append('}  // namespace %s\n' % area)
    out.append('}  // namespace Brix::Common::Message::Numbers')
    return '\n'.join(out) + '\n'


# The index's factories make objects of every class, the costliest code of the
# index: they are written in this many sources, areas split among them by
# their number of classes, so that they compile in parallel and none for long.
INDEX_PARTS = 6


def indexed(classes):
    return sorted((c for c in classes if c.number is not None), key=lambda c: c.number)


def factory_name(c):
    return 'Make%s_%s' % (c.area, c.name)


def index_parts(classes):
    """The areas' indexed classes in INDEX_PARTS lists, each area in one, the
    largest area first into the list with the fewest classes so far."""
    by_area = {}
    for c in indexed(classes):
        by_area.setdefault(c.area, []).append(c)
    parts = [[] for _ in range(INDEX_PARTS)]
    for area in sorted(by_area, key=lambda a: (-len(by_area[a]), a)):
        min(parts, key=len).extend(by_area[area])
    return parts


FACTORY_NAMESPACE = 'namespace Brix::Common::Message::CatalogueFactories\n{\n'
FACTORY_TYPE = 'std::shared_ptr<::Brix::Common::Kernel::IMessage>'


def index_source(classes, sources):
    """Every class with a number and its factory of a default object, which
    the index parts define."""
    out = [GENERATED % sources, '#include "messages/catalogue/CatalogueIndex.h"', '', FACTORY_NAMESPACE]
    out += ['%s %s();' % (FACTORY_TYPE, factory_name(c)) for c in indexed(classes)]
    out += ['', '}  // namespace Brix::Common::Message::CatalogueFactories\n',
            'namespace Brix::Common::Message\n{\n', 'namespace\n{\n', 'constexpr CatalogueEntry kEntries[] = {']
    for c in indexed(classes):
        out.append('    {"%s", "%s", %d, &CatalogueFactories::%s},' % (c.qualified, c.kind, c.number, factory_name(c)))
    out += ['};\n', '}  // namespace\n',
            'std::span<const CatalogueEntry> GetCatalogueEntries() noexcept\n{\n    return kEntries;\n}\n',
            '}  // namespace Brix::Common::Message']
    return '\n'.join(out) + '\n'


def index_part_source(part, prefix, sources):
    """The factories of one part's classes."""
    out = [GENERATED % sources, '#include <memory>', '', '#include "messages/base/IMessage.h"']
    out += ['#include "%s"' % h for h in sorted({c.header for c in part if c.header})]
    out += ['#include "%s/%s.h"' % (prefix, a) for a in sorted({c.area for c in part})]
    out += ['', FACTORY_NAMESPACE]
    for c in part:
        out.append('%s %s()\n{\n    return std::make_shared<%s>();\n}\n' % (FACTORY_TYPE, factory_name(c), c.cpp))
    out.append('}  // namespace Brix::Common::Message::CatalogueFactories')
    return '\n'.join(out) + '\n'


def index_part_file(number):
    return 'CatalogueIndexPart%d.cpp' % number


def write_if_changed(path, text):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path + '.tmp', 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(path + '.tmp', path)


def outputs(classes, out_dir, index):
    areas = sorted({c.area for c in classes})
    files = [os.path.join(out_dir, 'MessageNumbers.h')]
    for a in areas:
        files += [os.path.join(out_dir, a + '.h'), os.path.join(out_dir, a + '.cpp')]
    if index:
        files.append(os.path.join(out_dir, 'CatalogueIndex.cpp'))
        files += [os.path.join(out_dir, index_part_file(n)) for n in range(1, INDEX_PARTS + 1)]
    return files


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--types', required=True)
    ap.add_argument('--out-dir')
    ap.add_argument('--include-prefix', default='messages/catalogue')
    ap.add_argument('--index', action='store_true')
    ap.add_argument('--list-outputs', action='store_true')
    ap.add_argument('data_files', nargs='+')
    args = ap.parse_args(argv)
    try:
        classes = load(args.types, args.data_files)
    except (CatalogueError, OSError) as e:
        print('catalogue.py: error: %s' % e, file=sys.stderr)
        return 1
    if args.list_outputs:
        print(';'.join(os.path.basename(f) for f in outputs(classes, '', args.index)))
        return 0
    if not args.out_dir:
        ap.error('--out-dir is required')
    all_sources = ', '.join(sorted(os.path.basename(p) for p in args.data_files))
    os.makedirs(args.out_dir, exist_ok=True)
    write_if_changed(os.path.join(args.out_dir, 'MessageNumbers.h'), numbers_header(classes, all_sources))
    hand_headers = sorted({c.header for c in classes if c.header})
    for area in sorted({c.area for c in classes}):
        mine = [c for c in classes if c.area == area]
        sources = ', '.join(sorted({c.source for c in mine}))
        write_if_changed(os.path.join(args.out_dir, area + '.h'), area_header(area, mine, args.include_prefix, sources, hand_headers))
        write_if_changed(os.path.join(args.out_dir, area + '.cpp'), area_source(area, mine, args.include_prefix, sources))
    if args.index:
        write_if_changed(os.path.join(args.out_dir, 'CatalogueIndex.cpp'), index_source(classes, all_sources))
        for number, part in enumerate(index_parts(classes), 1):
            write_if_changed(os.path.join(args.out_dir, index_part_file(number)),
                             index_part_source(part, args.include_prefix, all_sources))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
