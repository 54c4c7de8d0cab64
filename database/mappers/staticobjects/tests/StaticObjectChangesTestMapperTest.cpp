/*
 * Checks the change-log test mapper against a MySQL database and its statement texts for SQL
 * Server. The usual path creates objects with NewObjects, wraps them into records, registers
 * changes through the mapper, and then compares the stored rows, read by plain SQL, with what the
 * records now hold. Reading by separate SQL keeps the mapper from confirming its own mistakes.
 * Tests that need an open transaction take a work bound to the mapper's private change log. The
 * statement tests at the end use no database.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <set>

#include "database/mappers/staticobjects/StaticObjectChangesTestMapper.h"
#include "database/mappers/staticobjects/tests/StaticObjectsDatabase.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::CStaticObjectChangesTestMapper;
using ObjectRecord = CStaticObjectChangesTestMapper::ObjectRecord;
using Uuids = CStaticObjectChangesTestMapper::Uuids;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

// Written in lower case with dashes; the expected rows hold the same 16 bytes as HEX prints them,
// in upper case without dashes.
constexpr const char* kUser = "0a1b2c3d-0000-0000-7002-00000000abcd";

boost::uuids::uuid NewUuid()
{
    return boost::uuids::random_generator()();
}

/// "uuid1,uuid2,..." as the IN list of a query.
std::string InList(const Uuids& uuids)
{
    // The comma goes before every literal but the first. An empty list gives an empty text, which
    // does not form a valid IN (), so callers pass at least one uuid.
    std::string list;
    for (const auto& uuid : uuids)
        list += (list.empty() ? "" : ",") + UuidLiteral(uuid);
    return list;
}

// Shared setup of the database tests. GoogleTest builds a new fixture for each test, so each
// starts with a new mapper, and a user set in one test does not reach the next.
class StaticObjectChangesTestMapperTest : public StaticObjectsDatabaseTest
{
protected:
    std::unique_ptr<CTransactionWork> Work()
    {
        // The work gets the mapper's own change log, the one GetChangesMapper returns, so that a
        // change registered through that log and a read through the mapper can share one
        // transaction. The work refers to the log, so it must end before the fixture's mapper
        // does.
        return std::make_unique<CTransactionWork>(DatabaseType::MySQL, s_db->Pool(), "test",
                                                  &mapper.GetChangesMapper(), nullptr);
    }
    /// The uuids of new objects that have object ids.
    Uuids NewObjects(std::uint64_t count)
    {
        Uuids uuids;
        for (const auto& generated : mapper.GenerateUuids(count))
            uuids.push_back(generated.objectUuid);
        return uuids;
    }
    /// Records of the objects with the given operations, in turn.
    static std::vector<ObjectRecord> Records(const Uuids& uuids, std::vector<std::int32_t> operations = {1})
    {
        // The operations repeat over the records by index: {1, 3} gives 1 to the even indexes and
        // 3 to the odd ones. The list must not be empty, since its size is the divisor. Guards and
        // versions keep their initial values until the mapper sets them.
        std::vector<ObjectRecord> records(uuids.size());
        for (std::size_t i = 0; i < uuids.size(); ++i)
        {
            records[i].uuid = uuids[i];
            records[i].operation = operations[i % operations.size()];
        }
        return records;
    }
    /// transaction_id|object_version|user|type|operation of the object's committed change row.
    static std::string ChangeRow(const boost::uuids::uuid& uuid)
    {
        // An object without a change row gives an empty text, which the tests use to show that
        // nothing was stored.
        return Committed(
            "SELECT transaction_id, object_version, HEX(user_uuid), object_type, operation FROM "
            "tbl_static_object_changes WHERE object_uuid = " +
            UuidLiteral(uuid));
    }

    CStaticObjectChangesTestMapper mapper{DatabaseType::MySQL, s_db->Pool()};
};

TEST_F(StaticObjectChangesTestMapperTest, NewObjectsGetTheIdsOfTheirIdRows)
{
    EXPECT_THAT(mapper.GenerateUuids(0), IsEmpty());

    const auto generated = mapper.GenerateUuids(5);
    ASSERT_EQ(generated.size(), 5u);
    std::set<boost::uuids::uuid> distinct;
    for (const auto& object : generated)
    {
        SCOPED_TRACE(boost::uuids::to_string(object.objectUuid));
        distinct.insert(object.objectUuid);
        EXPECT_EQ(object.objectUuid.version(), boost::uuids::uuid::version_random_number_based);
        EXPECT_EQ(object.objectUuid.variant(), boost::uuids::uuid::variant_rfc_4122);
        // The id is compared as text because the query helper returns text.
        EXPECT_EQ(Committed("SELECT object_id FROM tbl_static_object_ids WHERE object_uuid = " +
                            UuidLiteral(object.objectUuid)),
                  std::to_string(object.objectId));
        // Only the id: the objects have no change rows yet.
        EXPECT_EQ(ChangeRow(object.objectUuid), "");
    }
    // The set drops repeats, so five entries prove that the five uuids differ.
    EXPECT_EQ(distinct.size(), 5u);
}

// Adds the batch size as a parameter to the database fixture, so that one body runs once per size.
class StaticObjectChangesTestMapperBatchTest : public StaticObjectChangesTestMapperTest,
                                               public ::testing::WithParamInterface<int>
{
};

// Batches around the size at which the stores cut their transactions.
TEST_P(StaticObjectChangesTestMapperBatchTest, ABatchIsRegisteredReadBackAndDeleted)
{
    const auto count = static_cast<std::size_t>(GetParam());
    const Uuids uuids = NewObjects(count);
    ASSERT_EQ(uuids.size(), count);
    auto records = Records(uuids, {1, 3});

    // The user has to be set before the registration, because RegisterObjectChanges takes it from
    // the mapper's state.
    mapper.SetUserUuid(kUser);
    mapper.RegisterObjectChanges(records);

    for (std::size_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        // The guard a record receives is the transaction id of its change row. The first change
        // gives version 1, and 50 is the object type that every ObjectRecord carries.
        EXPECT_EQ(ChangeRow(uuids[i]), std::to_string(records[i].guard) +
                                           "|1|0A1B2C3D00000000700200000000ABCD|50|" +
                                           (i % 2 == 0 ? "1" : "3"));
        EXPECT_EQ(records[i].objectVersion, 1);
        if (i > 0)
        {
            // Each record gets a transaction id of its own, rising in the order of the list, also
            // across the whole batch.
            EXPECT_GT(records[i].guard, records[i - 1].guard);
        }
    }

    // A second registration starts from the guards the records now hold.
    auto modified = records;
    for (auto& record : modified)
        record.operation = 2;
    // Works on a copy, so that the guards of the first registration stay in records for the
    // comparison below.
    mapper.RegisterObjectChanges(modified);
    EXPECT_GT(modified.back().guard, records.back().guard);
    EXPECT_EQ(modified.back().objectVersion, 2);

    // Read back as records: one per change row, with its guard, version and
    // operation, of the record type and without an object id.
    const auto read = mapper.GetObjectRecordsByUuids(uuids);
    ASSERT_EQ(read.size(), count);
    // Looked up by uuid because the read promises no order that matches the list. The pointers
    // refer into read, which stays unchanged while they are used. With the count checked above and
    // at() throwing for an absent uuid, each object must have come back exactly once.
    std::map<boost::uuids::uuid, const ObjectRecord*> byUuid;
    for (const auto& record : read)
        byUuid.emplace(record.uuid, &record);
    for (const auto& expected : modified)
    {
        const ObjectRecord& record = *byUuid.at(expected.uuid);
        EXPECT_EQ(record.guard, expected.guard);
        EXPECT_EQ(record.objectVersion, 2);
        EXPECT_EQ(record.operation, 2);
        EXPECT_EQ(record.objectType, 50);
        // -1 is the unset object id: the change row alone does not supply one.
        EXPECT_EQ(record.id, -1);
    }

    // Fresh records of the same objects learn the guards and versions.
    auto fresh = Records(uuids);
    // The fresh records carry only uuid and operation, so the values compared below can come only
    // from the change rows.
    mapper.LoadObjectGuardsAndVersions(fresh);
    for (std::size_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(fresh[i].guard, modified[i].guard);
        EXPECT_EQ(fresh[i].objectVersion, 2);
    }

    mapper.DeleteObjects(uuids);
    EXPECT_EQ(
        Committed("SELECT COUNT(*) FROM tbl_static_object_ids WHERE object_uuid IN (" + InList(uuids) + ")"),
        "0");
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_static_object_changes WHERE object_uuid IN (" +
                        InList(uuids) + ")"),
              "0");
    // Reading deleted objects gives an empty list, whereas LoadObjectGuardsAndVersions throws for
    // an object without a change row.
    EXPECT_THAT(mapper.GetObjectRecordsByUuids(uuids), IsEmpty());
}

// The two sizes also end differently: with 250 the last index is 249 and takes operation 3, with
// 251 it is 250 and takes operation 1.
INSTANTIATE_TEST_SUITE_P(AroundTheStoreBatch, StaticObjectChangesTestMapperBatchTest,
                         ::testing::Values(250, 251));

TEST_F(StaticObjectChangesTestMapperTest, WithoutAUserTheChangesAreRegisteredUnderAllOnes)
{
    auto records = Records(NewObjects(1));
    mapper.RegisterObjectChanges(records);
    // No SetUserUuid call comes before the registration, so the user column holds 16 bytes 0xFF,
    // printed as 32 letters F.
    EXPECT_EQ(ChangeRow(records[0].uuid),
              std::to_string(records[0].guard) + "|1|FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF|50|1");
}

TEST_F(StaticObjectChangesTestMapperTest, ChangeEventsAreReadInTheCallersWorkAndCommitNothing)
{
    auto stored = Records(NewObjects(2));
    mapper.RegisterObjectChanges(stored);
    const boost::uuids::uuid unknown = NewUuid();

    // A temporary table belongs to one session, so the leftover table has to be created on the
    // connection of the same work that later reads the events.
    auto work = Work();
    // A table of that name that an earlier failed call left in the session,
    // of another shape and holding a row, is replaced.
    work->GetConnection().direct_exec("CREATE TEMPORARY TABLE UuidTemporary (object_uuid BINARY(16), x INT)");
    // The leftover row names stored[1], which has a change row but is not asked for below. If the
    // old table were reused, the join would return that row as a third event.
    work->GetConnection().direct_exec(
        ("INSERT INTO UuidTemporary VALUES (" + UuidLiteral(stored[1].uuid) + ", 1)").c_str());

    // Three uuids go in and two events come out: stored[0] counts twice and the unknown one joins
    // with nothing.
    const auto events = mapper.GetObjectChangeEventsByUuids(*work, {stored[0].uuid, unknown, stored[0].uuid});
    // The row of an object listed twice comes twice; one without a row gives
    // nothing.
    ASSERT_EQ(events.size(), 2u);
    for (const auto& event : events)
    {
        EXPECT_EQ(event.objectUuid, stored[0].uuid);
        EXPECT_EQ(event.transactionId, stored[0].guard);
        EXPECT_EQ(event.objectVersion, 1u);
        EXPECT_EQ(event.operation, 1);
    }
    EXPECT_THAT(mapper.GetObjectChangeEventsByUuids(*work, {}), IsEmpty());
    // The temporary table is gone again.
    EXPECT_THROW(ResultRows(work->GetConnection(), "SELECT COUNT(*) FROM UuidTemporary"), otl_exception);

    // A change the work registered and did not commit is seen inside it, and
    // the call commits nothing.
    ObjectRecord pending;
    pending.uuid = NewUuid();
    // The 2 is the operation, which the read below returns. The change is registered in the open
    // work, so only that transaction holds the row.
    mapper.GetChangesMapper().RegisterChange(*work, 50, -1, pending.uuid, "", 2, pending);
    const auto inside = mapper.GetObjectChangeEventsByUuids(*work, {pending.uuid});
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].operation, 2);
    // Destroying the work without Commit discards the pending row. Had the read committed, the row
    // would still be found afterwards.
    work.reset();
    EXPECT_EQ(ChangeRow(pending.uuid), "");
}

TEST_F(StaticObjectChangesTestMapperTest, ARecordWithoutAChangeRowFailsTheLoadAndChangesNoRecord)
{
    auto records = Records(NewObjects(2));
    // Only the first object is registered; the second has an id row but no change row.
    std::vector<ObjectRecord> first{records[0]};
    mapper.RegisterObjectChanges(first);
    auto loaded = Records({records[0].uuid, records[1].uuid});
    EXPECT_THAT(
        [&] { mapper.LoadObjectGuardsAndVersions(loaded); },
        ThrowsMessage<std::runtime_error>("GetObjectGuard: Failed to get object guard and object version"));
    // The loadable record stands first on purpose: a load that wrote each record as it went would
    // have changed it before failing at the second. Both must still hold the initial guard of -1.
    EXPECT_EQ(loaded[0].guard, -1);
    EXPECT_EQ(loaded[1].guard, -1);
}

TEST_F(StaticObjectChangesTestMapperTest, DeletingRemovesIdAndChangeRowsAndIgnoresUnknownObjects)
{
    // One object with its id only, one with a change row only, one unknown.
    const Uuids idOnly = NewObjects(1);
    auto changeOnly = Records({NewUuid()});
    mapper.RegisterObjectChanges(changeOnly);
    const Uuids all = {idOnly[0], changeOnly[0].uuid, NewUuid()};

    // All three go into one call, so an object that lacks one of its rows must not keep the others
    // from being deleted.
    mapper.DeleteObjects(all);

    EXPECT_EQ(
        Committed("SELECT COUNT(*) FROM tbl_static_object_ids WHERE object_uuid IN (" + InList(all) + ")"),
        "0");
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_static_object_changes WHERE object_uuid IN (" +
                        InList(all) + ")"),
              "0");
}

TEST_F(StaticObjectChangesTestMapperTest, AChangeHashLeavesExactlyOneRowOfTheGivenValues)
{
    using boost::posix_time::time_from_string;
    const auto user = boost::uuids::string_generator()("00000000-0000-0000-7002-000000000002");
    const auto issuer = boost::uuids::string_generator()("12345678-9abc-def0-1234-56789abcdef0");
    // Registered with operation 3, type 50 and version 1, all different from the values expected
    // later, so anything left of the old row would show.
    auto registered = Records(NewObjects(1), {3});
    mapper.RegisterObjectChanges(registered);

    const struct
    {
        const char* name;
        boost::uuids::uuid object;
    } cases[] = {{"an object with a change row", registered[0].uuid}, {"an object without one", NewUuid()}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The transaction ids lie above 4294967295, the largest unsigned 32-bit value, so a cut to
        // 32 bits would change them. The three ids also differ from each other, which reveals
        // swapped arguments.
        mapper.CalculateObjectChangeHash(c.object, 900000000001, 77, 900000000000,
                                         time_from_string("2026-03-04 05:06:07"),
                                         time_from_string("2025-01-02 03:04:05"), user, issuer, 71, 12);
        // The final 1 is the created operation, which the mapper sets itself; the other columns
        // repeat the arguments.
        EXPECT_EQ(Committed("SELECT transaction_id, object_version, HEX(user_uuid), HEX(issuer_uuid), "
                            "issuer_transaction_id, created_transaction_id, transaction_timestamp, "
                            "created_timestamp, object_type, operation FROM tbl_static_object_changes WHERE "
                            "object_uuid = " +
                            UuidLiteral(c.object)),
                  "900000000001|12|00000000000000007002000000000002|123456789ABCDEF0123456789ABCDEF0|77|"
                  "900000000000|2026-03-04 05:06:07|2025-01-02 03:04:05|71|1");
    }
}

// The statement builders are static and only return text, so plain TEST is enough and no SQL
// Server is needed. The texts are compared exactly, including the dbo. prefix, the # of a SQL
// Server temporary table and the raw[16] binding of the uuid.
TEST(StaticObjectChangesTestMapperStatementsTest, SqlServerFormsAndUnknownEngines)
{
    EXPECT_EQ(CStaticObjectChangesTestMapper::GetChangeEventsStatement(DatabaseType::MSSQL),
              "SELECT A.object_uuid, A.transaction_id, A.object_version, A.operation FROM "
              "tbl_static_object_changes AS A JOIN dbo.#UuidTemporary AS B ON A.object_uuid=B.object_uuid ");
    EXPECT_EQ(CStaticObjectChangesTestMapper::GetDeleteObjectStatement(DatabaseType::MSSQL,
                                                                       "tbl_static_object_ids"),
              "DELETE FROM dbo.tbl_static_object_ids WHERE object_uuid=:object_uuid<raw[16]>;");
    EXPECT_EQ(CStaticObjectChangesTestMapper::GetDeleteChangeRowsStatement(DatabaseType::MSSQL),
              "delete from dbo.tbl_static_object_changes where object_uuid = :object_uuid<raw[16]>");
    // Only the beginning is compared, which covers the table name and the first column but not the
    // rest of the insert.
    EXPECT_THAT(CStaticObjectChangesTestMapper::GetInsertChangeRowStatement(DatabaseType::MSSQL),
                ::testing::StartsWith("insert into dbo.tbl_static_object_changes  (transaction_id,"));

    const auto unknown = static_cast<DatabaseType>(7);
    // The whole message has to match, letter by letter, and each operation has its own text, so a
    // change of wording in the mapper must be repeated here.
    EXPECT_THAT([&] { CStaticObjectChangesTestMapper::GetChangeEventsStatement(unknown); },
                ThrowsMessage<std::runtime_error>("Unknwon db type"));
    EXPECT_THAT([&] { CStaticObjectChangesTestMapper::GetDeleteObjectStatement(unknown, "t"); },
                ThrowsMessage<std::runtime_error>("Unknown db type"));
    EXPECT_THAT([&] { CStaticObjectChangesTestMapper::GetInsertChangeRowStatement(unknown); },
                ThrowsMessage<std::runtime_error>("GetDecoratedTableName(): Unknown database type."));
}

}  // namespace
}  // namespace Brix::Testing
