#pragma once
// Checks of texts before they are stored or compared: four-byte UTF-8 masked
// for three-byte columns, and whether a host text is an IP address literal.

#include <cstddef>
#include <functional>
#include <string>

namespace Brix::Common::Library
{

/// Checks one part [start, end) of `text`; `rangeEnd` is the end of the range
/// being split.
using PartChecker = std::function<bool(const std::string& text, size_t start, size_t end, size_t rangeEnd)>;

/// Splits [start, end) (end −1: the text's end) at `separator` and checks each
/// part; the search for the next separator begins one character after a
/// part's start. False at the first failing part, when `exactCount` (−1: any)
/// differs from the number of parts, or when it exceeds `maxCount` (−1: no
/// limit).
bool SplitAndCheckParts(const std::string& text, char separator, const PartChecker& checker, int exactCount,
                        int maxCount, size_t start, size_t end);

/// Four dot-separated parts, each empty or decimal digits worth at most 255.
bool IsIpv4Text(const std::string& text);
/// Colon-separated groups of one to four hexadecimal digits, at most one
/// "::", optionally ending in an IPv4 address.
bool IsIpv6Text(const std::string& text);
bool IsIpAddressText(const std::string& text);

/// The text with every four-byte UTF-8 sequence replaced by one "*".
std::string MaskFourByteUtf8(const std::string& text);

}  // namespace Brix::Common::Library
