/*
 * Sets up the database and the objects the tag tests run on: a group tree with three computers,
 * two staff users, two server tasks and five console users with different rights. Reset clears and
 * seeds the tables, then builds the hierarchies, the access lists, the groups store and the change
 * log over them. It ends in Restart, which makes just the tags facade and its mapper anew and can
 * be called alone to act as a new start on the same data. Neither loads tags; the caller writes
 * its keys and then calls Load on the mapper.
 */
#include "database/tags/management/tests/TagsWorld.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <boost/uuid/string_generator.hpp>

#include "database/hierarchy/testing/AccessSeed.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/mappers/KeyValueAccessMapper.h"
#include "database/odbc/OtlConnect.h"
#include "database/tags/blockstore/Mapper.h"
#include "database/tags/g2/ExistingObjectIds.h"
#include "database/tags/g2/ObjectIdResolution.h"
#include "database/tags/g2/TagsG2DataMapper.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/Statements.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Testing
{

namespace
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

constexpr const char* kAllGroup = "00000000-0000-0000-7001-000000000001";
constexpr const char* kGroupAccessType = "00000000-0000-0000-7004-000000000000";
constexpr const char* kServerTaskAccessType = "00000000-0000-0000-7004-000000000017";
constexpr const char* kNotificationAccessType = "00000000-0000-0000-7004-000000000037";
// Guard stored with the seeded groups, computers and tasks; TagsRemovalTest passes the same 5 with
// the computers it removes.
constexpr long long kSeedGuard = 5;

boost::uuids::uuid U(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

/// Hands every change to the world's current mapper, which a restart
/// replaces while the change log keeps its listeners.
class CCurrentMapper : public Brix::Database::Common::DAL::OdbcOtl::IStaticObjectChangeListener
{
public:
    explicit CCurrentMapper(const CTagsWorld& world) : m_world(world) {}
    void RegisterChange(Brix::Database::Common::DAL::OdbcOtl::CTransactionWork& work, std::int32_t objectType,
                        std::int32_t objectSubtype, const std::string& objectUuid,
                        const std::string& userUuid, std::int32_t operation, std::int64_t previousGuard,
                        std::int64_t newGuard,
                        const Brix::Database::Common::DAL::OdbcOtl::CDatabaseRecord& record) override
    {
        // Needs a mapper in place, which holds from the first Restart on except while Reset
        // rebuilds the world.
        m_world.mapper->RegisterChange(work, objectType, objectSubtype, objectUuid, userUuid, operation,
                                       previousGuard, newGuard, record);
    }

private:
    const CTagsWorld& m_world;
};

/// A console user with one permission set: none on the root group itself,
/// the given flags on the group tree and on the staff tree.
void AddConsoleUser(CAccessSeed& seed, int id, const char* user, bool read, bool use, bool write)
{
    // The id becomes the last digit of the uuid, so it must be a single digit: with 10 the final
    // block would have 13 digits. The offsets below keep the rows apart, for example user 4, group
    // 24, permission set 34.
    const std::string group = "9b000000-0000-4000-8000-00000000000" + std::to_string(id);
    const std::string permissions = "9c000000-0000-4000-8000-00000000000" + std::to_string(id);
    seed.users.push_back({id, U(user), "user" + std::to_string(id), {}});
    seed.securityGroups.push_back({20 + id, U(group), "group" + std::to_string(id)});
    // Rights reach the user in steps: the membership puts the user in the group, the assignment
    // gives the group the permission set, and the set's rows carry the flags.
    seed.memberships.push_back({20 + id, U(group), id, U(user)});
    seed.permissionSets.push_back({30 + id, U(permissions), "set" + std::to_string(id)});
    seed.permissionSetRows.push_back({30 + id, U(kAllGroup), false, false, false});
    seed.permissionSetRows.push_back({30 + id, U(kGroupAccessType), read, use, write});
    seed.permissionSetRows.push_back({30 + id, U(kStaffRoot), read, use, write});
    for (const char* accessType : {kServerTaskAccessType, kNotificationAccessType})
        seed.permissionSetRows.push_back({30 + id, U(accessType), read, use, write});
    seed.assignments.push_back({30 + id, U(permissions), 20 + id, U(group)});
}

}  // namespace

std::string StaffUser(int id)
{
    // Three digits are needed to fill the last uuid block: 201 gives the ending 000000000201.
    return "9f000000-0000-4000-8000-000000000" + std::to_string(id);
}

CTagsWorld::CTagsWorld(const std::string& prefix) : database(prefix)
{
    Reset();
}

void CTagsWorld::Reset()
{
    // The mapper and the groups store hold plain pointers to the hierarchies and the change log,
    // so they go before those objects are replaced further down.
    mapper.reset();
    tags.reset();
    groups.reset();
    database.Clear();
    database.AddGroup(kStaffRoot, "", 900001, "Staff");
    for (int id = 201; id <= 202; ++id)
        database.AddUser(StaffUser(id), kStaffRoot, id, "staff" + std::to_string(id));

    // The deletes stand before the inserts, so old rows with the same ids are gone when the new
    // ones arrive.
    std::vector<std::string> statements;
    for (const char* table :
         {"tbl_static_groups", "tbl_computers", "tbl_objects_placement", "tbl_objects_acl",
          "tbl_security_users", "tbl_security_groups", "tbl_competences", "tbl_security_groups_to_users",
          "tbl_competence_access_rights", "tbl_competences_to_security_groups", "tbl_static_object_changes",
          "tbl_tags_g2_data", "tbl_tags_data", "tbl_tags_metadata", "tbl_tags_attribute", "tbl_tags_zig",
          "tbl_tags_zag"})
        statements.push_back(std::string("DELETE FROM ") + table);
    statements.push_back(
        "DELETE FROM tbl_key_value_pairs WHERE pair_key LIKE 'tag%' OR pair_key = "
        "'initial_static_group_secret'");
    // Ids from 900000 up are spared; the staff root uses 900001.
    statements.push_back("DELETE FROM tbl_static_object_ids WHERE object_id < 900000");
    AddStaticObjectRows(statements, kAllGroup, 1, 10, kSeedGuard);
    AddStaticObjectRows(statements, kOfficeGroup, 3, 10, kSeedGuard);
    CAccessSeed seed;
    seed.staticGroups = {{1, U(kAllGroup), {}, 0, "All"}, {3, U(kOfficeGroup), U(kAllGroup), 1, "Office"}};
    // kPc1, kPc2 and kPc3 get the ids 101, 102 and 103, which the tests name directly.
    int id = 101;
    for (const char* computer : {kPc1, kPc2, kPc3})
    {
        AddStaticObjectRows(statements, computer, id, 11, kSeedGuard);
        seed.computers.push_back({id, U(computer), U(kOfficeGroup), 3, "pc" + std::to_string(id)});
        seed.placements.push_back({id, U(computer), 11, 0, 3, U(kOfficeGroup)});
        ++id;
    }
    // Objects other than computers and staff users are found through the
    // system user's access list.
    AddStaticObjectRows(statements, kNotificationTask, 301, 40, kSeedGuard);
    AddStaticObjectRows(statements, kServerTask, 302, 40, kSeedGuard);
    seed.placements.push_back({301, U(kNotificationTask), 40, 7, 3, U(kOfficeGroup)});
    seed.placements.push_back({302, U(kServerTask), 40, 1, 3, U(kOfficeGroup)});
    ExecuteStatements(database.Cs(), statements);
    AddConsoleUser(seed, 4, TagsServer::TagsG2::kSystemUser, true, true, true);
    // The tags cleanup lists the existing objects in this user's name.
    AddConsoleUser(seed, 5, TagsServer::TagsG2::kAllObjectsUser, true, false, false);
    AddConsoleUser(seed, 1, kAdmin, true, true, true);
    // kReader may read but not use or write; kNobody has none of the three.
    AddConsoleUser(seed, 2, kReader, true, false, false);
    AddConsoleUser(seed, 3, kNobody, false, false, false);
    otl_connect connection;
    // The seed has to be written before the hierarchies and access lists are set up over the same
    // database.
    connection.rlogon(database.Cs().c_str(), 0);
    seed.Write(connection);
    connection.logoff();

    auto logger =
        std::make_shared<spdlog::logger>("tags-world", std::make_shared<spdlog::sinks::null_sink_mt>());
    hierarchy = std::make_shared<TagsServer::CHierarchyMap>(
        std::make_shared<TagsServer::CHierarchyMap>(nullptr, logger), logger);
    InstallLoaders(*hierarchy, database.Pool(), DatabaseType::MySQL);
    // A new change log starts without listeners, so the one added at the end does not pile up from
    // one Reset to the next.
    changes = std::make_unique<TagsServer::CStaticObjectChangesMapper>();
    groups = std::make_shared<TagsServer::CStaticGroupsManagementMapper>(DatabaseType::MySQL, database.Pool(),
                                                                         hierarchy.get(), changes.get());
    InitializeAcl(*hierarchy, database.Pool(), DatabaseType::MySQL);
    AddAclUsers(
        *hierarchy, database.Pool(), DatabaseType::MySQL,
        {kAdmin, kReader, kNobody, TagsServer::TagsG2::kSystemUser, TagsServer::TagsG2::kAllObjectsUser});
    staff = std::make_shared<TagsServer::CStaffUserGroupHierarchy>(kStaffRoot, logger);
    database.InstallLoaders(*staff);
    // The mapper gets one security object for both hierarchies, so a request may mix computers and
    // staff users.
    security = std::make_shared<TagsServer::CUserSecurityComposite>();
    security->AddMember(hierarchy);
    security->AddMember(staff);
    keyValue = std::make_shared<TagsServer::CKeyValueAccessMapper>(DatabaseType::MySQL, database.Pool());
    Restart();
    // Registered here and not in Restart: the change log outlives a restart, and a second listener
    // would hand each change to the mapper twice.
    changes->AddListener(std::make_shared<CCurrentMapper>(*this));
}

void CTagsWorld::Restart()
{
    // Making both the facade and the mapper anew drops what they held in memory, so later answers
    // rest on what the database keeps. Keys, tables and hierarchies stay as they are.
    tags = std::make_shared<TagsServer::CTagsManagement>(
        std::make_shared<TagsServer::CMapper>(DatabaseType::MySQL, database.Pool()), keyValue,
        Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
            Brix::Common::TraceLog::LoggerScope::Tags));
    tags->SetG2Mappers(
        std::make_shared<TagsServer::TagsG2::TagsG2DataMapper>(DatabaseType::MySQL, database.Pool()),
        hierarchy, staff);
    mapper = std::make_shared<TagsServer::CTagsManagementMapper>(
        DatabaseType::MySQL, database.Pool(), security, hierarchy.get(), staff.get(), tags);
}

void CTagsWorld::SetKey(const std::string& key, const std::string& value)
{
    // Takes effect with the next Load; a facade already loaded is not switched.
    keyValue->SetValue(key, value);
}

std::string CTagsWorld::Key(const std::string& key) const
{
    return keyValue->GetValue(key);
}

std::string CTagsWorld::Query(const std::string& sql) const
{
    return QueryText(database.Cs(), sql);
}

}  // namespace Brix::Testing
