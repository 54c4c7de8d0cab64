#pragma once
// Base64 as the two-factor record and the app token use it: standard
// alphabet with "=" padding on encoding; decoding stops at the first "=" or
// at any character outside the alphabet and keeps the groups read so far.
#include <string>

namespace zelkorsdk
{
std::string EncodeSeed(const std::string& bytes);
std::string DecodeSeed(const std::string& text);
}  // namespace zelkorsdk
