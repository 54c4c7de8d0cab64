#pragma once

#include <span>
#include <string_view>

#include "security/common/interfaces/BlacklistStorage.h"

namespace Brix::Authentication::Common
{

/// One built-in list of the hardware-identifier blacklist: the SHA-1 digests
/// (20 bytes each) of identifier values that many computers share.
struct BuiltInBlacklist
{
    BlacklistType type;
    std::span<const std::string_view> entries;
};

/// The built-in lists by kind, in kind order. Written by gen/blacklists.py
/// from data/blacklists.json, which holds the identifier texts.
std::span<const BuiltInBlacklist> GetBuiltInBlacklists();

}  // namespace Brix::Authentication::Common
