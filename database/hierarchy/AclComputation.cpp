/*
 * Computes the access lists of many users in parallel and works out what changed against the
 * current list. ComputeUserAcls gathers rows and rights from the workers, IndexAcl orders the rows
 * by user and object, and DiffAcl compares that index with the old one. The sizes of the
 * difference then decide in IsFullRebuild how the table is written. The maps passed in are not
 * locked here.
 */
#include "database/hierarchy/AclComputation.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <boost/uuid/uuid_io.hpp>
#include <exception>
#include <mutex>
#include <thread>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

void LogUserFailure(const std::shared_ptr<spdlog::logger>& logger, const char* what)
{
    if (logger)
        logger->error(
            "ACL builder - parallel builder failed with: {} - security for users might be calculated "
            "incorrectly",
            what);
}

}  // namespace

// With 8 hardware threads, 3 users get 3 workers and 20 users get 8. A reported 0 threads counts
// as 1, and no users give 0, so that ComputeUserAcls starts no thread.
unsigned AclWorkerCount(unsigned hardwareThreads, std::size_t queued)
{
    const std::size_t available = std::max(hardwareThreads, 1u);
    return static_cast<unsigned>(std::min(available, queued));
}

void ComputeUserAcls(const std::vector<std::shared_ptr<CUserSecurity::CUser>>& users, unsigned workers,
                     const UserAclComputation& compute, const std::shared_ptr<spdlog::logger>& logger,
                     CHierarchyMap::UserRights& rights, AclRows& rows)
{
    std::atomic<std::size_t> next{0};
    std::mutex resultMutex;
    const auto work = [&]
    {
        // The atomic increment hands each index to one worker. The counter may run past the end,
        // by one step per worker, which just ends their loops.
        for (std::size_t index = next++; index < users.size(); index = next++)
        {
            const CUserSecurity::CUser& user = *users[index];
            // A user's results reach the shared containers only when both
            // were computed, so a failing user has neither.
            try
            {
                UserRightsTable userRights;
                AclRows userRows;
                compute(user, userRights, userRows);
                std::lock_guard lock(resultMutex);
                rows.insert(rows.end(), userRows.begin(), userRows.end());
                rights.emplace(boost::uuids::to_string(user.userUuid), std::move(userRights));
            }
            catch (const std::exception& error)
            {
                LogUserFailure(logger, error.what());
            }
            catch (...)
            {
                LogUserFailure(logger, "unknown exception");
            }
        }
    };
    // Declared last and therefore destroyed first: the jthreads join there, while the counter, the
    // mutex and the lambda they refer to still exist. The results are complete once this function
    // returns.
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (unsigned i = 0; i < workers; ++i)
        threads.emplace_back(work);
}

void IndexAcl(const AclRows& rows, CHierarchyMap::ObjectAclTable& index)
{
    for (const auto& row : rows)
        index[row->userUuidText].emplace(boost::uuids::to_string(row->objectUuid), row);
}

// Example: the old list of a user has objects A and B, the fresh one has a changed B and a new C.
// A and B go to `toRemove`, the new B and C to `toAdd`. If A is of type 54, it is put into the
// fresh rows instead and not removed.
void DiffAcl(const CHierarchyMap::ObjectAclTable& old, CHierarchyMap::ObjectAclTable& fresh,
             std::vector<AclPair>& toRemove, AclRows& toAdd, AclRows& kept)
{
    for (const auto& [user, oldRows] : old)
    {
        const auto freshUser = fresh.find(user);
        if (freshUser == fresh.end())
        {
            for (const auto& [object, row] : oldRows)
                toRemove.emplace_back(user, object);
            continue;
        }
        auto& freshRows = freshUser->second;
        for (const auto& [object, oldRow] : oldRows)
        {
            const auto freshRow = freshRows.find(object);
            if (freshRow == freshRows.end())
            {
                if (oldRow->objectType == kClientTriggerGroupType)
                {
                    freshRows.emplace(object, oldRow);
                    kept.push_back(oldRow);
                }
                else
                    toRemove.emplace_back(user, object);
            }
            else if (!(*freshRow->second == *oldRow))
            {
                toRemove.emplace_back(user, object);
                toAdd.push_back(freshRow->second);
            }
        }
        // Rows kept above are in `freshRows` by now, but also in `oldRows`, so they are not added
        // a second time.
        for (const auto& [object, row] : freshRows)
            if (oldRows.count(object) == 0)
                toAdd.push_back(row);
    }
    for (const auto& [user, freshRows] : fresh)
        if (old.count(user) == 0)
            for (const auto& [object, row] : freshRows)
                toAdd.push_back(row);
}

bool IsFullRebuild(std::size_t toRemove, std::size_t toAdd, bool forced)
{
    // A changed row counts twice, as a removal and an addition: 4999 changed rows make 9998 and
    // are written one by one, 5000 make 10000 and rewrite the table.
    return forced || toRemove + toAdd > kDifferentialRebuildLimit;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
