/*
 * Translates staff user uuids into database ids from the in-memory tree, without a query of its
 * own per uuid. Each method takes `hierarchyMutex`, lets LazyLoadHierarchy refresh dirty parts,
 * then searches `members`; the lock is held to the end so the tree cannot change between look-ups.
 */
#include <mutex>

#include "database/dialect/SqlHelpers.h"
#include "database/staff/StaffUserGroupHierarchy.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// Results are appended in input order, and a repeated text yields its id twice. With A as 7, X
// unknown and B as 9, `ids` gains 7, 9 and `unknown` gains X, so positions in `ids` need not match
// those in `uuids`.
void CStaffUserGroupHierarchy::GetStaffUserIds(const std::vector<std::string>& uuids,
                                               std::vector<std::int32_t>& ids,
                                               std::vector<std::string>& unknown)
{
    ids.reserve(ids.size() + uuids.size());
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    for (const auto& text : uuids)
    {
        // A malformed text throws here, and the ids appended before it stay.
        const auto user = members.find(ParseUuid(text));
        if (user != members.end())
            ids.push_back(user->second->id);
        else
            unknown.push_back(text);
    }
}

void CStaffUserGroupHierarchy::GetStaffUserIdsByUuid(const std::vector<Uuid>& uuids,
                                                     std::vector<std::int32_t>& ids,
                                                     std::vector<Uuid>& unknown)
{
    ids.reserve(ids.size() + uuids.size());
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    for (const auto& uuid : uuids)
    {
        const auto user = members.find(uuid);
        if (user != members.end())
            ids.push_back(user->second->id);
        else
            unknown.push_back(uuid);
    }
}

void CStaffUserGroupHierarchy::AddStaffUserIdsToMap(const std::vector<Uuid>& uuids,
                                                    std::unordered_map<std::int32_t, Uuid>& idMap,
                                                    std::vector<Uuid>& unknown)
{
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    for (const auto& uuid : uuids)
    {
        const auto user = members.find(uuid);
        if (user != members.end())
            idMap.emplace(user->second->id, uuid);
        else
            unknown.push_back(uuid);
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
