#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Brix::Database::Common::DAL::OdbcOtl
{

/// UTF-16 (zero-terminated, or at most `count` units) to UTF-8: a unit below
/// 0x80 gives one byte, below 0x800 two, any other three; every surrogate
/// unit (0xD800-0xDFFF) gives "*". Stops at the first zero unit.
std::string Utf16ToUtf8(const char16_t* units);
std::string Utf16ToUtf8(const char16_t* units, std::size_t count);

/// The same, except that a whole surrogate pair gives its four-byte
/// character; a lone surrogate unit still gives "*".
std::string Utf16PairsToUtf8(const char16_t* units, std::size_t count);

/// UTF-8 to UTF-16, dropping what is not valid UTF-8 (stray continuation
/// bytes, 0xC0, 0xC1, 0xF5-0xFF, cut-short sequences together with the byte
/// that cuts them, overlong forms, surrogate code points, values above
/// U+10FFFF); characters above U+FFFF become surrogate pairs.
std::u16string Utf8ToUtf16(std::string_view text);

/// The text without what is not valid UTF-8, dropped as Utf8ToUtf16 drops
/// it; valid characters, four-byte ones included, stay as they are.
std::string DropInvalidUtf8(std::string_view text);

/// True when a lead byte of a 4-byte sequence (0xF0-0xF7) occurs where no
/// sequence already begun covers it.
bool ContainsSupplementaryCharacters(std::string_view text);

/// Replaces every lead byte 0xF0-0xF7 and the three bytes after it by "*";
/// two- and three-byte sequences and single bytes are copied.
std::string ReplaceSupplementaryCharacters(std::string_view text);

}  // namespace Brix::Database::Common::DAL::OdbcOtl
