/*
 * Opens and closes an exclusive modification of the working copy and ties its builder to the
 * caller's transaction. The constructor takes the lock, names the running operation and starts the
 * builder; the destructor undoes this in an order that keeps the lock until last.
 */
#include "database/hierarchy/UniqueModifier.h"

#include <stdexcept>

#include "database/hierarchy/HierarchyLog.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

CHierarchyMap* ModifiedMap(CHierarchyMap& published)
{
    // Runs while the lock member is initialized, so a missing working copy throws before anything
    // is locked.
    if (!published.workingCopy)
        throw std::runtime_error("CUniqueModifier: the hierarchy map has no working copy");
    return published.workingCopy.get();
}

}  // namespace

CHierarchyMap::CUniqueModifier::CUniqueModifier(CHierarchyMap& published, const std::string& operation)
    : lock(ModifiedMap(published)->hierarchyMutex, std::defer_lock), map(published.workingCopy.get())
{
    owns = lock.try_lock_for(published.lockWaits.modifier);
    if (!owns)
    {
        bool priority = false;
        // Read without holding the lock, since its holder is the one being named.
        const std::string running = map->GetRunningOperation(priority);
        throw std::runtime_error("It is not possible to complete '" + operation + "' as operation '" +
                                 running + "' is being processed. Please try again.");
    }
    map->SetRunningOperation(operation, true);
    try
    {
        aclBuilder = std::make_shared<CUniqueAclBuilder>(published, false, true);
        aclBuilder->Begin();
        HierarchyLogInfo(map->logger, "Unique modifier started for '{}'", operation);
    }
    catch (...)
    {
        // The destructor does not run for a modifier that failed to start.
        aclBuilder.reset();
        map->SetRunningOperation({}, false);
        lock.unlock();
        owns = false;
        throw;
    }
}

CHierarchyMap::CUniqueModifier::~CUniqueModifier()
{
    if (owns)
    {
        // Cleared before unlocking, or it could wipe the name that the next modifier has just set.
        map->SetRunningOperation({}, false);
        HierarchyLogInfo(map->logger, "Unique modifier ended");
    }
    // Drops this reference to the builder while the lock is still held.
    aclBuilder.reset();
    if (owns)
        lock.unlock();
}

void CHierarchyMap::CUniqueModifier::RegisterInTransaction(CTransactionWork& work)
{
    work.AddTransactionCallback(aclBuilder, kAclBuilderCallbackName);
}

void CHierarchyMap::CUniqueModifier::AddAclUser(const std::string& user)
{
    // A user already in the set causes no rebuild.
    if (!map->aclUsers.insert(user).second)
        return;
    aclBuilder->rebuildAcl = true;
    aclBuilder->securityChanged = true;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
