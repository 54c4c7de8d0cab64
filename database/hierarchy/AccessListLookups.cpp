// Filtering object lists by what a console user may read, from the in-memory
// copy of the access list, and resolving computers to their ids.

#include <boost/uuid/uuid_io.hpp>
#include <mutex>

#include "database/hierarchy/HierarchyMap.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using UserAcl = CHierarchyMap::ObjectAclTable::mapped_type;

/// The user's row of the object when it lets him read; null otherwise.
const CObjectAcl* ReadableRow(const UserAcl& acl, const std::string& object)
{
    // A row without the read flag counts the same as no row. The pointer belongs to the access
    // list, so callers use it only while they hold hierarchyMutex.
    const auto row = acl.find(object);
    return row != acl.end() && row->second->read ? row->second.get() : nullptr;
}

// Serves both overloads below. The access list is keyed by uuid text, so uuids are converted
// first, while strings are looked up as they stand and must already have the form that to_string
// writes.
template <class Objects>
void CollectReadableIdsByType(const CHierarchyMap::ObjectAclTable& objectAcl, const std::string& user,
                              const Objects& objects,
                              std::unordered_map<std::int32_t, std::vector<std::int32_t>>& idsByType)
{
    const auto acl = objectAcl.find(user);
    // A user without an access list can read nothing, and the result stays as the caller passed
    // it.
    if (acl == objectAcl.end())
        return;
    for (const auto& object : objects)
    {
        const CObjectAcl* row;
        if constexpr (std::is_same_v<typename Objects::value_type, std::string>)
            row = ReadableRow(acl->second, object);
        else
            row = ReadableRow(acl->second, boost::uuids::to_string(object));
        // Ids are appended without a check for duplicates: an object listed twice in the input
        // appears twice under its type.
        if (row != nullptr)
            idsByType[row->objectType].push_back(row->objectId);
    }
}

}  // namespace

// Objects the user may not read are left out silently. The result is not cleared first, and
// emplace keeps an entry that already exists for an id.
void CHierarchyMap::GetReadableObjectIds(const std::string& user, const std::vector<Uuid>& objects,
                                         std::unordered_map<std::int32_t, Uuid>& readable)
{
    // The lock comes before the load and is held through the lookups, so loading and reading
    // happen as one step for others that take this mutex.
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    const auto acl = objectAcl->find(user);
    if (acl == objectAcl->end())
        return;
    for (const auto& object : objects)
        if (const CObjectAcl* row = ReadableRow(acl->second, boost::uuids::to_string(object)))
            readable.emplace(row->objectId, object);
}

void CHierarchyMap::GetReadableObjectIdsByType(
    const std::string& user, const std::vector<std::string>& objects,
    std::unordered_map<std::int32_t, std::vector<std::int32_t>>& idsByType)
{
    std::lock_guard lock(hierarchyMutex);
    // Has to run before objectAcl is dereferenced, because it may be what fills the table.
    LazyLoadHierarchy();
    CollectReadableIdsByType(*objectAcl, user, objects, idsByType);
}

void CHierarchyMap::GetReadableObjectIdsByType(
    const std::string& user, const std::vector<Uuid>& objects,
    std::unordered_map<std::int32_t, std::vector<std::int32_t>>& idsByType)
{
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    CollectReadableIdsByType(*objectAcl, user, objects, idsByType);
}

// No access rights are checked here. Each uuid goes to one of the two results: known computers to
// ids, the others to notComputers in input order, repeats included.
void CHierarchyMap::GetComputerIdsByUuids(const std::vector<Uuid>& computers,
                                          std::unordered_map<std::int32_t, Uuid>& ids,
                                          std::vector<Uuid>& notComputers)
{
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    for (const auto& uuid : computers)
    {
        const auto computer = members.find(uuid);
        if (computer != members.end())
            ids.emplace(computer->second->id, uuid);
        else
            notComputers.push_back(uuid);
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
