#!/usr/bin/env python3
"""Turns the module list (data/modules.txt) into the factory objects and the
ordered list function of the server program."""
import re
import sys


def main(source, header_out, source_out):
    names = []
    with open(source, encoding="utf-8") as stream:
        for number, line in enumerate(stream, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if not re.fullmatch(r"[A-Za-z][A-Za-z0-9]*", line):
                sys.exit(f"{source}:{number}: not a module name: {line!r}")
            if line in names:
                sys.exit(f"{source}:{number}: module {line} listed twice")
            names.append(line)

    with open(header_out, "w", encoding="utf-8") as out:
        out.write("#pragma once\n// Generated from kernel/hubcore/data/modules.txt; do not edit.\n\n")
        out.write('#include <cstddef>\n\n#include "kernel/core/CommonCoreModule.h"\n')
        out.write('#include "kernel/interfaces/ModuleFactory.h"\n\n')
        for name in names:
            out.write(f"extern Brix::Common::Kernel::ModuleFactory {name}ModuleCreator;\n")
        out.write("\nnamespace Brix::Service\n{\n\n")
        out.write(f"inline constexpr std::size_t kServerModuleCount = {len(names)};\n\n")
        out.write("/// Appends the server's module list, in order, to `modules`; each entry\n"
                  "/// holds a copy of the module's factory as it is at the time of the call\n"
                  "/// (an unassigned factory yields no module).\n")
        out.write("void GetServerModuleList(Brix::Kernel::Common::CCommonCoreModule::ModuleList& modules);\n\n")
        out.write("}  // namespace Brix::Service\n")

    with open(source_out, "w", encoding="utf-8") as out:
        out.write("// Generated from kernel/hubcore/data/modules.txt; do not edit.\n")
        out.write('#include "kernel/hubcore/ModuleCreators.h"\n\n')
        for name in names:
            out.write(f"Brix::Common::Kernel::ModuleFactory {name}ModuleCreator = nullptr;\n")
        out.write("\nnamespace Brix::Service\n{\n\nnamespace\n{\n\n")
        out.write("std::function<Brix::Common::Kernel::IModulePtr()> Copy(Brix::Common::Kernel::ModuleFactory factory)\n{\n")
        out.write("    return [factory]() -> Brix::Common::Kernel::IModulePtr { return factory ? factory() : nullptr; };\n}\n\n")
        out.write("}  // namespace\n\n")
        out.write("void GetServerModuleList(Brix::Kernel::Common::CCommonCoreModule::ModuleList& modules)\n{\n")
        for name in names:
            out.write(f'    modules.emplace_back("{name}", Copy({name}ModuleCreator));\n')
        out.write("}\n\n}  // namespace Brix::Service\n")


if __name__ == "__main__":
    main(*sys.argv[1:4])
