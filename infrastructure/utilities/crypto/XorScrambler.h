#pragma once
// The secret scrambler of the console's `encrypted` fields and of stored
// secrets: a position-dependent XOR with the installed scramble key table,
// its key stream depending only on the value's length. It hides, it does not
// encrypt. Raw form: the scrambled bytes; hex form: them in upper-case
// hexadecimal. All operations throw std::runtime_error when no key table is
// installed.

#include <cstddef>
#include <string>

namespace Brix::Common::Library
{

/// The scrambled form of `plain` (raw when `raw`, else hex).
std::string XorScrambleString(const std::string& plain, bool raw);

/// The plain value of `scrambled` given in that form. Hex text must have an
/// even length ("Odd character count in the field.") and only "0"-"9" and
/// "A"-"F" ("Invalid character found in the field.").
std::string XorScrambleBytes(const std::string& scrambled, bool raw);

/// The same into `target`; a null pointer or length 0 leaves it unchanged.
void XorScrambleInto(const char* plain, size_t length, std::string& target, bool raw);
void XorUnscrambleInto(const char* scrambled, size_t length, std::string& target, bool raw);

/// Writes source XOR the key stream of length `length` into `target`.
void ApplyScrambleKey(const unsigned char* source, size_t length, unsigned char* target);

}  // namespace Brix::Common::Library
