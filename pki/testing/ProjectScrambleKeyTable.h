#pragma once
// The project's scramble key table as the installation ships it, for tests.

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "pki/crypto/ScrambleKeyTable.h"

namespace Brix::Testing
{

/// The text of the project's table file.
inline std::string ReadProjectScrambleKeyTableText()
{
    std::ifstream in(BRIX_SCRAMBLE_KEY_TABLE);
    if (!in)
        throw std::runtime_error(std::string("cannot read ") + BRIX_SCRAMBLE_KEY_TABLE);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Parses and installs the project's table; returns it.
inline std::shared_ptr<const Brix::Pki::CScrambleKeyTable> InstallProjectScrambleKeyTable()
{
    auto table = Brix::Pki::CScrambleKeyTable::Parse(ReadProjectScrambleKeyTableText());
    if (!table)
        throw std::runtime_error("the project's scramble key table does not parse");
    Brix::Pki::SetScrambleKeyTable(table);
    return table;
}

}  // namespace Brix::Testing
