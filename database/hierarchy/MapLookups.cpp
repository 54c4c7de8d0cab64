// Look-ups of the published map by which other stores resolve computers and
// groups without the database. None of them filters by a user's rights.

#include <spdlog/spdlog.h>

#include <boost/uuid/uuid_io.hpp>
#include <mutex>
#include <stdexcept>

#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/RecordCopies.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// Gives an empty string both for a computer the map does not hold and for a look-up that failed;
// only the log tells the two apart. The name is copied into the result while the lock is still
// held, so the caller keeps nothing that points into the map.
std::string CHierarchyMap::GetComputerName(const std::string& computer)
{
    try
    {
        // Locking and loading sit inside the try, so a load that throws also ends as a logged
        // error and an empty result.
        std::lock_guard lock(hierarchyMutex);
        LazyLoadHierarchy();
        const auto found = members.find(ParseUuid(computer));
        return found == members.end() ? std::string() : found->second->computer_name;
    }
    catch (const std::exception& error)
    {
        if (logger)
            logger->error("Exception in CHierarchyMap::GetComputerName: {}", error.what());
    }
    catch (...)
    {
        if (logger)
            logger->error("Unknown exception in CHierarchyMap::GetComputerName");
    }
    return {};
}

// False means either that the uuid is not among the members or that the look-up threw, so a caller
// must not take it as proof that the computer is absent.
bool CHierarchyMap::ComputerExists(const std::string& computer)
{
    try
    {
        std::lock_guard lock(hierarchyMutex);
        LazyLoadHierarchy();
        return members.count(ParseUuid(computer)) != 0;
    }
    catch (const std::exception& error)
    {
        if (logger)
            logger->error("Exception in CHierarchyMap::ComputerExists: {}", error.what());
    }
    catch (...)
    {
        if (logger)
            logger->error("Unknown exception in CHierarchyMap::ComputerExists with computerUUID:{}",
                          computer);
    }
    return false;
}

// Returns the uuid text of the direct parent only; GetGroupPathByComputerUuid gives the whole
// chain. The parent is read from the computer's record and is not checked against the groups.
std::string CHierarchyMap::GetComputerParentGroup(const std::string& computer)
{
    try
    {
        std::lock_guard lock(hierarchyMutex);
        LazyLoadHierarchy();
        const auto found = members.find(ParseUuid(computer));
        return found == members.end() ? std::string() : boost::uuids::to_string(found->second->parent_uuid);
    }
    catch (const std::exception& error)
    {
        if (logger)
            logger->error("Exception in CHierarchyMap::GetComputerParentGroup: {}", error.what());
    }
    return {};
}

// Adds to missing without clearing it, so results of several calls can be gathered in one set. One
// lock covers the whole set, which makes the answers belong to a single state of the map. After a
// logged failure, missing keeps what was added before it.
void CHierarchyMap::ComputersExist(const std::set<std::string>& computers, std::set<std::string>& missing)
{
    try
    {
        std::lock_guard lock(hierarchyMutex);
        LazyLoadHierarchy();
        for (const auto& computer : computers)
            if (members.count(ParseUuid(computer)) == 0)
                missing.insert(computer);
    }
    catch (const std::exception& error)
    {
        if (logger)
            logger->error("Exception in CHierarchyMap::ComputersExist: {}", error.what());
    }
    catch (...)
    {
        if (logger)
            logger->error("Unknown exception in CHierarchyMap::ComputersExist");
    }
}

// Appends to both lists and lets exceptions reach the caller, unlike the look-ups above that log
// them. The ids follow the order of the input but not its positions: for three computers of which
// the second is unknown, ids gains two entries and notFound one. A computer given twice yields its
// id twice.
void CHierarchyMap::GetIdsByUuids(const std::vector<std::string>& computers, std::vector<std::int32_t>& ids,
                                  std::vector<std::string>& notFound)
{
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    ids.reserve(computers.size());
    for (const auto& computer : computers)
    {
        const auto found = members.find(ParseUuid(computer));
        if (found != members.end())
            ids.push_back(found->second->id);
        else
            notFound.push_back(computer);
    }
}

// Works as the text overload does, but searches with the uuids as given, so no parsing can fail
// halfway through the list.
void CHierarchyMap::GetIdsByUuids(const std::vector<Uuid>& computers, std::vector<std::int32_t>& ids,
                                  std::vector<Uuid>& notFound)
{
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    ids.reserve(computers.size());
    for (const auto& computer : computers)
    {
        const auto found = members.find(computer);
        if (found != members.end())
            ids.push_back(found->second->id);
        else
            notFound.push_back(computer);
    }
}

// Appends the groups from the direct parent upwards, nearest first, with uuid and name at the same
// index in both lists. For a computer in group B below group A below the root, the order is B, A,
// root. An unknown computer throws before either list is touched.
void CHierarchyMap::GetGroupPathByComputerUuid(const std::string& computer,
                                               std::vector<std::string>& groupUuids,
                                               std::vector<std::string>& groupNames)
{
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    const auto found = members.find(ParseUuid(computer));
    if (found == members.end())
        throw std::runtime_error("GetGroupPathByComputerUuid: computer uuid not found");
    // The climb ends at the first parent uuid that is not among the groups, which is how it stops
    // above the root. A missing group in the middle of the chain therefore shortens the path
    // without an error.
    for (auto group = groups.find(found->second->parent_uuid); group != groups.end();
         group = groups.find(group->second->parent_uuid))
    {
        groupUuids.push_back(boost::uuids::to_string(group->first));
        groupNames.push_back(group->second->group_name);
    }
}

// The second argument is ignored. No lock is taken here because the overload it forwards to takes
// it.
void CHierarchyMap::GetGroupPathByComputerUuid(const std::string& computer, const std::string&,
                                               std::vector<std::string>& groupUuids,
                                               std::vector<std::string>& groupNames)
{
    GetGroupPathByComputerUuid(computer, groupUuids, groupNames);
}

// Parses before the lock is taken, and a failure in parsing goes to the caller.
std::shared_ptr<CGroup> CHierarchyMap::GetGroupByUuidText(const std::string& group)
{
    return GetGroup(ParseUuid(group));
}

// Returns null for an unknown group, otherwise a copy made under the lock. The caller can change
// the copy without touching the record that other users of the map share.
std::shared_ptr<CGroup> CHierarchyMap::GetGroup(const Uuid& group)
{
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    const auto found = groups.find(group);
    return found == groups.end() ? nullptr : CopyGroup(*found->second);
}

std::shared_ptr<CComputer> CHierarchyMap::GetComputer(const std::string& computer)
{
    return GetComputer(ParseUuid(computer));
}

// Hands out a copy for the same reason as GetGroup, and null when the computer is unknown.
std::shared_ptr<CComputer> CHierarchyMap::GetComputer(const Uuid& computer)
{
    std::lock_guard lock(hierarchyMutex);
    LazyLoadHierarchy();
    const auto found = members.find(computer);
    return found == members.end() ? nullptr : CopyComputer(*found->second);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
