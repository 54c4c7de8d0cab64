/*
 * Recomputes the access list inside the transaction and brings the database table in line with it
 * just before the commit. BeforeCommit reads the placements, has BuildAclInternal compute the new
 * list and its difference, then deletes and inserts through the table functions. The new tables
 * stay in the builder until AfterCommit, so the maps do not change here. An exception leaves
 * BeforeCommit uncaught.
 */
#include <boost/uuid/uuid_io.hpp>
#include <chrono>
#include <thread>

#include "database/hierarchy/AccessRights.h"
#include "database/hierarchy/AclBuilder.h"
#include "database/hierarchy/AclComputation.h"
#include "database/hierarchy/AclTable.h"
#include "database/hierarchy/HierarchyLog.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

using Clock = std::chrono::system_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

void CHierarchyMap::CAclBuilder::BeforeCommit(CTransactionWork& work)
{
    if (!rebuildAcl)
        return;
    const auto& logger = workingCopy->logger;
    otl_connect& connection = work.GetConnection();
    const DatabaseType type = work.GetDatabaseType();

    const auto t0 = Clock::now();
    const Placements placements = ReadObjectPlacements(connection);
    const auto t1 = Clock::now();
    HierarchyLogInfo(logger, "ACL builder - object placement took {}s and read {} objects", Seconds(t0, t1),
                     placements.size());

    AclRows rows;
    bool forced = false;
    std::vector<AclPair> toRemove;
    AclRows toAdd;
    BuildAclInternal(placements, rows, forced, toRemove, toAdd);
    const auto t2 = Clock::now();
    HierarchyLogInfo(
        logger,
        "ACL builder - full rebuild took {}s and ACL list size is {}, number of objects to remove from "
        "ACL is {}, number of objects to add to ACL is {}{}",
        Seconds(t1, t2), rows.size(), toRemove.size(), toAdd.size(),
        forced ? ", full rebuild is forced" : ", will try differential rebuild");

    // Decided once and used for both steps below: an emptied table needs every row, a table
    // changed by pairs needs just the added ones.
    const bool full = IsFullRebuild(toRemove.size(), toAdd.size(), forced);
    if (full)
        DeleteWholeAcl(connection, type);
    else
        DeleteAclPairs(connection, type, toRemove);
    const auto t3 = Clock::now();
    HierarchyLogInfo(logger, "ACL builder - objects removal took {}s", Seconds(t2, t3));

    // Must follow the removal. A changed row is in both lists under the same user and object, so
    // deleting afterwards would take out the row just inserted.
    InsertAclRows(connection, type, full ? rows : toAdd);
    const auto t4 = Clock::now();
    HierarchyLogInfo(logger, "ACL builder - batch objects adding took {}s", Seconds(t3, t4));
    HierarchyLogInfo(logger, "ACL builder - whole operation took {}s", Seconds(t0, t4));
}

void CHierarchyMap::CAclBuilder::BuildAclInternal(const Placements& placements, AclRows& rows, bool& forced,
                                                  std::vector<AclPair>& toRemove, AclRows& toAdd)
{
    // The worker threads read this map at the same time without locking it, so it must not be
    // changed until ComputeUserAcls returns.
    const CHierarchyMap& map = *workingCopy;
    newUserRights->clear();
    std::vector<std::shared_ptr<CUserSecurity::CUser>> queue;
    for (const auto& [user, record] : map.users)
        if (map.aclUsers.count(user) != 0)
            queue.push_back(record);

    const auto compute = [&](const CUserSecurity::CUser& user, UserRightsTable& rights, AclRows& userRows)
    {
        // The rights table comes first because BuildUserAcl reads the levels from it.
        rights = BuildUserRightsTable(map, user);
        BuildUserAcl(map, boost::uuids::to_string(user.userUuid), rights, placements, userRows);
    };
    ComputeUserAcls(queue, AclWorkerCount(std::thread::hardware_concurrency(), queue.size()), compute,
                    map.logger, *newUserRights, rows);

    newObjectAcl->clear();
    IndexAcl(rows, *newObjectAcl);
    // An empty current list tells nothing about rows the table may still hold. The difference
    // could not name them for deletion, so the whole table is rewritten.
    forced = map.objectAcl->empty();
    AclRows kept;
    // Besides filling `kept`, this adds the kept rows to `newObjectAcl`, from which the list is
    // rebuilt below.
    DiffAcl(*map.objectAcl, *newObjectAcl, toRemove, toAdd, kept);
    // The new list as indexed: one row per user and object, the kept rows
    // included, so that a full rewrite leaves the table equal to it.
    rows.clear();
    for (const auto& [user, userRows] : *newObjectAcl)
        for (const auto& [object, row] : userRows)
            rows.push_back(row);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
