#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/hierarchy/HierarchyMap.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// The parts of an access list build that need neither the database nor the
// map's lock: the per-user computation on worker threads, the index of the
// rows and their difference against the current list.

using AclRows = std::vector<std::shared_ptr<CObjectAcl>>;
/// A user's uuid text and an object's uuid text.
using AclPair = std::pair<std::string, std::string>;
using UserRightsTable = CHierarchyMap::UserRights::mapped_type;

/// Computes one user's rights table and appends his rows.
using UserAclComputation =
    std::function<void(const CUserSecurity::CUser& user, UserRightsTable& rights, AclRows& rows)>;

/// Object type whose rows stay in the list when a build no longer gives them.
inline constexpr std::int32_t kClientTriggerGroupType = 54;
/// More changed rows than this rewrite the whole table.
inline constexpr std::size_t kDifferentialRebuildLimit = 9999;

/// Workers for `queued` users: the hardware threads (one when the platform
/// reports none), at most one per user, none without users.
unsigned AclWorkerCount(unsigned hardwareThreads, std::size_t queued);

/// Runs `compute` for every user on `workers` threads, each taking the next
/// user of the list, and collects the rows and the rights tables. A user
/// whose computation throws is logged and gets neither rows nor a rights
/// table; the others are not affected. Within one user the rows keep their
/// order; the users' order in `rows` depends on the threads.
void ComputeUserAcls(const std::vector<std::shared_ptr<CUserSecurity::CUser>>& users, unsigned workers,
                     const UserAclComputation& compute, const std::shared_ptr<spdlog::logger>& logger,
                     CHierarchyMap::UserRights& rights, AclRows& rows);

/// Indexes the rows by user and object text; of two rows for one pair the
/// first stays.
void IndexAcl(const AclRows& rows, CHierarchyMap::ObjectAclTable& index);

/// What turns `old` into `fresh`: pairs to delete and rows to insert; a
/// changed row is both. A row of type 54 that `fresh` lacks is kept: it is
/// copied into `fresh` and appended to `kept`, and nothing is written for it.
void DiffAcl(const CHierarchyMap::ObjectAclTable& old, CHierarchyMap::ObjectAclTable& fresh,
             std::vector<AclPair>& toRemove, AclRows& toAdd, AclRows& kept);

/// Whether the table is emptied and written whole rather than changed row by row.
bool IsFullRebuild(std::size_t toRemove, std::size_t toAdd, bool forced);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
