#pragma once
// Host-name naming patterns of master images, as administrators write them:
// "#" stands for one character out of a-z and 0-9, "{n}" (either case) for
// one or more of them, and every other character for itself. Matching
// ignores ASCII letter case and covers the whole host name. The pattern is
// read by this matcher alone; its text never becomes an expression of any
// other grammar.

#include <string>

#include "security/authentication/interfaces/ICloneDeviceHwfCache.h"

namespace Brix::Authentication::Server
{

/// Whether the pattern matches the whole host name.
bool MatchesNamingPattern(const std::string& pattern, const std::string& hostName);

/// The first pattern of the list that matches the host name: true with
/// `matched` a copy of it; false when none does. `matched` loses its pattern
/// text first (its other fields stay). `hostName` is lowercased in place.
bool FindMatchingNamingPattern(std::string& hostName, const ICloneDeviceHwfCache::NamingPatterns& patterns,
                               ICloneDeviceHwfCache::NamingPattern& matched);

}  // namespace Brix::Authentication::Server
