#pragma once
// Small helpers the two enumerators share while they turn search records
// into directory records.

#include <string>
#include <vector>

namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
{

/// The UTF-8 forms of wide attribute names, in order.
std::vector<std::string> ToUtf8Names(const std::vector<std::wstring>& names);

/// True when `name` ends with one of `suffixes`, both sides upper-cased
/// character by character in the global locale; an empty suffix matches
/// every name.
bool EndsWithAnySuffix(const std::wstring& name, const std::vector<std::wstring>& suffixes);

}  // namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
