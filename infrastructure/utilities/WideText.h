#pragma once
// Conversions between UTF-8 byte strings and wide strings of 32-bit code
// points at the boundary of callers that hold wide text.

#include <cstdint>
#include <string>

namespace Brix::Common::Library
{

/// UTF-8 to wide: two- and three-byte sequences decoded, a four-byte
/// sequence as "*"; a lead byte without its continuation bytes stands for
/// itself and " (non utf-8 characters were found)" is appended. Throws
/// std::runtime_error "Input string is not long enough" for a sequence cut off
/// by the end, and "UCS characters greater than 0x1FFFFF are not supported"
/// for any other byte from 0x80 that starts no sequence.
std::wstring DecodeUtf8ToWide(const std::string& text);

/// Appends the UTF-8 form of a code point up to 0x1FFFFF (one to four bytes).
void AppendUtf8(std::string& output, uint32_t codePoint);

/// Wide to UTF-8: code points from 0x10000 to 0x1FFFFF as "*"; the empty text
/// when one lies above 0x1FFFFF. Never throws for bad input.
std::string Utf32ToUtf8String(const std::wstring& text);

}  // namespace Brix::Common::Library
