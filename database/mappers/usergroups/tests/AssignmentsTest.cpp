#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "DataDefinition/Users/useroperationresult_proto.pb.h"
#include "database/hierarchy/Computer.h"
#include "database/mappers/usergroups/tests/OperationsFixture.h"
#include "database/odbc/OtlConnect.h"
#include "database/staff/StaffUser.h"
#include "database/staff/StaffUserGroup.h"
#include "database/testing/DeadlockBlocker.h"
#include "database/testing/ResultRows.h"
#include "database/testing/ScratchDatabase.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/SecurityException.h"

// Staff users assigned to computers and taken off them through the mapper,
// with the rights checked on either side, and the assignments that go with
// a removed computer or staff user.

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Common::Security::CSecurityException;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::StaticObjectChange;
using Mapper = CUserGroupsManagementMapper;
using testing::ElementsAre;
namespace Users = Brix::Common::DataDefinition::Users;

/// Per result: "<request index> <result name>".
std::vector<std::string> Describe(const Mapper::RelationResults& results)
{
    std::vector<std::string> described;
    for (const auto& result : results)
        described.push_back(std::to_string(result->GetRequestIndex()) + " " +
                            Users::UserOperationResult_Name(result->GetResult()));
    return described;
}

/// A listener that makes the work of the n-th registered change the victim
/// of a real deadlock, once: a second connection holds many rows of a table
/// of its own and then waits for the row the work took, while the work
/// waits for one of the second connection's rows.
class CDeadlockOnce : public Brix::Database::Common::DAL::OdbcOtl::IStaticObjectChangeListener
{
public:
    CDeadlockOnce(const std::string& connectionString, int change) : m_change(change)
    {
        ExecuteOn(connectionString,
                  "CREATE TABLE IF NOT EXISTS ug_ops_rows (id INT PRIMARY KEY, v INT) ENGINE=InnoDB");
        ExecuteOn(connectionString, "DELETE FROM ug_ops_rows");
        std::string rows = "INSERT INTO ug_ops_rows VALUES (1, 0)";
        for (int id = 2; id <= 200; ++id)
            rows += ", (" + std::to_string(id) + ", 0)";
        ExecuteOn(connectionString, rows);
        m_blocker.emplace(connectionString, "ug_ops_rows");
    }
    ~CDeadlockOnce() override { m_blocker->Finish(); }

    void RegisterChange(CTransactionWork& work, std::int32_t, std::int32_t, const std::string&,
                        const std::string&, std::int32_t, std::int64_t, std::int64_t,
                        const CDatabaseRecord&) override
    {
        if (++m_seen != m_change)
            return;
        m_blocker->MakeVictim(work.GetConnection());
    }

private:
    int m_change;
    int m_seen = 0;
    // Logged on once its table is filled.
    std::optional<CDeadlockBlocker> m_blocker;
};

class AssignmentsTest : public CMapperOperationsTest
{
protected:
    using Operation = void (Mapper::*)(Mapper::IAuditLog*, const std::string&,
                                       const std::vector<Mapper::Uuid>&, const std::string&, std::int64_t,
                                       Mapper::RelationResults&);
};

TEST_F(AssignmentsTest, ComputerSideOperationsNeedTheUseRightOnTheComputerBeforeItIsLookedUp)
{
    struct Case
    {
        const char* name;
        Operation operation;
        std::string actingUser;
        std::string computer;
        bool allowed;
        std::string relations;
    };
    // Seeded: Bob on PC1. The reader reads PC1 but may not use it; nobody
    // may use PC3 or a computer the hierarchy does not know.
    const std::vector<Case> cases{
        {"admin adds to PC1", &Mapper::AddUsersToComputer, kAdmin, kPc1, true, "211 101,212 101,214 101"},
        {"admin removes from PC1", &Mapper::RemoveUsersFromComputer, kAdmin, kPc1, true, ""},
        {"reader adds to PC1", &Mapper::AddUsersToComputer, kReader, kPc1, false, "214 101"},
        {"reader removes from PC1", &Mapper::RemoveUsersFromComputer, kReader, kPc1, false, "214 101"},
        {"admin adds to PC3", &Mapper::AddUsersToComputer, kAdmin, kPc3, false, "214 101"},
        {"reader adds to an unknown computer", &Mapper::AddUsersToComputer, kReader, kUnknown, false,
         "214 101"},
        {"admin adds to an unknown computer", &Mapper::AddUsersToComputer, kAdmin, kUnknown, false,
         "214 101"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        SetUp();
        Relate(kBob, kPc1);
        Mapper::RelationResults results;
        const auto call = [&]
        {
            ((*m_mapper).*test.operation)(&m_audit, test.actingUser, Uuids({kAbe, kAnn, kBob}), test.computer,
                                          -1, results);
        };
        if (test.allowed)
            EXPECT_NO_THROW(call());
        else
            EXPECT_THROW(call(), CSecurityException);
        EXPECT_EQ(Relations(), test.relations);
        EXPECT_EQ(results.size(), test.allowed ? 3u : 0u);
    }
}

TEST_F(AssignmentsTest, UsersAddedToAComputerGetAResultEachAndAnAuditEntryPerRelation)
{
    Relate(kBob, kPc1);
    Mapper::RelationResults results;
    m_mapper->AddUsersToComputer(&m_audit, kAdmin, Uuids({kAbe, kBob}), kPc1, -1, results);
    EXPECT_THAT(Describe(results), ElementsAre("0 RELATION_ADDED", "1 RELATION_ALREADY_PRESENT"));
    EXPECT_EQ(Relations(), "211 101,214 101");
    EXPECT_EQ(m_audit.entries.size(), 1u);
    // An unknown staff user in the list fails the whole call.
    results.clear();
    EXPECT_ANY_THROW(
        m_mapper->AddUsersToComputer(&m_audit, kAdmin, Uuids({kAmy, kUnknown}), kPc2, -1, results));
    EXPECT_EQ(Relations(), "211 101,214 101");
}

TEST_F(AssignmentsTest, ComputersOfAStaffUserNeedReadAndWriteOnTheUser)
{
    Mapper::RelationResults results;
    EXPECT_THROW(m_mapper->AddComputersToUser(&m_audit, kReader, Uuids({kPc1}), kAbe, -1, results),
                 CSecurityException);
    EXPECT_THROW(m_mapper->RemoveComputersFromUser(&m_audit, kReader, Uuids({kPc1}), kAbe, -1, results),
                 CSecurityException);
    EXPECT_EQ(Relations(), "");
    EXPECT_TRUE(m_audit.entries.empty());

    // A computer the hierarchy does not know, or one the admin may not use,
    // and a staff user newer than the console's version fail the whole call.
    EXPECT_ANY_THROW(
        m_mapper->AddComputersToUser(&m_audit, kAdmin, Uuids({kPc1, kUnknown}), kAbe, -1, results));
    EXPECT_THROW(m_mapper->AddComputersToUser(&m_audit, kAdmin, Uuids({kPc1, kPc3}), kAbe, -1, results),
                 CSecurityException);
    EXPECT_THROW(m_mapper->AddComputersToUser(&m_audit, kAdmin, Uuids({kPc1}), kAbe, 4, results),
                 Brix::Common::Database::CVersionConflictException);
    EXPECT_EQ(Relations(), "");

    results.clear();
    m_mapper->AddComputersToUser(&m_audit, kAdmin, Uuids({kPc1, kPc2, kPc1}), kAbe, 5, results);
    EXPECT_THAT(Describe(results), ElementsAre("0 RELATION_ADDED", "1 RELATION_ADDED", "2 RELATION_ADDED"));
    // The computer named twice is assigned once.
    EXPECT_EQ(Relations(), "211 101,211 102");

    // Not a staff user of the hierarchy.
    EXPECT_THAT([&] { m_mapper->AddComputersToUser(&m_audit, kAdmin, Uuids({kPc1}), kUnknown, -1, results); },
                testing::ThrowsMessage<CSecurityException>(testing::_));
}

TEST_F(AssignmentsTest, ComputersTakenOffAUserReportEachByItsPlaceInTheRequest)
{
    Relate(kAbe, kPc1);
    Relate(kAbe, kPc2);
    Mapper::RelationResults results;
    m_mapper->RemoveComputersFromUser(&m_audit, kAdmin, Uuids({kPc2, kPc1, kPc2}), kAbe, -1, results);
    EXPECT_THAT(Describe(results),
                ElementsAre("0 RELATION_REMOVED", "1 RELATION_REMOVED", "2 ERROR_USER_NOT_IN_GROUP"));
    EXPECT_EQ(Relations(), "");

    // A computer the acting user may not use ends the call, and nothing of
    // it stays removed.
    Relate(kAbe, kPc1);
    results.clear();
    EXPECT_THROW(m_mapper->RemoveComputersFromUser(&m_audit, kAdmin, Uuids({kPc1, kPc3}), kAbe, -1, results),
                 CSecurityException);
    EXPECT_EQ(Relations(), "211 101");
}

// A deadlock after the first relation of the call was made repeats the
// whole attempt; the results are those of the successful one alone.
TEST_F(AssignmentsTest, ARetriedAssignmentReportsEachItemOnce)
{
    Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait([] {});
    const auto deadlock = std::make_shared<CDeadlockOnce>(s_db->Cs(), 2);
    m_changes->AddListener(deadlock);
    Mapper::RelationResults results;
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(m_mapper->AddUsersToComputer(&m_audit, kAdmin, Uuids({kAbe, kAnn}), kPc1, -1, results));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Retrying deadlocked transaction ...\n");
    Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait(nullptr);
    EXPECT_THAT(Describe(results), ElementsAre("0 RELATION_ADDED", "1 RELATION_ADDED"));
    EXPECT_EQ(Relations(), "211 101,212 101");
}

// The listener: a removed or deleted computer or staff user loses its
// assignments in the work that registers the change, and only when it
// commits.
TEST_F(AssignmentsTest, ARegisteredRemovalOfAComputerOrStaffUserDropsItsAssignments)
{
    struct Case
    {
        const char* name;
        std::int32_t objectType;
        std::string object;
        std::int32_t operation;
        bool commit;
        std::string relations;
    };
    const std::string all = "211 101,212 101,214 102";
    const std::vector<Case> cases{
        {"computer removed", 11, kPc1, 3, true, "214 102"},
        {"computer deleted", 11, kPc1, 10, true, "214 102"},
        {"computer removed, rolled back", 11, kPc1, 3, false, all},
        {"computer changed", 11, kPc1, 2, true, all},
        {"computer created", 11, kPc1, 1, true, all},
        {"staff user deleted", 110, kAbe, 10, true, "212 101,214 102"},
        {"staff user removed, rolled back", 110, kAbe, 3, false, all},
        {"staff group removed", 111, kSales, 3, true, all},
    };
    for (const auto& test : cases)
    {
        for (const bool batch : {false, true})
        {
            SCOPED_TRACE(std::string(test.name) + (batch ? " (batch)" : ""));
            SetUp();
            Relate(kAbe, kPc1);
            Relate(kAnn, kPc1);
            Relate(kBob, kPc2);
            std::unique_ptr<CDatabaseRecord> record;
            if (test.objectType == 11)
                record = std::make_unique<CComputer>();
            else if (test.objectType == 110)
                record = std::make_unique<CStaffUser>();
            else
                record = std::make_unique<CStaffUserGroup>();
            record->uuid = boost::uuids::string_generator()(test.object);
            {
                CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "Test", m_changes.get(), nullptr);
                if (batch)
                    m_changes->RegisterChanges(work, kAdmin,
                                               {StaticObjectChange(-1, test.operation, *record)});
                else
                    m_changes->RegisterChange(work, test.objectType, -1, record->uuid, kAdmin, test.operation,
                                              *record);
                if (test.commit)
                    work.Commit();
            }
            EXPECT_EQ(Relations(), test.relations);
            // Each dropped assignment is registered as deleted.
            const std::size_t dropped = test.relations == all ? 0 : (test.relations == "214 102" ? 2 : 1);
            EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_static_object_changes WHERE object_type = 112 AND "
                                "operation = 10"),
                      std::to_string(dropped));
        }
    }
}

TEST_F(AssignmentsTest, ABatchOfRemovalsDropsTheAssignmentsOfEveryRemovedObjectOnce)
{
    Relate(kAbe, kPc1);
    Relate(kAnn, kPc1);
    Relate(kBob, kPc2);
    Relate(kAmy, kPc3);
    CComputer pc1;
    pc1.uuid = boost::uuids::string_generator()(kPc1);
    CStaffUser bob;
    bob.uuid = boost::uuids::string_generator()(kBob);
    CStaffUser ann;
    ann.uuid = boost::uuids::string_generator()(kAnn);
    CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "Test", m_changes.get(), nullptr);
    // PC1 twice, Ann only changed.
    m_changes->RegisterChanges(work, kAdmin,
                               {StaticObjectChange(-1, 3, pc1), StaticObjectChange(-1, 10, bob),
                                StaticObjectChange(-1, 2, ann), StaticObjectChange(-1, 10, pc1)});
    work.Commit();
    EXPECT_EQ(Relations(), "213 103");
}

}  // namespace
}  // namespace Brix::Testing
