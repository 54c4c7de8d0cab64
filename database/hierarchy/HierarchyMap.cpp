/*
 * Keeps an index of computers by name in step with the base class's members, and holds the
 * computer limit and the name of the running operation. The limit is guarded by each map's
 * hierarchy mutex, the running operation by a mutex of its own, so asking for it doesn't wait for
 * a hierarchy change.
 */
#include "database/hierarchy/HierarchyMap.h"

#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CHierarchyMap::CHierarchyMap(std::shared_ptr<CHierarchyMap> workingCopy,
                             std::shared_ptr<spdlog::logger> logger)
    : CGroupHierarchyBase(kRootStaticGroup, std::move(logger)), workingCopy(std::move(workingCopy))
{
}

CHierarchyMap::~CHierarchyMap() = default;

void CHierarchyMap::AddMember(const std::shared_ptr<CComputer>& computer)
{
    CGroupHierarchyBase::AddMember(computer);
    computersByName.emplace(computer->computer_name, computer);
}

// The index is searched by uuid, so the entry is found even if the computer's name has changed
// since it was added. The loop must stop after the erase, which invalidates its iterator.
void CHierarchyMap::EraseMember(const Uuid& uuid)
{
    CGroupHierarchyBase::EraseMember(uuid);
    for (auto entry = computersByName.begin(); entry != computersByName.end(); ++entry)
        if (entry->second->uuid == uuid)
        {
            computersByName.erase(entry);
            break;
        }
}

void CHierarchyMap::OnMembersLoaded()
{
    // Cleared first so that no entry of the previous members survives.
    computersByName.clear();
    for (const auto& [uuid, computer] : members)
        computersByName.emplace(computer->computer_name, computer);
}

void CHierarchyMap::SetComputerLimit(std::int32_t limit)
{
    // Follows the chain of working copies to its end. Each lock is released before the next map is
    // locked, so two are never held together here.
    for (CHierarchyMap* map = this; map != nullptr; map = map->workingCopy.get())
    {
        std::lock_guard lock(map->hierarchyMutex);
        map->computerLimit = limit;
    }
}

void CHierarchyMap::SetRunningOperation(const std::string& name, bool priority)
{
    std::lock_guard lock(runningOperationMutex);
    runningOperation = name;
    runningOperationHasPriority = priority;
}

std::string CHierarchyMap::GetRunningOperation(bool& priority)
{
    std::lock_guard lock(runningOperationMutex);
    // With no operation named, priority is reported as false whatever flag was stored.
    priority = !runningOperation.empty() && runningOperationHasPriority;
    return runningOperation;
}

bool CHierarchyMap::IsDynamic(std::int32_t objectType)
{
    if (objectType == CGroup::kDynamicGroup)
        return true;
    if (objectType == CGroup::kStaticGroup)
        return false;
    throw std::runtime_error("IsDynamic: Unknown group type");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
