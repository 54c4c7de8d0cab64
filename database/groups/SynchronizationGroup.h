#pragma once

#include <algorithm>
#include <locale>
#include <map>
#include <memory>
#include <string>

namespace Brix::Common::Database
{

/// One group of a tree that an import or a directory synchronisation
/// mirrors into a static group: its child groups by exact name and the
/// computers directly in it, by name without regard to case, each with its
/// display name (empty when the source has none). The tree is held through
/// shared pointers from its root; the root stands for the target group and
/// its own name is never used.
struct CSynchronizationGroup
{
    /// Orders names after upper-casing each character in the global locale,
    /// so that names differing only in case are one entry.
    struct NameLessIgnoringCase
    {
        bool operator()(const std::string& left, const std::string& right) const
        {
            const auto& facet = std::use_facet<std::ctype<char>>(std::locale());
            return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                                [&facet](char a, char b)
                                                { return facet.toupper(a) < facet.toupper(b); });
        }
    };

    /// Child name → child; inserting a present name keeps the present child.
    std::map<std::string, std::shared_ptr<CSynchronizationGroup>> groups;
    /// Computer name → display name; inserting a name present in any case
    /// keeps the present entry.
    std::map<std::string, std::string, NameLessIgnoringCase> computers;

    /// The child of that name, added when missing.
    CSynchronizationGroup& Child(const std::string& name)
    {
        auto& child = groups[name];
        if (!child)
            child = std::make_shared<CSynchronizationGroup>();
        return *child;
    }
};

}  // namespace Brix::Common::Database
