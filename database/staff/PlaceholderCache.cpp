#include <map>
#include <set>

#include "database/staff/StaffUserGroupHierarchy.h"
#include "infrastructure/utilities/staff/TranslateTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

using Brix::Common::Library::Staff::CTranslateTable;
using Brix::Common::Library::Staff::PlaceholderSetter::Invocation;

CStaffUserGroupHierarchy::SharedText CStaffUserGroupHierarchy::CreateFleyweightString(
    const std::string& value)
{
    auto& entry = fleyweightStrings[value];
    if (auto living = entry.lock())
        return living;
    // The last holder of the text takes its value out of the pool. A value
    // whose text went and came back points to the new text, which the old
    // text's release must leave in place.
    SharedText text(new std::string(value),
                    [this](std::string* released)
                    {
                        const auto pooled = fleyweightStrings.find(*released);
                        if (pooled != fleyweightStrings.end() && pooled->second.expired())
                            fleyweightStrings.erase(pooled);
                        delete released;
                    });
    entry = text;
    return text;
}

void CStaffUserGroupHierarchy::AddUserPlaceholderCaching(const MemberPtr& user)
{
    if (!m_placeholderSetter)
        m_placeholderSetter = CTranslateTable::CreateUserDataInvocations();

    // A placeholder is a path of exactly (category, placeholder, usage); the
    // usage is not kept.
    std::map<std::string, std::set<std::string>> found;
    m_placeholderSetter->Invoke(user->data,
                                [&found](const std::string&, std::string&, Invocation& field)
                                {
                                    std::vector<std::string> path;
                                    field.GetPath(path);
                                    if (path.size() == 3)
                                        found[path[0]].insert(path[1]);
                                    return false;
                                });

    auto entry = std::make_shared<UserPlacholders>();
    for (const auto& [category, names] : found)
    {
        auto& list = entry->categories[CreateFleyweightString(category)];
        for (const auto& name : names)
            list.push_back(CreateFleyweightString(name));
    }
    entry->count = entry->categories.size();
    userPlaceholders.erase(user->uuid);
    userPlaceholders.emplace(user->uuid, std::move(entry));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
