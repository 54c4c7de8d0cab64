/*
 * Checks the log of object changes: every registration gives the object a new guard and the next
 * version, writes both back into the record and tells the listeners in the same transaction. Most
 * tests open a work, register through the shared mapper and read the row back on that same work,
 * because other connections see nothing before the commit. Further tests cover object ids, lookups
 * by uuid and by type, and whole batches. The last one needs no database and compares the SQL
 * Server statements as text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>

#include "database/mappers/UuidTemporaryTable.h"
#include "database/mappers/tests/ChangeLogFixture.h"
#include "database/routines/RoutineScripts.h"
#include "database/testing/SqlServerCallCheck.h"

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::ObjectGuardAndVersion;
using Brix::Database::Common::DAL::OdbcOtl::ObjectIdTargets;
using Brix::Database::Common::DAL::OdbcOtl::ProcedureCall;
using Brix::Database::Common::DAL::OdbcOtl::Server::CUuidTemporaryTable;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

// Random uuids keep the rows of one test from matching the queries of another.
boost::uuids::uuid NewUuid()
{
    return boost::uuids::random_generator()();
}

class StaticObjectChangesMapperTest : public ChangeLogTest
{
protected:
    /// transaction_id|object_version|created_transaction_id|user|type|operation of the object's row.
    static std::string ChangeRow(CTransactionWork& work, const boost::uuids::uuid& uuid)
    {
        return Rows(
            work,
            "SELECT transaction_id, object_version, created_transaction_id, HEX(user_uuid), object_type, "
            "operation FROM tbl_static_object_changes WHERE object_uuid = " +
                UuidLiteral(uuid));
    }
    // The guard of an object is the transaction id of its latest change. The object must have a
    // row, since std::stoll throws on text without a number.
    static std::int64_t Guard(CTransactionWork& work, const boost::uuids::uuid& uuid)
    {
        return std::stoll(Rows(
            work,
            "SELECT transaction_id FROM tbl_static_object_changes WHERE object_uuid = " + UuidLiteral(uuid)));
    }
    /// The session's count of statements received, read on the work's connection.
    static std::int64_t Questions(CTransactionWork& work)
    {
        return ReadSessionCounters(work.GetConnection()).at("QUESTIONS");
    }
};

TEST_F(StaticObjectChangesMapperTest, EachRegistrationGivesANewGuardAndTheNextVersion)
{
    const std::string user = "00000000-0000-0000-7002-000000000002";
    auto work = Work();
    CTestObject record;
    record.uuid = NewUuid();

    // The arguments after the work are type, subtype, object, user, operation and record; the
    // listener texts below show the first two as "50/7".
    changes.RegisterChange(*work, CTestObject::kType, 7, record.uuid, user, 1, record);
    const std::int64_t first = Guard(*work, record.uuid);
    // On the first change the guard is also the id of the creating transaction, and the version
    // starts at 1.
    EXPECT_EQ(ChangeRow(*work, record.uuid), std::to_string(first) + "|1|" + std::to_string(first) +
                                                 "|00000000000000007002000000000002|50|1");
    EXPECT_EQ(record.guard, first);
    EXPECT_EQ(record.objectVersion, 1);
    // Remembers the creation time to show below that a later change does not move it.
    const std::string created = Rows(*work,
                                     "SELECT created_timestamp FROM tbl_static_object_changes WHERE "
                                     "object_uuid = " +
                                         UuidLiteral(record.uuid));

    changes.RegisterChange(*work, CTestObject::kType, 7, record.uuid, user, 2, record);
    const std::int64_t second = Guard(*work, record.uuid);
    // Guards only have to grow; other registrations may take numbers in between, so the test does
    // not expect first + 1.
    EXPECT_GT(second, first);
    // The second change moves the guard, version and operation, while the creating transaction
    // stays the first one.
    EXPECT_EQ(ChangeRow(*work, record.uuid), std::to_string(second) + "|2|" + std::to_string(first) +
                                                 "|00000000000000007002000000000002|50|2");
    EXPECT_EQ(Rows(*work, "SELECT created_timestamp FROM tbl_static_object_changes WHERE object_uuid = " +
                              UuidLiteral(record.uuid)),
              created);
    EXPECT_EQ(record.guard, second);
    EXPECT_EQ(record.objectVersion, 2);
    // Listeners get the guard before and after the change. A record that was never registered
    // starts at -1, and the second entry begins where the first one ended.
    EXPECT_THAT(listener->heard, ElementsAre("50/7 " + user + " op 1 -1->" + std::to_string(first),
                                             "50/7 " + user + " op 2 " + std::to_string(first) + "->" +
                                                 std::to_string(second)));

    // The same numbers through the readers, inside the work.
    EXPECT_EQ(changes.GetLastTransactionId(*work), second);
    std::int64_t guard = 0;
    std::uint32_t version = 0;
    changes.GetObjectGuardAndObjectVersion(*work, record.uuid, guard, version);
    EXPECT_EQ(guard, second);
    EXPECT_EQ(version, 2u);
    // Set back to 0 so that the value checked next can only come from GetObjectGuard.
    guard = 0;
    changes.GetObjectGuard(*work, record.uuid, guard);
    EXPECT_EQ(guard, second);
}

TEST_F(StaticObjectChangesMapperTest, AUserTextThatIsNoUuidIsStoredAsAllOnes)
{
    // Braces around a uuid are accepted and dropped. Text that does not parse, the empty one
    // included, is stored as sixteen FF bytes and does not fail the registration.
    const struct
    {
        const char* user;
        const char* stored;
    } cases[] = {{"{0A1B2C3D-0000-0000-0000-00000000ABCD}", "0A1B2C3D00000000000000000000ABCD"},
                 {"", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
                 {"not a uuid", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}};
    auto work = Work();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.user);
        CTestObject record;
        // A new object for each case, so the query finds only the row that case wrote.
        record.uuid = NewUuid();
        changes.RegisterChange(*work, CTestObject::kType, -1, record.uuid, c.user, 1, record);
        EXPECT_EQ(Rows(*work, "SELECT HEX(user_uuid) FROM tbl_static_object_changes WHERE object_uuid = " +
                                  UuidLiteral(record.uuid)),
                  c.stored);
    }
}

TEST_F(StaticObjectChangesMapperTest, ListenersWriteInTheWritersTransactionAndARollbackUndoesBoth)
{
    // Makes the listener insert a row into heard_changes for each change it is told of.
    listener->writes = true;
    CTestObject record;
    record.uuid = NewUuid();
    const std::string registered =
        "SELECT COUNT(*) FROM tbl_static_object_changes WHERE object_uuid = " + UuidLiteral(record.uuid);
    const std::string heard =
        "SELECT COUNT(*) FROM heard_changes WHERE object_uuid = " + UuidLiteral(record.uuid);
    {
        // This work ends without Commit, so leaving the block rolls back the change row and the
        // listener's row together.
        auto work = Work("rolled back");
        changes.RegisterChange(*work, CTestObject::kType, -1, record.uuid, "", 1, record);
        // Inside the work the listener's row is already there, so the 0 found afterwards is due to
        // the rollback.
        EXPECT_EQ(Rows(*work, heard), "1");
    }
    EXPECT_EQ(Committed(registered), "0");
    EXPECT_EQ(Committed(heard), "0");
    {
        auto work = Work("committed");
        changes.RegisterChange(*work, CTestObject::kType, -1, record.uuid, "", 1, record);
        // Nothing is visible outside the work before it commits.
        EXPECT_EQ(Committed(heard), "0");
        work->Commit();
    }
    EXPECT_EQ(Committed(registered), "1");
    EXPECT_EQ(Committed(heard), "1");
}

TEST_F(StaticObjectChangesMapperTest, AListenerThatRefusesAbortsTheRegistrationAndLaterOnesHearNothing)
{
    listener->refuse = true;
    // Added after the refusing listener, so it is next in turn and shows whether the notification
    // stops at the exception.
    const auto later = std::make_shared<CRecordingListener>();
    changes.AddListener(later);
    auto work = Work();
    CTestObject record;
    record.uuid = NewUuid();
    // The listener's exception reaches the caller unchanged, which leaves it to the caller to
    // abandon the work.
    EXPECT_THAT([&] { changes.RegisterChange(*work, CTestObject::kType, -1, record.uuid, "", 1, record); },
                ThrowsMessage<std::runtime_error>("refused"));
    EXPECT_THAT(later->heard, IsEmpty());
}

TEST_F(StaticObjectChangesMapperTest, ObjectIdsAreMadeOncePerUuid)
{
    auto work = Work();
    const boost::uuids::uuid known = NewUuid();
    // Starts at -1, a value no created id has, so an output left unset fails the checks.
    std::int32_t first = -1, again = -1, other = -1;
    changes.CreateObjectId(*work, known, first);
    changes.CreateObjectId(*work, known, again);
    changes.CreateObjectId(*work, NewUuid(), other);
    EXPECT_GT(first, 0);
    EXPECT_EQ(again, first);
    EXPECT_NE(other, first);

    // Many at once: the known uuid keeps its id, the new ones get their own;
    // a second call on the same session replaces the table of the first.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        std::int32_t knownId = -1, newId = -1, secondNewId = -1;
        // New uuids in each round, while the known one stays. Rows of the first round left in the
        // temporary table would mix with those of the second.
        const boost::uuids::uuid fresh = NewUuid(), secondFresh = NewUuid();
        // The map holds references to the three variables, so they must live until the call has
        // filled them.
        changes.CreateObjectIds(
            *work,
            {{known, std::ref(knownId)}, {fresh, std::ref(newId)}, {secondFresh, std::ref(secondNewId)}});
        EXPECT_EQ(knownId, first);
        EXPECT_GT(newId, 0);
        EXPECT_GT(secondNewId, 0);
        EXPECT_NE(newId, secondNewId);
        EXPECT_NE(newId, first);
        // The returned id must also be the stored one, not just a number handed to the caller.
        EXPECT_EQ(Rows(*work, "SELECT object_id FROM tbl_static_object_ids WHERE object_uuid = " +
                                  UuidLiteral(fresh)),
                  std::to_string(newId));
    }
}

TEST_F(StaticObjectChangesMapperTest, NoObjectIdsAskedForRunNoStatement)
{
    auto work = Work();
    // Reading the counter is a statement too. Two readings in a row give that cost as idle, and
    // the call between the next two must add nothing to it: if a reading counts 1, both
    // differences are 1.
    const std::int64_t start = Questions(*work);
    const std::int64_t idle = Questions(*work) - start;
    const std::int64_t before = Questions(*work);
    changes.CreateObjectIds(*work, ObjectIdTargets{});
    EXPECT_EQ(Questions(*work) - before, idle);
}

TEST_F(StaticObjectChangesMapperTest, ObjectTypeIsKnownOnlyForObjectsWithAValidType)
{
    auto work = Work();
    CTestObject record;
    record.uuid = NewUuid();
    changes.RegisterChange(*work, 80, -1, record.uuid, "", 3, record);
    // 5 and 6 differ from the stored 80 and 3, so they show whether the outputs were written.
    std::int32_t type = 5, operation = 6;
    EXPECT_TRUE(changes.GetObjectType(*work, boost::uuids::to_string(record.uuid), type, operation));
    EXPECT_EQ(type, 80);
    EXPECT_EQ(operation, 3);

    // Unknown uuids, and texts that are no uuid, leave the outputs alone.
    for (const std::string& text : {boost::uuids::to_string(NewUuid()), std::string("no uuid")})
    {
        // Both values are set again before each try, because the lookup above has filled them.
        type = 5, operation = 6;
        EXPECT_FALSE(changes.GetObjectType(*work, text, type, operation)) << text;
        EXPECT_EQ(type, 5);
        EXPECT_EQ(operation, 6);
    }

    CTestObject odd;
    odd.uuid = NewUuid();
    // Registering does not check the type: 42 is stored like any other, and only GetObjectType
    // refuses it. An unknown object gives false, a known one with an invalid type throws.
    changes.RegisterChange(*work, 42, -1, odd.uuid, "", 1, odd);
    const std::string text = boost::uuids::to_string(odd.uuid);
    EXPECT_THAT([&] { changes.GetObjectType(*work, text, type, operation); },
                ThrowsMessage<std::runtime_error>("GetObjectType: Type of object with UUID=" + text +
                                                  " is invalid."));
}

TEST_F(StaticObjectChangesMapperTest, AllObjectsOfATypeReplaceTheirEntriesAndLeaveTheOthers)
{
    auto work = Work();
    CTestObject first, second;
    first.uuid = NewUuid();
    second.uuid = NewUuid();
    changes.RegisterChange(*work, 140, -1, first.uuid, "", 1, first);
    changes.RegisterChange(*work, 140, -1, second.uuid, "", 1, second);
    // A second change of the same object, so its version must come back as 2 and its guard as the
    // later one.
    changes.RegisterChange(*work, 140, -1, second.uuid, "", 2, second);
    const boost::uuids::uuid other = NewUuid();
    // The map starts with one entry of no registered object and one outdated entry for the first
    // object.
    std::map<boost::uuids::uuid, ObjectGuardAndVersion> objects{{other, {3, 4}}, {first.uuid, {1, 1}}};

    changes.GetAllByType(*work, 140, objects);
    // No row has this uuid, so the call must add to the map and not clear it first.
    EXPECT_EQ(objects.at(other), (ObjectGuardAndVersion{3, 4}));
    // The outdated {1, 1} gives way to the stored guard.
    EXPECT_EQ(objects.at(first.uuid), (ObjectGuardAndVersion{first.guard, 1}));
    EXPECT_EQ(objects.at(second.uuid), (ObjectGuardAndVersion{second.guard, 2}));
}

TEST_F(StaticObjectChangesMapperTest, AnObjectWithoutAChangeRowHasNoGuard)
{
    auto work = Work();
    std::int64_t guard = 5;
    EXPECT_THAT(
        [&] { changes.GetObjectGuard(*work, NewUuid(), guard); },
        ThrowsMessage<std::runtime_error>("GetObjectGuard: Failed to get object guard and object version"));
    // The output is left as it was when the lookup throws.
    EXPECT_EQ(guard, 5);

    // In a list of records, one without its row fails the whole list and
    // changes no record.
    CTestObject stored, missing;
    stored.uuid = NewUuid();
    missing.uuid = NewUuid();
    changes.RegisterChange(*work, CTestObject::kType, -1, stored.uuid, "", 1, stored);
    // Registering has just set this guard. Back at -1, it would show a value written before the
    // missing record was noticed.
    stored.guard = -1;
    EXPECT_THAT(
        [&] {
            changes.GetObjectGuardAndObjectVersionForRecords(*work, {&stored, &missing});
        },
        ThrowsMessage<std::runtime_error>("GetObjectGuard: Failed to get object guard and object version"));
    EXPECT_EQ(stored.guard, -1);
    EXPECT_EQ(missing.guard, -1);
}

// The parameter is the number of different records; the batch itself has one entry more.
class StaticObjectChangesBatchTest : public StaticObjectChangesMapperTest,
                                     public ::testing::WithParamInterface<int>
{
};

// Batches around the size at which the record batches cut their statements.
TEST_P(StaticObjectChangesBatchTest, ABatchRegistersEveryRecordInListOrderAndTellsEachListenerOnce)
{
    const int count = GetParam();
    // Sized once and never grown: the batch entries refer to these records and the registration
    // writes the new guards into them, so they must not move.
    std::vector<CTestObject> records(static_cast<std::size_t>(count));
    std::vector<StaticObjectChange> batch;
    for (int i = 0; i < count; ++i)
    {
        records[i].uuid = NewUuid();
        // The operation alternates, 1 for even and 3 for odd positions, so that rows mixed up
        // between neighbours are noticed.
        batch.emplace_back(-1, i % 2 == 0 ? 1 : 3, records[i]);
    }
    // A record listed twice is registered twice.
    batch.emplace_back(-1, 2, records[0]);
    auto work = Work();

    changes.RegisterChanges(*work, "", batch);

    // Starts at 1 because record 0 is changed twice and is checked on its own below.
    for (int i = 1; i < count; ++i)
    {
        SCOPED_TRACE(i);
        const std::string guard = std::to_string(records[i].guard);
        // Each record has its own guard and version 1; the empty user of the batch appears as all
        // ones.
        EXPECT_EQ(ChangeRow(*work, records[i].uuid),
                  guard + "|1|" + guard + "|FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF|50|" + (i % 2 == 0 ? "1" : "3"));
        EXPECT_EQ(records[i].objectVersion, 1);
        // Record 1 has no earlier neighbour to compare with: record 0 already holds the guard of
        // the last entry, which is higher.
        if (i > 1)
        {
            EXPECT_GT(records[i].guard, records[i - 1].guard);
        }
    }
    // The record listed twice holds its second change, the last of the batch.
    EXPECT_EQ(records[0].guard, Guard(*work, records[0].uuid));
    EXPECT_EQ(records[0].objectVersion, 2);
    // The repeated entry comes last in the list, so its guard is above that of the last single
    // record.
    EXPECT_GT(records[0].guard, records[count - 1].guard);
    // One line for the batch and one for each of its count + 1 entries: with 250 records, "batch
    // 251" and then 251 lines, 252 in all.
    ASSERT_EQ(listener->heard.size(), static_cast<std::size_t>(count) + 2);
    EXPECT_EQ(listener->heard[0], "batch " + std::to_string(count + 1));
    // The default form tells each entry with the record's subtype and its
    // guard before the batch.
    EXPECT_EQ(listener->heard[2], "50/7  op 3 -1->" + std::to_string(records[1].guard));
}

// With the repeated entry the batches hold 251 and 252 changes.
INSTANTIATE_TEST_SUITE_P(AroundTheDeleteBatch, StaticObjectChangesBatchTest, ::testing::Values(250, 251));

TEST_F(StaticObjectChangesMapperTest, AnEmptyBatchStillAsksForGuardsAndTellsTheListeners)
{
    // Nothing is registered, yet the listeners are called once with an empty batch and must cope
    // with that.
    auto work = Work();
    changes.RegisterChanges(*work, "", {});
    EXPECT_THAT(listener->heard, ElementsAre("batch 0"));
    // The temporary table of the guard query is gone again.
    EXPECT_THROW(Rows(*work, "SELECT COUNT(*) FROM UuidTemporary"), otl_exception);
}

TEST(StaticObjectChangesStatementsTest, SqlServerFormsMatchTheRoutineScript)
{
    // Compares the calls with the routine script that the program itself holds, so a changed
    // parameter in either is found without a SQL Server.
    const std::string& script = Brix::Database::Routines::GetMsSqlRoutineScript();
    for (const ProcedureCall& call :
         {CStaticObjectChangesMapper::kRegisterCall, CStaticObjectChangesMapper::kLastTransactionIdCall,
          CStaticObjectChangesMapper::kObjectIdCall, CStaticObjectChangesMapper::kObjectIdsCall,
          CStaticObjectChangesMapper::kGuardCall, CStaticObjectChangesMapper::kAllByTypeCall,
          CStaticObjectChangesMapper::kObjectTypeCall})
        EXPECT_THAT(SqlServerCallFaults(script, call.Sql(DatabaseType::MSSQL)), IsEmpty()) << call.procedure;

    // The full text is fixed as well, since the type after each placeholder decides how the value
    // is bound; a uuid goes as 16 raw bytes.
    EXPECT_EQ(CStaticObjectChangesMapper::kRegisterCall.Sql(DatabaseType::MSSQL),
              "EXEC dbo.usp_static_object_changes_register "
              ":object_uuid<raw[16]>,:object_type<int>,:user_uuid<raw[16]>,"
              ":transaction_timestamp<timestamp>,:operation<int>;");
    EXPECT_EQ(
        CStaticObjectChangesMapper::GetGuardsOfRecordsStatement(DatabaseType::MSSQL),
        "SELECT A.object_uuid, A.transaction_id, A.object_version FROM tbl_static_object_changes AS A JOIN "
        "dbo.#UuidTemporary AS B ON A.object_uuid=B.object_uuid ");
    // The # makes the table local to the session in SQL Server, so connections can use the same
    // name at once.
    EXPECT_EQ(CUuidTemporaryTable::CreateStatement(DatabaseType::MSSQL, "ObjectCreationTemporary"),
              "CREATE TABLE dbo.#ObjectCreationTemporary (object_uuid BINARY(16));");
    EXPECT_EQ(CUuidTemporaryTable::InsertStatement(DatabaseType::MSSQL, "ObjectCreationTemporary"),
              "INSERT INTO dbo.#ObjectCreationTemporary (object_uuid) VALUES (:object_uuid<raw[16]>)");
    // SQL Server keeps such tables in tempdb, so the existence check looks there. With the check,
    // the drop can also run when no table was made before.
    EXPECT_EQ(CUuidTemporaryTable::DropStatement(DatabaseType::MSSQL, "UuidTemporary"),
              "IF OBJECT_ID('tempdb.dbo.#UuidTemporary', 'U') IS NOT NULL DROP TABLE dbo.#UuidTemporary;");
}

}  // namespace
}  // namespace Brix::Testing
