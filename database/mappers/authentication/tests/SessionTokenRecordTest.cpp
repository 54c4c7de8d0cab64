// The session token and collision token bindings on MariaDB with the installed routines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/mappers/authentication/CollisionTokenRecord.h"
#include "database/mappers/authentication/SessionTokenRecord.h"
#include "database/mappers/authentication/tests/AuthenticationDatabase.h"
#include "database/routines/RoutineScripts.h"
#include "database/testing/SqlServerCallCheck.h"
#include "database/transactions/Transaction.h"

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server::Authentication;
using Brix::Database::Common::DAL::OdbcOtl::CTransaction;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

// The dialect handed to the record calls; the MariaDB server is driven with the MySQL form of the
// statements.
constexpr auto kMySql = DatabaseType::MySQL;
const std::string kEntity = "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";
const std::string kOther = "ffeeddcc-bbaa-4998-8776-655443322110";

// Fills the fields that a test chooses and leaves uuid, id and isRevoked at their defaults. The
// issue time is the leap day two seconds before midnight, so a shifted or wrongly computed date
// would show.
CSessionTokenRecord Token(const std::string& value, const std::string& entity, std::int32_t type,
                          const otl_datetime& expiration = otl_datetime(2030, 1, 1, 0, 0, 0))
{
    CSessionTokenRecord record;
    record.tokenValue = value;
    record.issuedAt = otl_datetime(2024, 2, 29, 23, 59, 58);
    record.expirationDate = expiration;
    record.entityUuid = entity;
    record.entityType = type;
    return record;
}

// Leaves out the id, which comes from the database and is compared separately where a test needs
// it.
void ExpectSameFields(const CSessionTokenRecord& read, const CSessionTokenRecord& written)
{
    EXPECT_EQ(read.uuid, written.uuid);
    EXPECT_EQ(read.tokenValue, written.tokenValue);
    EXPECT_EQ(read.isRevoked, written.isRevoked);
    EXPECT_EQ(read.issuedAt, written.issuedAt);
    EXPECT_EQ(read.expirationDate, written.expirationDate);
    EXPECT_EQ(read.entityUuid, written.entityUuid);
    EXPECT_EQ(read.entityType, written.entityType);
}

class SessionTokenRecordTest : public AuthenticationDatabaseTest
{
protected:
    // Takes a copy because inserting writes the fresh uuid into the record, so the caller's record
    // stays as it was. The row is committed before the uuid is returned, and later transactions
    // can see it.
    std::string Insert(CSessionTokenRecord record)
    {
        CTransaction transaction(Pool(), "test");
        std::string uuid;
        record.Insert(transaction.GetConnection(), kMySql, uuid);
        transaction.Commit();
        return uuid;
    }
};

TEST_F(SessionTokenRecordTest, InsertGivesAFreshUuidAndEveryFieldReadsBack)
{
    // A value with every kind of byte, the zero byte included.
    std::string value;
    // The 32 bytes rise from 0 over 15, 16 and 31 up to 255: for i = 1 it is 8 + 7 = 15, for i =
    // 31 it is 248 + 7 = 255. Half of them lie above 127, where a text conversion would alter
    // them.
    for (int i = 0; i < 32; ++i)
        value += static_cast<char>(i * 8 + (i % 2 ? 7 : 0));
    auto written = Token(value, kEntity, 2, otl_datetime(2024, 3, 5, 1, 2, 3));
    written.isRevoked = true;

    CTransaction transaction(Pool(), "test");
    auto& connection = transaction.GetConnection();
    std::string uuid;
    written.Insert(connection, kMySql, uuid);
    // The 4 that opens the third group and the 8, 9, a or b that opens the fourth are the marks of
    // a random uuid, version 4.
    EXPECT_THAT(uuid,
                testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    // The insert hands the uuid out twice, in the output string and in the record, and later calls
    // may rely on either.
    EXPECT_EQ(written.uuid, uuid);

    CSessionTokenRecord byUuid;
    // Reads on the same connection before the commit, so the row is visible here although the
    // transaction is still open.
    ASSERT_TRUE(byUuid.Load(connection, kMySql, uuid, RecordLoadType::Plain));
    ExpectSameFields(byUuid, written);
    EXPECT_GT(byUuid.id, 0);
    CSessionTokenRecord byValue;
    ASSERT_TRUE(byValue.LoadByValue(connection, kMySql, value));
    ExpectSameFields(byValue, written);
    // Both look-ups reached the same row, not two rows with equal fields.
    EXPECT_EQ(byValue.id, byUuid.id);
    transaction.Commit();

    // Plain SQL looks at the columns past the record's bindings, so an error that writing and
    // reading share cannot cancel itself out. The entity uuid is stored as its bytes in the order
    // of the text, without hyphens.
    EXPECT_EQ(Rows("SELECT HEX(token_value), issued_at, expiration_date, is_revoked, entity_type, "
                   "LOWER(HEX(entity_uuid)) FROM tbl_authentication_session_token"),
              Hex(value) + "|2024-02-29 23:59:58|2024-03-05 01:02:03|1|2|0a1b2c3d4e5f4a6b8c7d8e9fa0b1c2d3");
}

TEST_F(SessionTokenRecordTest, MissingRowsLeaveTheRecordAsItWas)
{
    Insert(Token("stored", kEntity, 1));
    CTransaction transaction(Pool(), "test");
    auto& connection = transaction.GetConnection();
    // The fields are filled with values that the look-ups below don't ask for, so a miss that
    // resets the record would show. The key is passed to each look-up as an argument, which is why
    // uuid may hold "keep".
    auto record = Token("untouched", kOther, 4);
    record.uuid = "keep";
    EXPECT_FALSE(record.LoadByValue(connection, kMySql, "another"));
    EXPECT_FALSE(record.Load(connection, kMySql, kOther, RecordLoadType::Plain));
    // A text that is no uuid matches no row.
    EXPECT_FALSE(record.Load(connection, kMySql, "not a uuid", RecordLoadType::Plain));
    EXPECT_EQ(record.uuid, "keep");
    EXPECT_EQ(record.tokenValue, "untouched");
    EXPECT_EQ(record.entityUuid, kOther);
}

TEST_F(SessionTokenRecordTest, StoringAUuidAgainOverwritesItsRowAndUpdateNeverInserts)
{
    const std::string uuid = Insert(Token("first", kEntity, 1));
    auto second = Token("second", kOther, 3);
    second.uuid = uuid;
    second.isRevoked = true;
    auto stray = Token("stray", kOther, 3);
    // A well-formed uuid that belongs to no stored token, so the update below finds nothing to
    // change.
    stray.uuid = kOther;
    {
        CTransaction transaction(Pool(), "test");
        // Because the record carries the uuid of a stored row, Store overwrites that row and adds
        // none.
        second.Store(transaction.GetConnection(), kMySql);
        stray.Update(transaction.GetConnection(), kMySql);
        transaction.Commit();
    }
    // The single row proves both halves: the store replaced "first", and the update of "stray"
    // inserted nothing.
    EXPECT_EQ(Rows("SELECT token_value, is_revoked, entity_type FROM tbl_authentication_session_token"),
              Hex("second") + "|1|3");

    // Turns the flag back from true to false, so an update that could set the flag but not clear
    // it would fail here.
    second.tokenValue = "third";
    second.isRevoked = false;
    CTransaction transaction(Pool(), "test");
    second.Update(transaction.GetConnection(), kMySql);
    CSessionTokenRecord read;
    ASSERT_TRUE(read.Load(transaction.GetConnection(), kMySql, uuid, RecordLoadType::Plain));
    ExpectSameFields(read, second);
}

TEST_F(SessionTokenRecordTest, EntityListsMatchUuidAndTypeAndAppend)
{
    // The rows "c" and "d" each miss the pair looked up in one part, the type or the uuid, so both
    // parts of the filter are needed to get "a" and "b".
    Insert(Token("a", kEntity, 2));
    Insert(Token("b", kEntity, 2));
    Insert(Token("c", kEntity, 3));
    Insert(Token("d", kOther, 2));
    CTransaction transaction(Pool(), "test");
    // One record stands in the list beforehand. If the look-up cleared the list, the first value
    // would no longer be "earlier".
    std::vector<CSessionTokenRecord> records(1);
    records[0].tokenValue = "earlier";
    CSessionTokenRecord::GetByEntity(transaction.GetConnection(), kMySql, kEntity, 2, records);
    std::vector<std::string> values;
    for (const auto& record : records)
        values.push_back(record.tokenValue);
    EXPECT_EQ(values[0], "earlier");
    EXPECT_THAT(std::vector<std::string>(values.begin() + 1, values.end()),
                testing::UnorderedElementsAre("a", "b"));
}

TEST_F(SessionTokenRecordTest, FirstTokensAreAtMostTheLimit)
{
    for (const char* value : {"a", "b", "c"})
        Insert(Token(value, kEntity, 1));
    // With three rows stored, the limits cover none, a part, exactly the number of rows, and more
    // than there are.
    const struct
    {
        std::int32_t limit;
        std::size_t count;
    } cases[] = {{0, 0}, {2, 2}, {3, 3}, {10, 3}};
    CTransaction transaction(Pool(), "test");
    for (const auto& c : cases)
    {
        // The list is new for each limit, so records of the case before cannot be counted again.
        std::vector<CSessionTokenRecord> records;
        CSessionTokenRecord::GetFirst(transaction.GetConnection(), kMySql, c.limit, records);
        EXPECT_EQ(records.size(), c.count) << "limit " << c.limit;
    }
}

TEST_F(SessionTokenRecordTest, ExpiredTokensGoTheBoundaryStaysAndRemoveTakesOneUuid)
{
    // The first two expirations lie one second before and exactly at the limit used below; the
    // comparison is strict, so the second one stays.
    Insert(Token("earlier", kEntity, 1, otl_datetime(2024, 5, 1, 11, 59, 59)));
    Insert(Token("boundary", kEntity, 1, otl_datetime(2024, 5, 1, 12, 0, 0)));
    const std::string later = Insert(Token("later", kEntity, 1, otl_datetime(2024, 5, 2, 0, 0, 0)));
    {
        CTransaction transaction(Pool(), "test");
        CSessionTokenRecord::RemoveExpiredBefore(transaction.GetConnection(), kMySql,
                                                 otl_datetime(2024, 5, 1, 12, 0, 0));
        transaction.Commit();
    }
    EXPECT_EQ(Rows("SELECT token_value FROM tbl_authentication_session_token ORDER BY expiration_date"),
              Hex("boundary") + ";" + Hex("later"));
    CTransaction transaction(Pool(), "test");
    // The argument picks the row, not the record's own fields, so an empty record will do. The
    // second removal names a uuid without a row and passes without an error.
    CSessionTokenRecord().Remove(transaction.GetConnection(), kMySql, later);
    CSessionTokenRecord().Remove(transaction.GetConnection(), kMySql, kOther);
    transaction.Commit();
    EXPECT_EQ(Rows("SELECT token_value FROM tbl_authentication_session_token"), Hex("boundary"));
}

TEST_F(SessionTokenRecordTest, CollisionTokensReadBackAsStoredAndAStoreReplaces)
{
    // Sixteen printable characters, quotes, the backslash and the space among them.
    const std::string first = " !\"'\\`~{}|;:,.<>";
    const std::string second = "ABCDEFGHabcdefgh";
    // One transaction spans the whole test, so the loads see the stores before they are committed.
    CTransaction transaction(Pool(), "test");
    auto& connection = transaction.GetConnection();
    CCollisionTokenRecord record;
    record.collisionToken = "untouched";
    EXPECT_FALSE(record.Load(connection, kMySql, kEntity));
    EXPECT_EQ(record.collisionToken, "untouched");

    // The first round inserts the device's row and the second replaces it. Each round reads into a
    // new record, so a value left over from the first round cannot pass for the second.
    for (const auto& token : {first, second})
    {
        CCollisionTokenRecord written;
        written.deviceUuid = kEntity;
        written.collisionToken = token;
        written.Store(connection, kMySql);
        CCollisionTokenRecord read;
        ASSERT_TRUE(read.Load(connection, kMySql, kEntity));
        EXPECT_EQ(read.collisionToken, token);
        EXPECT_EQ(read.deviceUuid, kEntity);
    }
    CCollisionTokenRecord other;
    other.deviceUuid = kOther;
    other.collisionToken = first;
    other.Store(connection, kMySql);
    // The removal goes by the device's uuid. Both devices held the text `first` at some time, yet
    // the row of the other device is the one that goes.
    CCollisionTokenRecord::Remove(connection, kMySql, kOther);
    transaction.Commit();
    EXPECT_EQ(Rows("SELECT LOWER(HEX(device_uuid)), collision_token FROM tbl_authentication_collision_token"),
              "0a1b2c3d4e5f4a6b8c7d8e9fa0b1c2d3|" + Hex(second));
}

// Needs no database, hence no fixture: the calls are compared with the text of the SQL Server
// script. A call that is added to a record must be entered in the list by hand to be checked.
TEST(SessionTokenRecordStatementsTest, SqlServerCallsMatchTheRoutineScript)
{
    const std::string& script = Brix::Database::Routines::GetMsSqlRoutineScript();
    const std::vector<Brix::Database::Common::DAL::OdbcOtl::ProcedureCall> calls = {
        CSessionTokenRecord::kStoreCall,       CSessionTokenRecord::kUpdateCall,
        CSessionTokenRecord::kLoadCall,        CSessionTokenRecord::kRemoveCall,
        CSessionTokenRecord::kLoadByValueCall, CSessionTokenRecord::kGetByEntityCall,
        CSessionTokenRecord::kGetFirstCall,    CSessionTokenRecord::kRemoveExpiredCall,
        CCollisionTokenRecord::kStoreCall,     CCollisionTokenRecord::kLoadCall,
        CCollisionTokenRecord::kRemoveCall,
    };
    // An empty list of faults means that call and script agree; the procedure's name is printed
    // when they don't.
    for (const auto& call : calls)
        EXPECT_THAT(SqlServerCallFaults(script, call.Sql(DatabaseType::MSSQL)), testing::IsEmpty())
            << call.procedure;
    // One full statement for each dialect fixes the form: EXEC with the schema and bare parameters
    // for SQL Server, CALL with parentheses for MySQL. The uuid is bound as 16 raw bytes, not as
    // text.
    EXPECT_EQ(CSessionTokenRecord::kGetByEntityCall.Sql(DatabaseType::MSSQL),
              "EXEC dbo.usp_authentication_session_token_get_by_entity :p1<raw[16]>, :p2<int>;");
    EXPECT_EQ(CCollisionTokenRecord::kStoreCall.Sql(DatabaseType::MySQL),
              "CALL usp_authentication_collision_token_store(:p1<raw[16]>, :p2<raw>);");
}

}  // namespace
}  // namespace Brix::Testing
