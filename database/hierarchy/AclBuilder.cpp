/*
 * Builds and runs the transaction callback that carries hierarchy changes from the working copy to
 * the published map. RequestAclRebuild finds or creates the builder; its constructor locks the
 * working copy and refreshes it through Begin. After the commit, AfterCommit moves the new tables
 * into the working copy and Publish copies the flagged parts to the published map; after a
 * rollback the working copy is marked dirty instead. Where both map locks are held, the working
 * copy's is taken first and the published map's second.
 */
#include "database/hierarchy/AclBuilder.h"

#include <stdexcept>

#include "database/hierarchy/HierarchyLog.h"
#include "database/transactions/DatabaseRetryException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

constexpr const char* kRebuildOperation = "ACL rebuild";

CHierarchyMap* WorkingCopyOf(CHierarchyMap& published)
{
    if (!published.workingCopy)
        throw std::runtime_error("CAclBuilder: the hierarchy map has no working copy");
    return published.workingCopy.get();
}

}  // namespace

// The source side is read without locking it here, so whoever commits must still hold the working
// copy's lock. The target's lock covers the whole copy, so a reader that takes it does not see new
// groups beside old rights.
void CHierarchyMap::CCommiter::Publish()
{
    CHierarchyMap& from = *published->workingCopy;
    CHierarchyMap& to = *published;
    std::lock_guard guard(to.hierarchyMutex);
    if (groupsChanged)
    {
        to.groups = from.groups;
        to.childGroupsByParentUuid = from.childGroupsByParentUuid;
        to.childGroupsByParentId = from.childGroupsByParentId;
    }
    if (templatesChanged)
        to.dynamicGroupTemplates = from.dynamicGroupTemplates;
    if (computersChanged)
    {
        to.members = from.members;
        to.membersByGroup = from.membersByGroup;
        to.computersByName = from.computersByName;
    }
    // Rights tables are never changed once shared, so a working copy whose
    // tables are other instances than the published ones (an edit copied
    // them to change them) is published as changed security.
    if (groupsChanged || securityChanged || to.userRights != from.userRights ||
        to.objectAcl != from.objectAcl)
    {
        // These four move together. Rights tables are keyed by group id, so a change of groups
        // publishes them too, even when no permission was edited.
        to.users = from.users;
        to.aclUsers = from.aclUsers;
        to.userRights = from.userRights;
        to.objectAcl = from.objectAcl;
    }
}

CHierarchyMap::CAclBuilder::CAclBuilder(CHierarchyMap& published, bool rebuildAcl, bool alreadyLocked)
    : CCommiter(published),
      workingCopy(WorkingCopyOf(published)),
      rebuildAcl(rebuildAcl),
      newUserRights(std::make_shared<UserRights>()),
      newObjectAcl(std::make_shared<ObjectAclTable>())
{
    // Here `lock` stays empty, the running operation is not set and Begin is not called. The
    // destructor tells from the empty lock that it must neither clear the operation nor unlock.
    if (alreadyLocked)
    {
        securityChanged = rebuildAcl;
        HierarchyLogInfo(workingCopy->logger, "ACL builder started with already locked hierarchy");
        return;
    }
    TakeLock();
    workingCopy->SetRunningOperation(kRebuildOperation, false);
    try
    {
        Begin();
    }
    catch (...)
    {
        // The destructor does not run for a builder that failed to start.
        workingCopy->SetRunningOperation({}, false);
        // The lock member is already constructed, so unwinding releases the mutex, after the
        // operation name was cleared under it.
        throw;
    }
    securityChanged = rebuildAcl;
    HierarchyLogInfo(workingCopy->logger, "ACL builder started with own lock");
}

// Each pass waits up to `rebuildAttempt`, and the failures are counted from 1. With
// `rebuildAttempts` at 3, failures 1 and 2 go round again and the third throws, unless a priority
// operation ended the wait earlier.
void CHierarchyMap::CAclBuilder::TakeLock()
{
    const CLockWaits& waits = published->lockWaits;
    lock = std::unique_lock(workingCopy->hierarchyMutex, std::defer_lock);
    for (int attempt = 1; !lock.try_lock_for(waits.rebuildAttempt); ++attempt)
    {
        bool priority = false;
        std::string running = workingCopy->GetRunningOperation(priority);
        // An exclusive modification may wait for database locks that this
        // transaction holds: give way at once and have the transaction
        // repeated instead of waiting for it.
        if (priority)
            throw CDatabaseRetryException(
                "It is not possible to complete 'ACL rebuild' as operation '" + running +
                "' is being processed with priority. To avoid possible transaction "
                "collisions this operation needs to be repeated. Please try again.");
        if (attempt >= waits.rebuildAttempts)
        {
            // Asked again because the holder may have changed since the first query; the message
            // then names the latest one.
            running = workingCopy->GetRunningOperation(priority);
            throw std::runtime_error("It is not possible to complete 'ACL rebuild' as operation '" + running +
                                     "' is being processed. Please try again.");
        }
    }
}

CHierarchyMap::CAclBuilder::~CAclBuilder()
{
    // Remembered up front because the unlock comes last: the operation name is cleared and the
    // tables are handed over while the working copy is still locked, so the next holder does not
    // have its own name wiped.
    const bool ownLock = lock.owns_lock();
    if (ownLock)
    {
        workingCopy->SetRunningOperation({}, false);
        HierarchyLogInfo(workingCopy->logger, "ACL builder ended");
    }
    // After a commit these are the replaced tables; freeing them may take
    // long, so the map's releaser does it off this thread.
    published->tableReleaser.Release(std::move(newUserRights));
    published->tableReleaser.Release(std::move(newObjectAcl));
    newObjects.clear();
    if (ownLock)
        lock.unlock();
}

void CHierarchyMap::CAclBuilder::Begin()
{
    CHierarchyMap& from = *published;
    CHierarchyMap& to = *workingCopy;
    {
        std::lock_guard guard(from.hierarchyMutex);
        from.LazyLoadHierarchy();
        // The two parts have separate flags, so a clean part keeps what the working copy holds.
        // The dirty flag is copied along with the loader, which leaves the working copy in the
        // same load state as the published map.
        if (to.hierarchyDirty)
        {
            to.hierarchyLoader = from.hierarchyLoader;
            to.hierarchyDirty = from.hierarchyDirty;
            to.groups = from.groups;
            to.childGroupsByParentUuid = from.childGroupsByParentUuid;
            to.childGroupsByParentId = from.childGroupsByParentId;
            to.dynamicGroupTemplates = from.dynamicGroupTemplates;
            to.members = from.members;
            to.membersByGroup = from.membersByGroup;
            to.computersByName = from.computersByName;
        }
        if (to.usersDirty)
        {
            to.usersLoader = from.usersLoader;
            to.usersDirty = from.usersDirty;
            to.users = from.users;
            to.aclUsers = from.aclUsers;
            to.userRights = from.userRights;
            to.objectAcl = from.objectAcl;
        }
        // Goes through a local variable so that the two callback mutexes are not held at the same
        // time.
        std::function<void()> callback;
        {
            std::lock_guard callbackGuard(from.changeCallbackMutex);
            callback = from.changeCallback;
        }
        std::lock_guard callbackGuard(to.changeCallbackMutex);
        to.changeCallback = std::move(callback);
    }
    // Runs after the published map's lock was released, so loading here does not hold up its
    // users.
    to.LazyLoadHierarchy();
}

void CHierarchyMap::CAclBuilder::AfterCommit()
{
    if (rebuildAcl)
    {
        // The swap must come before Publish, which copies from the working copy and compares table
        // instances. It also leaves the replaced tables in this builder, where the destructor
        // hands them to the releaser.
        std::swap(newUserRights, workingCopy->userRights);
        std::swap(newObjectAcl, workingCopy->objectAcl);
    }
    Publish();
    if (rebuildAcl)
    {
        std::lock_guard guard(workingCopy->changeCallbackMutex);
        if (workingCopy->changeCallback)
            workingCopy->changeCallback();
    }
}

// The working copy may hold edits of the failed transaction. With both flags set the next Begin
// overwrites them from the published map; the tables computed by this builder were not swapped in
// and go away with it.
void CHierarchyMap::CAclBuilder::AfterRollback()
{
    workingCopy->hierarchyDirty = true;
    workingCopy->usersDirty = true;
}

void CHierarchyMap::RequestAclRebuild(CTransactionWork& work, const std::string& objectUuid)
{
    if (const auto builder = work.GetTransactionCallback<CAclBuilder>(kAclBuilderCallbackName))
    {
        // The transaction's own builder (a unique modifier's, too) already
        // holds the working copy: taking the lock again would wait for itself.
        builder->rebuildAcl = true;
        // A builder made without a rebuild becomes one here: BeforeCommit then computes the list
        // and Publish copies the security part.
        builder->securityChanged = true;
        if (!objectUuid.empty())
            builder->newObjects.insert(objectUuid);
        return;
    }
    // Taking the lock can throw, and then nothing has been registered with the transaction. Later
    // requests in the same transaction find this builder by its name and just add their object.
    auto builder = std::make_shared<CAclBuilder>(*this, true, false);
    if (!objectUuid.empty())
        builder->newObjects.insert(objectUuid);
    work.AddTransactionCallback(builder, kAclBuilderCallbackName);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
