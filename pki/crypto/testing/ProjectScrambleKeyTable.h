#pragma once
// Test support: the project's scramble key table as the installation ships it.

#include <memory>
#include <string>

#include "pki/crypto/ScrambleKeyTable.h"

namespace Brix::Testing
{

/// The text of the project's table file.
std::string ReadProjectScrambleKeyTableText();

/// Parses and installs the project's table; returns it.
std::shared_ptr<const Brix::Pki::CScrambleKeyTable> InstallProjectScrambleKeyTable();

}  // namespace Brix::Testing
