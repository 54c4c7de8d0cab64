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

/// The name under which the server's modules call DecodeUtf8ToWide.
inline std::wstring Utf8ToWideLenient(const std::string& text)
{
    return DecodeUtf8ToWide(text);
}

/// Appends the UTF-8 form of a code point up to 0x1FFFFF (one to four bytes).
void AppendUtf8(std::string& output, uint32_t codePoint);

/// Writes the zero-terminated UTF-32 `text` as zero-terminated UTF-8 into
/// `output` of `size` bytes: surrogates (0xD800 to 0xDFFF) are dropped, code
/// points from 0x10000 to 0x1FFFFF become "*". A code point above 0x1FFFFF
/// (or negative) terminates the output there and gives false; a character
/// that no longer fits ends the output before it, with true.
bool EncodeUtf32ToUtf8(const wchar_t* text, char* output, size_t size);

/// Wide to UTF-8 by EncodeUtf32ToUtf8 (up to the first zero character); the
/// empty text when a code point lies above 0x1FFFFF. Never throws for bad
/// input.
std::string Utf32ToUtf8String(const std::wstring& text);

}  // namespace Brix::Common::Library
