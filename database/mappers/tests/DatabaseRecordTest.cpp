/*
 * Covers the life of a database record inside one uncommitted transaction: storing, loading,
 * changing and removing it, alone or in a batch. Storing writes the object's row, its change row
 * and a new guard, and tells the recording listener. The next store must bring a guard that is not
 * older than the record's. Tests therefore compare three places after an operation, namely the
 * object's row, its change row and what the listener heard, and after a refusal expect them
 * unchanged.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/random_generator.hpp>
#include <set>

#include "DataDefinition/StaticObject/staticobjectidentification_proto.pb.h"
#include "database/mappers/RecordBatch.h"
#include "database/mappers/tests/ChangeLogFixture.h"
#include "kernel/module/DatabaseException.h"

namespace Brix::Testing
{
namespace
{

using Brix::Common::Database::CVersionConflictException;
using Brix::Database::Common::DAL::OdbcOtl::CPendingNotification;
using Brix::Database::Common::DAL::OdbcOtl::Server::GenerateRandomUuid;
using Brix::Database::Common::DAL::OdbcOtl::Server::RecordBatch;
using Brix::Database::Common::DAL::OdbcOtl::Server::RecordBatchEntry;
using Brix::Database::Common::DAL::OdbcOtl::Server::StoreRecordBatch;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

const std::string kUser = "00000000-0000-0000-7002-000000000002";

class DatabaseRecordTest : public ChangeLogTest
{
protected:
    /// payload|removed of the object's row, "" without one.
    static std::string Row(CTransactionWork& work, const CDatabaseRecord& record)
    {
        // Reads on the work's own connection, because nothing here is committed and another
        // connection would not see the row.
        return Rows(work, "SELECT payload, removed FROM test_objects WHERE object_uuid = " +
                              UuidLiteral(record.uuid));
    }
    /// transaction_id|object_version|operation of the object's change row.
    static std::string Change(CTransactionWork& work, const CDatabaseRecord& record)
    {
        return Rows(work,
                    "SELECT transaction_id, object_version, operation FROM tbl_static_object_changes WHERE "
                    "object_uuid = " +
                        UuidLiteral(record.uuid));
    }
    // The change row a record should have, built from its own fields: guard 12, version 2 and
    // operation 3 give "12|2|3". Comparing it with the row read back shows that the record in
    // memory and the database agree.
    static std::string Change(const CDatabaseRecord& record, int operation)
    {
        return std::to_string(record.guard) + "|" + std::to_string(record.objectVersion) + "|" +
               std::to_string(operation);
    }
    /// A record of the mode stored as new in the work.
    CTestObject Stored(CTransactionWork& work, std::int32_t removalMode = 0,
                       const std::string& payload = "first")
    {
        CTestObject record(removalMode);
        record.payload = payload;
        // A record without a UUID is stored as new; the -1 stands for no provided guard. The
        // fields filled by the store, such as uuid, id and guard, travel back in the returned
        // copy.
        record.Store(work, kUser, -1);
        return record;
    }
};

TEST_F(DatabaseRecordTest, ANewRecordGetsAVersion4UuidItsObjectIdAndItsFirstChange)
{
    auto work = Work();
    CTestObject record;
    record.payload = "first";
    record.Store(*work, kUser, -1);

    EXPECT_EQ(record.uuid.version(), boost::uuids::uuid::version_random_number_based);
    EXPECT_EQ(record.uuid.variant(), boost::uuids::uuid::variant_rfc_4122);
    EXPECT_EQ(Rows(*work, "SELECT object_id FROM tbl_static_object_ids WHERE object_uuid = " +
                              UuidLiteral(record.uuid)),
              std::to_string(record.id));
    EXPECT_GT(record.id, 0);
    EXPECT_EQ(record.objectVersion, 1);
    EXPECT_EQ(Change(*work, record), Change(record, 1));
    EXPECT_EQ(Row(*work, record), "first|0");
    // Reads as type 50, subtype 7, the user, operation 1 for a creation, and the step from guard
    // -1, meaning no earlier version, to the new one.
    EXPECT_THAT(listener->heard, ElementsAre("50/7 " + kUser + " op 1 -1->" + std::to_string(record.guard)));
}

TEST_F(DatabaseRecordTest, ALoadedRecordStoredAgainIsModified)
{
    auto work = Work();
    const CTestObject stored = Stored(*work);
    CTestObject loaded;
    ASSERT_TRUE(loaded.Load(*work, stored.uuid));
    // The row loader of the test object reads just uuid, id, payload and removed, so guard and
    // version have to be supplied by the base class around it.
    EXPECT_EQ(loaded.guard, stored.guard);
    EXPECT_EQ(loaded.objectVersion, 1);
    EXPECT_EQ(loaded.id, stored.id);

    loaded.payload = "second";
    loaded.Store(*work, kUser, loaded.guard);
    EXPECT_GT(loaded.guard, stored.guard);
    EXPECT_EQ(loaded.objectVersion, 2);
    EXPECT_EQ(Change(*work, loaded), Change(loaded, 2));
    EXPECT_EQ(Row(*work, loaded), "second|0");

    // A record given a uuid of the caller's choosing, stored as created.
    CTestObject builtIn;
    // A record that already has a UUID would count as an existing one, which is why the last
    // argument of the store says that it is created and operation 1 is expected. It also needs an
    // id and a guard of its own, since a fresh record's guard counts as missing.
    builtIn.uuid = GenerateRandomUuid();
    builtIn.id = 77;
    builtIn.guard = 0;
    builtIn.Store(*work, kUser, -1, true);
    EXPECT_EQ(Change(*work, builtIn), Change(builtIn, 1));
}

TEST_F(DatabaseRecordTest, AProvidedGuardOlderThanTheRecordsConflicts)
{
    const struct
    {
        std::int32_t type;
        std::int64_t guard;
        std::int64_t provided;
        const char* error;
    } cases[] = {
        {10, 7, 5,
         "Store: Guard conflict on object (STATIC_GROUP) with uuid 00000000-0000-0000-0000-0000000000ab "
         "and guard 7 against provided guard 5"},
        {10, 7, 0,
         "Store: Guard conflict on object (STATIC_GROUP) with uuid 00000000-0000-0000-0000-0000000000ab "
         "and guard 7 against provided guard 0"},
        {42, 7, 6,
         "Store: Guard conflict on object () with uuid 00000000-0000-0000-0000-0000000000ab and guard 7 "
         "against provided guard 6"},
        {10, 7, 7, nullptr},
        {10, 7, 9, nullptr},
        {10, 7, -1, nullptr},
        {10, 0, 0, nullptr},
    };
    // A conflict arises when the provided guard is lower than the record's, unless it is -1, which
    // skips the comparison. So 7 against 5 or 0 is refused, while 7 against 7 or 9 passes. A type
    // without a name, such as 42, leaves the parentheses in the message empty.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.guard) + " against " + std::to_string(c.provided));
        CDatabaseRecord record(c.type);
        // Setting the last of the 16 bytes gives the UUID text ending in "ab" that the messages
        // quote.
        record.uuid.data[15] = 0xab;
        record.guard = c.guard;
        if (c.error == nullptr)
            EXPECT_NO_THROW(record.CheckGuard(c.provided));
        else
            EXPECT_THAT([&] { record.CheckGuard(c.provided); },
                        ThrowsMessage<CVersionConflictException>(c.error));
    }
    // Without a loaded guard even -1 is refused: that value waives the comparison, not the need to
    // have loaded the record.
    CDatabaseRecord unloaded(10);
    for (const std::int64_t provided : {-1, 0, 5})
        EXPECT_THAT(
            [&] { unloaded.CheckGuard(provided); },
            ThrowsMessage<std::runtime_error>("Store: Database record was not properly loaded - guard is "
                                              "missing"));
}

TEST_F(DatabaseRecordTest, AStaleGuardChangesNothing)
{
    auto work = Work();
    CTestObject record = Stored(*work);
    const std::int64_t read = record.guard;
    // Raises the record's guard, so the value read before it is now one version behind.
    record.Store(*work, kUser, read);
    const std::string change = Change(*work, record);
    listener->heard.clear();

    record.payload = "late";
    // The guard is checked before anything is written, so the row keeps its payload, the change
    // row stays as it was and the listener hears nothing.
    EXPECT_THROW(record.Store(*work, kUser, read), CVersionConflictException);
    EXPECT_EQ(Row(*work, record), "first|0");
    EXPECT_EQ(Change(*work, record), change);
    EXPECT_THAT(listener->heard, IsEmpty());
}

TEST_F(DatabaseRecordTest, RemovalKeepsOrDeletesTheRowByRemovalMode)
{
    const struct
    {
        std::int32_t removalMode;
        bool throughRemove;
        const char* row;
        int operation;
    } cases[] = {{0, true, "first|1", 3}, {0, false, "first|1", 3}, {1, true, "", 10}, {1, false, "", 10}};
    // Mode 0 keeps the row, marks it as removed and records operation 3; mode 1 deletes the row
    // and records operation 10. Calling Remove and storing a record whose removed flag is set must
    // come to the same result.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.removalMode) + (c.throughRemove ? " Remove" : " Store"));
        // Opened inside the loop so that its connection is back in the pool before the next turn;
        // the pool has just one.
        auto work = Work();
        CTestObject record = Stored(*work, c.removalMode);
        if (c.throughRemove)
            record.Remove(*work, kUser, record.guard);
        else
        {
            record.removed = true;
            record.Store(*work, kUser, record.guard);
        }
        EXPECT_TRUE(record.removed);
        EXPECT_EQ(Row(*work, record), c.row);
        EXPECT_EQ(record.objectVersion, 2);
        EXPECT_EQ(Change(*work, record), Change(record, c.operation));
    }
}

TEST_F(DatabaseRecordTest, ARemovedRowLoadsOnlyWhenAskedForButFillsTheRecordEitherWay)
{
    auto work = Work();
    CTestObject stored = Stored(*work);
    // The removal also moves the guard on in this object, and the loaded copies are compared with
    // that new value.
    stored.Remove(*work, kUser, -1);
    for (const bool includeRemoved : {false, true})
    {
        CTestObject loaded;
        // The result alone tells whether the record may be used. With a removed row the fields are
        // filled even when false is returned, so a caller cannot judge by them.
        EXPECT_EQ(loaded.Load(*work, stored.uuid, includeRemoved), includeRemoved);
        EXPECT_TRUE(loaded.removed);
        EXPECT_EQ(loaded.payload, "first");
        EXPECT_EQ(loaded.guard, stored.guard);
        EXPECT_EQ(loaded.objectVersion, 2);
    }
}

TEST_F(DatabaseRecordTest, ATextThatIsNoUuidLoadsNothingWithoutAskingTheDatabase)
{
    auto work = Work();
    const CTestObject stored = Stored(*work);
    const struct
    {
        std::string text;
        bool found;
        int loads;
    } cases[] = {{boost::uuids::to_string(stored.uuid), true, 1}, {"", false, 1}, {"not a uuid", false, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CTestObject loaded;
        EXPECT_EQ(loaded.Load(*work, c.text), c.found);
        // The counter rises when the row loader runs. Zero means that the text was refused before
        // a query was made, while one together with a false result means a query that found no
        // row.
        EXPECT_EQ(loaded.loads, c.loads);
    }
}

TEST_F(DatabaseRecordTest, LoadingRemovedRowsOfATableThatDeletesThemIsLoggedAndStillLoads)
{
    auto work = Work();
    const CTestObject stored = Stored(*work, 1);
    // Emptied after the store, so that the lines counted below come from the loads.
    DatabaseLog()->Clear();
    CTestObject loaded(1);
    EXPECT_TRUE(loaded.Load(*work, stored.uuid, true));
    const std::string line =
        "CDatabaseRecord::Load: attempting to load removed object for table that shouldn't "
        "have any. Object type = [CLIENT_TASK], object uuid = [" +
        boost::uuids::to_string(stored.uuid) + "].";
    const auto lines = DatabaseLog()->Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& text) { return text.find(line) != std::string::npos; }),
              1);
    // Without the request for removed rows the same load adds nothing to the log, so the number of
    // lines stays as it was.
    EXPECT_TRUE(loaded.Load(*work, stored.uuid));
    EXPECT_EQ(DatabaseLog()->Lines().size(), lines.size());
}

TEST_F(DatabaseRecordTest, RecordsThatWereNotLoadedProperlyAreRefused)
{
    auto work = Work();
    CTestObject unstored;
    EXPECT_THAT(
        [&] { unstored.Remove(*work, kUser, -1); },
        ThrowsMessage<std::runtime_error>("Store: Database record was not properly loaded - UUID is not "
                                          "loaded"));
    // The flag is set after the check, so a refused removal leaves the record as it was.
    EXPECT_FALSE(unstored.removed);

    CTestObject withId;
    withId.id = 5;
    EXPECT_THAT(
        [&] { withId.Store(*work, kUser, -1); },
        ThrowsMessage<std::runtime_error>("Store: Database record was not properly loaded - id is loaded"));
    // The UUID is drawn before the id is checked, so the refused record keeps a UUID although no
    // row was written for it. That UUID is also what makes the row query below possible.
    EXPECT_FALSE(withId.uuid.is_nil());
    EXPECT_EQ(Row(*work, withId), "");
    EXPECT_THAT(listener->heard, IsEmpty());
}

TEST_F(DatabaseRecordTest, ABatchRefusesWhatASingleStoreRefusesBeforeItWritesAnything)
{
    auto work = Work();
    CTestObject stored = Stored(*work);
    CTestObject unstored(1);
    unstored.removed = true;
    CTestObject withId;
    withId.id = 5;
    listener->heard.clear();
    // An entry pairs a pointer to the caller's record with its provided guard, so the records must
    // live until the batch call returns. In both cases a valid record stands beside the bad one,
    // and in the second it even comes first. Its unchanged row proves that both lists are checked
    // before the first write.
    const struct
    {
        const char* what;
        std::vector<RecordBatchEntry> toDelete;
        std::vector<RecordBatchEntry> toStore;
        std::string refusal;
    } cases[] = {
        {"a deletion of a record without a uuid",
         {{&unstored, -1}},
         {{&stored, -1}},
         "Store: Database record was not properly loaded - UUID is not loaded"},
        {"a new record that holds an id",
         {},
         {{&stored, -1}, {&withId, -1}},
         "Store: Database record was not properly loaded - id is loaded"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Gives the valid record something to write; otherwise an unchanged row would prove
        // nothing.
        stored.payload = "changed";
        EXPECT_THAT([&] { StoreRecordBatch(*work, kUser, c.toDelete, c.toStore); },
                    ThrowsMessage<std::runtime_error>(c.refusal));
        EXPECT_EQ(Row(*work, stored), "first|0");
        EXPECT_THAT(listener->heard, IsEmpty());
    }
}

TEST_F(DatabaseRecordTest, TheDeleteStatementNamesTheRecordsTableInTheEnginesQuotes)
{
    // The statement depends on the table and column names given here, not on a stored row, so the
    // record needs neither UUID nor guard. The bind variable is the same for both engines; just
    // the quoting and the dbo schema differ.
    const CDatabaseRecord exclusion(140, 1, "tbl_exclusions", "exclusion_uuid");
    EXPECT_EQ(exclusion.GetDeleteStatement(DatabaseType::MSSQL),
              "DELETE FROM dbo.[tbl_exclusions] WHERE [exclusion_uuid] = :object_uuid<raw[16]>");
    EXPECT_EQ(exclusion.GetDeleteStatement(DatabaseType::MySQL),
              "DELETE FROM `tbl_exclusions` WHERE `exclusion_uuid` = :object_uuid<raw[16]>");
}

TEST_F(DatabaseRecordTest, TheIdentificationCarriesTheUuidTextAndTheGuard)
{
    CDatabaseRecord record(10);
    record.uuid = GenerateRandomUuid();
    // Larger than 32 bits can hold, so a guard cut short on its way into the message would show.
    record.guard = 1234567890123;
    Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification identification;
    record.WriteUuidTo(identification);
    EXPECT_EQ(identification.uuid().uuid(), boost::uuids::to_string(record.uuid));
    EXPECT_EQ(identification.versionguard(), 1234567890123);

    std::set<boost::uuids::uuid> drawn;
    for (int i = 0; i < 100; ++i)
        drawn.insert(GenerateRandomUuid());
    // A set drops duplicates, so a size of 100 means that no UUID was drawn twice.
    EXPECT_EQ(drawn.size(), 100u);
}

class RecordBatchTest : public DatabaseRecordTest, public ::testing::WithParamInterface<int>
{
protected:
    static RecordBatch<CTestObject>& BatchOf(CPendingNotification& pending)
    {
        // Casting a reference throws std::bad_cast if the batch registered for this type is of
        // another class, so a mismatch fails the test at once.
        return dynamic_cast<RecordBatch<CTestObject>&>(
            pending.GetOrAddBatch(CTestObject::kType, [] { return new RecordBatch<CTestObject>(); }));
    }
};

// Around the 250 uuids that the delete statement sends at a time.
TEST_P(RecordBatchTest, ABatchStoresNewRecordsThenDeletesThemThroughOneStatement)
{
    const int count = GetParam();
    auto work = Work();
    CPendingNotification created(*work, kUser);
    for (int i = 0; i < count; ++i)
    {
        // Removal mode 1, so that the second half of the test deletes the rows instead of marking
        // them.
        CTestObject record(1);
        record.payload = std::to_string(i);
        // The local record ends with this turn of the loop, so the ids and guards assigned on
        // sending have to be read from the batch's own records.
        created.Add(record, -1);
    }
    created.Send();
    const auto& stored = BatchOf(created).GetRecordsToStore();
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(count));
    std::set<std::int32_t> ids;
    for (int i = 0; i < count; ++i)
    {
        const CTestObject& record = stored[i].first;
        ids.insert(record.id);
        // The payload is the index, so this also shows that the batch keeps the order in which
        // records were added.
        EXPECT_EQ(Row(*work, record), std::to_string(i) + "|0");
        EXPECT_EQ(Change(*work, record), Change(record, 1));
        if (i > 0)
        {
            // Guards rise strictly within a batch, in the order of adding.
            EXPECT_GT(record.guard, stored[i - 1].first.guard);
        }
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(count));
    // The listener gets one call for the batch, and its base class then passes the changes on one
    // by one. For 251 records that makes 1 + 251 = 252 lines.
    EXPECT_EQ(listener->heard.front(), "batch " + std::to_string(count));

    listener->heard.clear();
    CPendingNotification deleted(*work, kUser);
    for (const auto& [record, guard] : stored)
    {
        // A copy, because the stored list is const. The copy carries the UUID and guard that the
        // deletion needs.
        CTestObject removed = record;
        removed.removed = true;
        deleted.Add(removed, record.guard);
    }
    deleted.Send();
    // The removed flag decides the list: records that have it set go to the deletions, and nothing
    // is left to store.
    EXPECT_THAT(BatchOf(deleted).GetRecordsToStore(), IsEmpty());
    for (const auto& [record, guard] : BatchOf(deleted).GetRecordsToDelete())
    {
        EXPECT_EQ(Row(*work, record), "");
        EXPECT_EQ(Change(*work, record), Change(record, 10));
    }
    EXPECT_EQ(Rows(*work, "SELECT COUNT(*) FROM test_objects"), "0");
    EXPECT_EQ(listener->heard.front(), "batch " + std::to_string(count));
    EXPECT_EQ(listener->heard.size(), static_cast<std::size_t>(count) + 1);
}

// 250 fills one round of the delete statement exactly, and 251 leaves a single UUID for a second
// round.
INSTANTIATE_TEST_SUITE_P(AroundTheDeleteBatch, RecordBatchTest, ::testing::Values(250, 251));

TEST_F(DatabaseRecordTest, AStaleGuardInABatchWritesNothingOfIt)
{
    auto work = Work();
    CTestObject first = Stored(*work), second = Stored(*work);
    // These two numbers give away a write to the change rows: an insert raises the count, and an
    // update raises the highest transaction id.
    const std::string before =
        Rows(*work, "SELECT COUNT(*), MAX(transaction_id) FROM tbl_static_object_changes");
    listener->heard.clear();

    CPendingNotification pending(*work, kUser);
    first.payload = "changed";
    second.payload = "changed";
    pending.Add(first, first.guard);
    // One below the record's guard is the smallest difference that conflicts. The valid record
    // added before it must stay unwritten too, which shows that the guards of the batch are
    // checked before the first write.
    pending.Add(second, second.guard - 1);
    pending.Add(CTestObject(), -1);
    EXPECT_THROW(pending.Send(), CVersionConflictException);
    EXPECT_EQ(Row(*work, first), "first|0");
    EXPECT_EQ(Rows(*work, "SELECT COUNT(*), MAX(transaction_id) FROM tbl_static_object_changes"), before);
    EXPECT_THAT(listener->heard, IsEmpty());
}

}  // namespace
}  // namespace Brix::Testing
