#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "database/hierarchy/HierarchyMap.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Copies the changed parts of the working copy into the published map
/// after a commit. The flags name the parts that changed.
class CHierarchyMap::CCommiter : public ITransactionCallback
{
public:
    explicit CCommiter(CHierarchyMap& published) : published(&published) {}

    /// Copies the flagged parts of the working copy into the published map,
    /// under the published map's lock. The records stay shared by both maps.
    /// Rights tables are never changed once shared, so a working copy that
    /// holds other instances than the published map (an edit copied them to
    /// change them) has its security part published as changed.
    void Publish();

    CHierarchyMap* published;
    bool groupsChanged = false;
    bool templatesChanged = false;
    bool computersChanged = false;
    bool securityChanged = false;
};

/// The transaction callback that, at the commit of the transaction that
/// changed the hierarchy, placements or permissions, recomputes the access
/// list, writes it before the commit and publishes the working copy after.
/// Until then the published map is left as it is; when the transaction ends
/// without a commit the working copy is marked for copying afresh.
///
/// Held by shared pointer by the transaction work (and by a unique
/// modifier); it must not outlive the published map.
class CHierarchyMap::CAclBuilder : public CHierarchyMap::CCommiter
{
public:
    /// A user's pair of texts whose row leaves the access list.
    using AclPair = std::pair<std::string, std::string>;
    using AclRows = std::vector<std::shared_ptr<CObjectAcl>>;
    using Placements = std::vector<std::shared_ptr<CObjectPlacement>>;

    /// `alreadyLocked`: the caller holds the working copy's lock. Otherwise
    /// the lock is taken here in one-second attempts: while an exclusive
    /// modification holds it the first failed attempt throws
    /// CDatabaseRetryException, so that the caller repeats its transaction;
    /// after the last attempt a runtime error. Throws when the map has no
    /// working copy.
    CAclBuilder(CHierarchyMap& published, bool rebuildAcl, bool alreadyLocked);
    /// Clears the running operation and unlocks when it took the lock; the
    /// tables it still holds are freed on the published map's releaser.
    ~CAclBuilder() override;

    /// Brings the working copy up to date from the published map: loads the
    /// published map if needed and copies the dirty parts into the working
    /// copy, which then shares its records and rights tables.
    void Begin();

    /// With `rebuildAcl`: reads the placements, computes the access list of
    /// every user of `aclUsers` and writes the difference (or everything)
    /// into "tbl_objects_acl" inside the work's transaction.
    void BeforeCommit(CTransactionWork& work) override;
    /// Hands the new rights and access list to the working copy, publishes
    /// the flagged parts and, after a rebuild, runs the change callback.
    void AfterCommit() override;
    /// Marks both parts of the working copy dirty.
    void AfterRollback() override;

    /// Computes the rows of every user of the working copy's `aclUsers` from
    /// the placements into `newUserRights` and `newObjectAcl`, and what
    /// differs from the working copy's current access list. `rows` receives
    /// every row of the new list, one per user and object. `forced` is set
    /// when there is no current list to compare with.
    void BuildAclInternal(const Placements& placements, AclRows& rows, bool& forced,
                          std::vector<AclPair>& toRemove, AclRows& toAdd);

    /// The lock on the working copy's mutex when this builder took it.
    std::unique_lock<CTimedMutex> lock;
    CHierarchyMap* workingCopy;
    bool rebuildAcl;
    /// Objects created in this transaction, authorized until the commit.
    std::unordered_set<std::string> newObjects;
    std::shared_ptr<UserRights> newUserRights;
    std::shared_ptr<ObjectAclTable> newObjectAcl;

private:
    void TakeLock();
};

/// The name under which a transaction keeps its access list builder; a
/// transaction holds at most one.
inline constexpr const char* kAclBuilderCallbackName = "CHierarchyMap::CAclBuilder";

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
