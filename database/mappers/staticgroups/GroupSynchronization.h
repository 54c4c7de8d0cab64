#pragma once

// The parts of a static group synchronisation: the structure transaction
// that walks the tree, and the batches that change and create computers
// afterwards. What the walk finds lives in one set of the call.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "database/hierarchy/CaseInsensitiveLess.h"
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The settings of one synchronisation call.
struct SynchronizationRequest
{
    Brix::Common::Module::IAuditLog* audit = nullptr;
    std::string user;
    std::string group;
    std::shared_ptr<const CStaticGroupsManagementMapper::CSynchronizationGroup> tree;
    bool uuidKeyed = false;
    std::int32_t collisionsHandling = 0;
    bool displayNameComments = false;
    bool removeExtinctComputers = false;
    bool onlyComputers = false;
    bool removeExtinctGroups = false;
};

/// What the walk of the tree found; rebuilt at every attempt of the
/// structure transaction.
struct SynchronizationSets
{
    /// Computers to create under their key: the name, or with uuid keys the
    /// uuid text; equal keys keep the order in which the walk met them.
    using Creations = std::multimap<std::string, std::shared_ptr<CComputer>, CCaseInsensitiveLess>;

    CStaticGroupsManagementMapper::Groups extinctGroups;
    CStaticGroupsManagementMapper::Computers extinctComputers;
    /// Copies with the display name as their new comment.
    CStaticGroupsManagementMapper::Computers modifications;
    Creations creations;
    /// Names of wanted computers that an extinct computer moved to.
    std::set<std::string, CCaseInsensitiveLess> movedNames;
};

/// The structure transaction: creates the missing groups, removes extinct
/// groups and computers as asked, moves computers that changed place and
/// fills `sets` for the batches.
void SynchronizeStructure(CStaticGroupsManagementMapper& mapper, const SynchronizationRequest& request,
                          SynchronizationSets& sets);
/// The comment changes, at most 100 computers per transaction.
void SynchronizeComments(CStaticGroupsManagementMapper& mapper, const SynchronizationRequest& request,
                         const SynchronizationSets& sets);
/// The creations in key order, at most 100 entries per transaction;
/// `created` receives the results.
void CreateSynchronizedComputers(CStaticGroupsManagementMapper& mapper, const SynchronizationRequest& request,
                                 const SynchronizationSets& sets,
                                 CStaticGroupsManagementMapper::CreatedComputers& created);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
