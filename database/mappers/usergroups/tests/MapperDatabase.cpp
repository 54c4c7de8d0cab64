/*
 * Prepares the tables, hierarchies and mapper that a test runs against, and seeds staff rows with
 * SQL that goes past the mapper. SetUp empties the shared database first and then builds the
 * mapper on the fixture's own tree, change log and access map, so a test seeds its rows after it.
 * Groups, users and relations each get a change-log row beside their own, and Committed reads back
 * what a separate connection can see.
 */
#include "database/mappers/usergroups/tests/MapperDatabase.h"

#include <boost/uuid/string_generator.hpp>
#include <cstdio>

#include "database/odbc/OtlConnect.h"
#include "database/testing/ResultRows.h"
#include "database/testing/ScratchDatabase.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Testing
{

CStaffDatabase* CUserGroupsMapperTest::s_db = nullptr;

void CUserGroupsMapperTest::SetUp()
{
    s_db->Clear();
    ExecuteOn(s_db->Cs(), "DELETE FROM tbl_static_object_changes");
    s_db->InstallLoaders(m_hierarchy);
    m_mapper = std::make_unique<Mapper>(Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL,
                                        s_db->Pool(), &m_hierarchy, &m_changes, &m_groups);
    m_hierarchy.RequestReload(false);
    m_hierarchy.RequestReload(true);
    // An empty wait lets retries follow one another without delay. The setting is not part of the
    // fixture object, so TearDown has to put nullptr back.
    Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait([] {});
}

void CUserGroupsMapperTest::TearDown()
{
    Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait(nullptr);
}

void CUserGroupsMapperTest::AddGroup(const std::string& uuid, const std::string& parent, std::int32_t id,
                                     const std::string& name)
{
    s_db->AddGroup(uuid, parent, id, name);
    Guard(uuid, 111, 1);
}

void CUserGroupsMapperTest::AddUser(const std::string& uuid, const std::string& parent, std::int32_t id,
                                    const std::string& name, const std::string& sid)
{
    s_db->AddUser(uuid, parent, id, name, sid);
    Guard(uuid, 110, 1);
}

void CUserGroupsMapperTest::Guard(const std::string& uuid, std::int32_t objectType, long long guard)
{
    // The guard is stored as transaction_id, while object_version stays 1. GetUser hands this
    // number back as the version guard, so a user seeded with guard 1 reads as 1.
    ExecuteOn(
        s_db->Cs(),
        "INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version, object_type) "
        "VALUES (" +
            Bytes(uuid) + ", " + std::to_string(guard) + ", 1, " + std::to_string(objectType) + ")");
}

std::int32_t CUserGroupsMapperTest::ObjectId(const std::string& uuid)
{
    Brix::Database::Common::DAL::OdbcOtl::CTransactionWork work(
        Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL, s_db->Pool(), "UserGroupsMapperTest",
        &m_changes, nullptr);
    std::int32_t id = 0;
    // The id is taken in a transaction of its own and committed before returning, so AddRelation's
    // insert, which runs on another connection, starts with no work left open here.
    m_changes.CreateObjectId(work, boost::uuids::string_generator()(uuid), id);
    work.Commit();
    return id;
}

void CUserGroupsMapperTest::AddRelation(const std::string& relation, const std::string& user,
                                        const std::string& computer, bool removed)
{
    ExecuteOn(s_db->Cs(),
              "INSERT INTO tbl_staff_relations (relation_id, relation_uuid, removed, staff_user_uuid, "
              "staff_user_id, computer_uuid, computer_id) VALUES (" +
                  std::to_string(ObjectId(relation)) + ", " + Bytes(relation) + ", " + (removed ? "1" : "0") +
                  ", " + Bytes(user) + ", " + std::to_string(ObjectId(user)) + ", " + Bytes(computer) + ", " +
                  std::to_string(ObjectId(computer)) + ")");
    Guard(relation, 112, 1);
}

std::string CUserGroupsMapperTest::Committed(const std::string& sql)
{
    return CommittedRowsText(s_db->Cs(), sql);
}

std::string CUserGroupsMapperTest::Bytes(const std::string& uuid)
{
    std::string hex;
    for (const auto byte : boost::uuids::string_generator()(uuid))
    {
        char digits[3];
        // Two digits and the terminator fill the three characters. The zero padding matters: byte
        // 0x0e must become "0E", or the 16 bytes would not give the 32 digits UNHEX needs.
        std::snprintf(digits, sizeof digits, "%02X", byte);
        hex += digits;
    }
    return "UNHEX('" + hex + "')";
}

}  // namespace Brix::Testing
