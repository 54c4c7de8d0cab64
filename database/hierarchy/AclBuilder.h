#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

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
    /// under the published map's lock.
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
class CHierarchyMap::CAclBuilder : public CHierarchyMap::CCommiter
{
public:
    /// `alreadyLocked`: the caller holds the working copy's lock.
    CAclBuilder(CHierarchyMap& published, bool rebuildAcl, bool alreadyLocked);
    ~CAclBuilder() override;

    /// Brings the working copy up to date from the published map.
    void Begin();

    void BeforeCommit(CTransactionWork& work) override;
    void AfterCommit() override;
    void AfterRollback() override;

    /// The lock on the working copy's mutex when this builder took it.
    std::unique_lock<CTimedMutex> lock;
    CHierarchyMap* workingCopy;
    bool rebuildAcl;
    /// Objects created in this transaction, authorized until the commit.
    std::unordered_set<std::string> newObjects;
    std::shared_ptr<UserRights> newUserRights;
    std::shared_ptr<ObjectAclTable> newObjectAcl;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
