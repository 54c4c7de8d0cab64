/*
 * Converts attribute names for the directory searches and compares name endings without regard to
 * case. Both functions keep no state and leave their arguments unchanged.
 */
#include "modules/platform/directory/DirectoryRecordText.h"

#include <locale>

#include "infrastructure/utilities/WideText.h"

namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
{

std::vector<std::string> ToUtf8Names(const std::vector<std::wstring>& names)
{
    std::vector<std::string> converted;
    converted.reserve(names.size());
    for (const auto& name : names)
        converted.push_back(Utf32ToUtf8String(name));
    return converted;
}

bool EndsWithAnySuffix(const std::wstring& name, const std::vector<std::wstring>& suffixes)
{
    const std::locale locale;
    for (const auto& suffix : suffixes)
    {
        // Must come before the comparison: with a suffix longer than the name, `name.size() - i`
        // would wrap around and index outside the text.
        if (suffix.size() > name.size())
            continue;
        bool same = true;
        for (size_t i = 1; same && i <= suffix.size(); ++i)
            same = std::toupper(name[name.size() - i], locale) ==
                   std::toupper(suffix[suffix.size() - i], locale);
        if (same)
            return true;
    }
    return false;
}

}  // namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
