/*
 * Loads the key table text from the path that the build supplies as a macro and makes it the
 * process's table, throwing on failure so that a test cannot continue without it.
 */
#include "pki/crypto/testing/ProjectScrambleKeyTable.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Brix::Testing
{

std::string ReadProjectScrambleKeyTableText()
{
    std::ifstream in(BRIX_SCRAMBLE_KEY_TABLE);
    if (!in)
        throw std::runtime_error(std::string("cannot read ") + BRIX_SCRAMBLE_KEY_TABLE);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::shared_ptr<const Brix::Pki::CScrambleKeyTable> InstallProjectScrambleKeyTable()
{
    auto table = Brix::Pki::CScrambleKeyTable::Parse(ReadProjectScrambleKeyTableText());
    // Checked before installing, so a failed parse leaves the previous table in place.
    if (!table)
        throw std::runtime_error("the project's scramble key table does not parse");
    Brix::Pki::SetScrambleKeyTable(table);
    return table;
}

}  // namespace Brix::Testing
