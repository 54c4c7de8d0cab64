/*
 * Loads groups, computers, templates and users through stored routines and hands them to a
 * hierarchy map. The Read functions take a connection, copy the columns by position into new
 * shared records and append these to a list. InstallLoaders wraps them in callbacks with a
 * transaction of their own, while InitializeAcl and AddAclUsers change the map within a
 * transaction work on the database. Each transaction body can run again after a deadlock, so it
 * resets or replaces its results and creates its transaction, work and modifier anew.
 */
#include "database/hierarchy/testing/HierarchyLoaders.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <boost/uuid/uuid_io.hpp>
#include <unordered_map>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/UniqueModifier.h"
#include "database/transactions/Transaction.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Testing
{

namespace
{

namespace Server = Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Database::Common::DAL::OdbcOtl::COtlNocommitLobStream;
using Brix::Database::Common::DAL::OdbcOtl::CTransaction;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::ExecuteWithTransactionRetry;
using Brix::Database::Common::DAL::OdbcOtl::GetProcedureCallSql;

constexpr int kMaxLongSize = 32768;

/// Opens the call of a routine without arguments for reading its rows.
std::unique_ptr<COtlNocommitLobStream> OpenCall(otl_connect& connection, DatabaseType type,
                                                const char* routine)
{
    const std::string sql = GetProcedureCallSql(type, routine, "");
    return std::make_unique<COtlNocommitLobStream>(1, sql.c_str(), connection, true, kMaxLongSize);
}

/// A nullable integer column; -1 for NULL.
std::int32_t ReadId(COtlNocommitLobStream& stream)
{
    // otl_value keeps the null indicator beside the number. A NULL parent id thus arrives as -1,
    // while a stored 0 stays 0.
    otl_value<int> value;
    stream >> value;
    return value.ind ? -1 : value.v;
}

// Reads into a plain int without a null indicator, so the column is expected to hold a number; any
// number but 0 means removed.
bool ReadRemoved(COtlNocommitLobStream& stream)
{
    int removed = 0;
    stream >> removed;
    return removed != 0;
}

/// Every group of the kind, read through the routine that loads them all; a
/// dynamic group's row also holds its order and its template.
void ReadGroups(otl_connect& connection, DatabaseType type, std::int32_t kind, const char* routine,
                std::vector<std::shared_ptr<Server::CGroup>>& groups)
{
    // The stream hands out columns strictly in order, so the reads below must follow the routine's
    // column list. The kind decides whether the order and template columns are present.
    const bool dynamic = kind == Server::CGroup::kDynamicGroup;
    auto stream = OpenCall(connection, type, routine);
    while (!stream->eof())
    {
        auto group = std::make_shared<Server::CGroup>(kind);
        group->id = ReadId(*stream);
        *stream >> group->uuid;
        group->parent_id = ReadId(*stream);
        *stream >> group->parent_uuid;
        // For a static group this read has to be left out: it would consume the group name and
        // shift every column after it.
        if (dynamic)
            group->order = ReadId(*stream);
        *stream >> group->group_name >> group->group_comment;
        if (dynamic)
        {
            group->template_id = ReadId(*stream);
            *stream >> group->template_uuid;
        }
        group->removed = ReadRemoved(*stream);
        // Appends without clearing, which lets the static and the dynamic groups be gathered in
        // one list by two calls.
        groups.push_back(std::move(group));
    }
}

// Appends one record per row and leaves the list as it was when the routine returns none. ReadId
// also serves the muted and type columns and returns -1 for a NULL there.
void ReadComputers(otl_connect& connection, DatabaseType type,
                   std::vector<std::shared_ptr<Server::CComputer>>& computers)
{
    auto stream = OpenCall(connection, type, "usp_computers_load_all");
    while (!stream->eof())
    {
        auto computer = std::make_shared<Server::CComputer>();
        computer->id = ReadId(*stream);
        *stream >> computer->uuid;
        computer->parent_id = ReadId(*stream);
        *stream >> computer->parent_uuid >> computer->computer_name >> computer->computer_comment;
        computer->muted = ReadId(*stream);
        computer->removed = ReadRemoved(*stream);
        computer->computer_type = ReadId(*stream);
        computers.push_back(std::move(computer));
    }
}

/// Runs `read` on a connection of the pool in a transaction of its own,
/// repeated after a deadlock.
void InTransaction(const Pool& pool, DatabaseType type, const char* name,
                   const std::function<void(otl_connect&)>& read)
{
    // The transaction is created inside the repeated body, so each attempt starts a new one.
    // Commit is reached once `read` has returned; if it throws, the exception passes to the retry
    // first. Because `read` may run several times, it has to discard what an earlier attempt left
    // behind.
    ExecuteWithTransactionRetry(type,
                                [&]
                                {
                                    CTransaction transaction(pool, name);
                                    read(transaction.GetConnection());
                                    transaction.Commit();
                                });
}

}  // namespace

// Static groups come before dynamic ones in the shared list: three static and two dynamic groups
// take the places 0 to 2 and 3 to 4. Neither list is cleared here; a caller that may repeat the
// call does that.
void ReadGroupsAndComputers(otl_connect& connection, DatabaseType type,
                            std::vector<std::shared_ptr<Server::CGroup>>& groups,
                            std::vector<std::shared_ptr<Server::CComputer>>& computers)
{
    ReadGroups(connection, type, Server::CGroup::kStaticGroup, "usp_static_groups_load_all", groups);
    ReadGroups(connection, type, Server::CGroup::kDynamicGroup, "usp_dynamic_groups_load_all", groups);
    ReadComputers(connection, type, computers);
}

void ReadDynamicGroupTemplates(otl_connect& connection, DatabaseType type,
                               std::vector<std::shared_ptr<Server::CDynamicGroupTemplate>>& templates)
{
    auto stream = OpenCall(connection, type, "usp_dynamic_group_templates_load_all");
    while (!stream->eof())
    {
        auto loaded = std::make_shared<Server::CDynamicGroupTemplate>();
        loaded->id = ReadId(*stream);
        *stream >> loaded->uuid >> loaded->template_name >> loaded->template_comment;
        // The removed flag sits between the comment and the definition in the row, so it cannot be
        // read last as for groups.
        loaded->removed = ReadRemoved(*stream);
        *stream >> loaded->template_definition >> loaded->template_time_filter;
        templates.push_back(std::move(loaded));
    }
}

// Folds the routine's rows, one per access right, into one record per user. Rows for A, B and A
// again give A with two access rows, then B with one. A user without a row in the result gets no
// record.
std::vector<std::shared_ptr<HierarchyUser>> ReadUsers(otl_connect& connection, DatabaseType type)
{
    std::vector<std::shared_ptr<HierarchyUser>> users;
    // Serves for the lookup alone; `users` shares the same records and keeps the order of first
    // appearance, which an unordered map does not.
    std::unordered_map<std::string, std::shared_ptr<HierarchyUser>> byUuid;
    auto stream = OpenCall(connection, type, "usp_security_users_load_access_rights");
    while (!stream->eof())
    {
        boost::uuids::uuid userUuid{};
        boost::uuids::uuid homeGroup{};
        Server::CUserSecurity::CAccessRow row;
        *stream >> userUuid >> homeGroup >> row.permissionSet >> row.object >> row.read >> row.use >>
            row.write;
        // The subscript inserts an empty pointer for a user not seen before. `user` refers to that
        // slot, so the assignment below fills the map as well.
        auto& user = byUuid[boost::uuids::to_string(userUuid)];
        if (!user)
        {
            user = std::make_shared<HierarchyUser>();
            user->userUuid = userUuid;
            // Taken from the user's first row; the home group in later rows is read to advance the
            // stream but not used.
            user->homeGroup = homeGroup;
            users.push_back(user);
        }
        user->accessRows.push_back(row);
    }
    return users;
}

// The callbacks hold copies of the pool pointer and the type, so they stay usable after this
// function returns and keep the pool alive.
void InstallLoaders(HierarchyMap& published, const Pool& pool, DatabaseType type)
{
    published.hierarchyLoader = [pool, type](auto& groups, auto& computers)
    {
        InTransaction(pool, type, "CStaticGroupsManagementMapper::HierarchyLoader",
                      [&](otl_connect& connection)
                      {
                          // Cleared inside the body and not before it: a repeated attempt would
                          // otherwise append to the records of the failed one.
                          groups.clear();
                          computers.clear();
                          ReadGroupsAndComputers(connection, type, groups, computers);
                      });
    };
    published.dynamicGroupTemplatesLoader = [pool, type](auto& templates)
    {
        InTransaction(pool, type, "CStaticGroupsManagementMapper::DynamicGroupTemplatesLoader",
                      [&](otl_connect& connection)
                      {
                          templates.clear();
                          ReadDynamicGroupTemplates(connection, type, templates);
                      });
    };
    published.usersLoader = [pool, type](auto& users)
    {
        // The assignment replaces the whole list, so a repeated attempt needs no clearing.
        InTransaction(pool, type, "CSecurityManagementMapper::UsersLoader",
                      [&](otl_connect& connection) { users = ReadUsers(connection, type); });
    };
}

std::shared_ptr<HierarchyMap> NewLoadedHierarchy(const std::string& loggerName, const Pool& pool,
                                                 DatabaseType type)
{
    // The null sink drops every message, yet the maps still get a real logger to write to.
    auto logger =
        std::make_shared<spdlog::logger>(loggerName, std::make_shared<spdlog::sinks::null_sink_mt>());
    // The inner map is the working copy and has no map beneath it; the outer one is returned.
    auto published = std::make_shared<HierarchyMap>(std::make_shared<HierarchyMap>(nullptr, logger), logger);
    // This assigns the callbacks to the outer map and runs none of them.
    InstallLoaders(*published, pool, type);
    return published;
}

void InitializeAcl(HierarchyMap& published, const Pool& pool, DatabaseType type)
{
    ExecuteWithTransactionRetry(type,
                                [&]
                                {
                                    // Declared before the work it is registered with, so on
                                    // leaving the body, also by an exception, the work is
                                    // destroyed first while the modifier still exists.
                                    HierarchyMap::CUniqueModifier modifier(published, "ACL initialization");
                                    CTransactionWork work(type, pool, "CSecurityManagementMapper", nullptr,
                                                          nullptr);
                                    modifier.RegisterInTransaction(work);
                                    modifier.MarkSecurityChanged();
                                    // Reads on the work's own connection, so the users come from
                                    // the same transaction that is committed below. The map's
                                    // users loader would open a separate one.
                                    modifier.UpdateUsers(ReadUsers(work.GetConnection(), type));
                                    work.Commit();
                                });
}

// Adds the whole list in one work with one commit, so a deadlock at the last user repeats the
// additions from the first. An empty list still opens and commits a work.
void AddAclUsers(HierarchyMap& published, const Pool& pool, DatabaseType type,
                 const std::vector<std::string>& users)
{
    ExecuteWithTransactionRetry(
        type,
        [&]
        {
            HierarchyMap::CUniqueModifier modifier(published, "Create user context by user uuid");
            CTransactionWork work(type, pool, "CSecurityManagementMapper", nullptr, nullptr);
            modifier.RegisterInTransaction(work);
            for (const auto& user : users)
                modifier.AddAclUser(user);
            work.Commit();
        });
}

}  // namespace Brix::Testing
