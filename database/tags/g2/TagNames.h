#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
{

/// The tag names a user gave, each trimmed of leading and trailing white
/// space (as the process's locale classifies it), empty ones dropped, each
/// remaining name once. Letter case and inner white space are kept.
std::unordered_set<std::string> NormalizeTagNames(const std::vector<std::string>& names);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2
