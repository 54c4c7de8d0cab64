/*
 * Pins what the generated loaders put into a CDataSchema, first through the JSON text that
 * Serialize gives and then by running the selects of log type 6 on a scratch MySQL table. The
 * registration tests read that text back with Logs and compare the log types under each kind. The
 * running tests share one path: a getter takes the transaction and a row vector and returns a
 * select with its opened stream, and ReadAll moves the rows from that stream into the vector. The
 * last test renders the stored selects for MySQL and MSSQL without reading a row.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/reader.h>

#include <set>
#include <stdexcept>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/logmappers/DataSchemaGenerated.h"
#include "database/logreaders/LogReaderCatalogue.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/transactions/Transaction.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
using Brix::Database::Common::DAL::OdbcOtl::CTransaction;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

// The expected lists and messages below spell this value out as 6, so they have to change together
// with the constant.
constexpr std::int32_t kLogType = CDataSchemaGenerated::kComputerConnectedEvent;

// The selects that the manual factories render, by stored key.
std::vector<std::string> Logs(const std::string& text, const char* key)
{
    Json::Value root;
    Json::Reader().parse(text, root);
    std::vector<std::string> logs;
    // A key that is absent gives an empty list, because operator[] on the non-const root adds a
    // null member and a null has nothing to iterate.
    for (const auto& entry : root[key])
        logs.push_back(std::to_string(entry["log"].asInt()));
    return logs;
}

TEST(DataSchemaGeneratedTest, ManualFactoriesCoverReadDataRowLengthAndTopOffsetOfTheConnectedEvent)
{
    CDataSchema schema(DatabaseType::MySQL);
    CDataSchemaGenerated::LoadManual(schema);
    const std::string text = schema.Serialize();
    EXPECT_THAT(Logs(text, "readDataFactories"), ElementsAre("6"));
    EXPECT_THAT(Logs(text, "readRowLengthDataFactories"), ElementsAre("6"));
    EXPECT_THAT(Logs(text, "readByPrimaryDataFactories"), IsEmpty());
    EXPECT_THAT(Logs(text, "readStateByUuidId"), IsEmpty());
    EXPECT_THAT(Logs(text, "readTopOffset"), ElementsAre("6"));
}

// Every (kind, log type) once: 116 read data and read row length (the same
// log types), 115 read by primary (all but the connected event), 67 read
// state by UUID (the status log types), 116 top offsets; 530 in all.
TEST(DataSchemaGeneratedTest, LoadRegistersEveryKindOfEveryLogTypeOnce)
{
    CDataSchema schema(DatabaseType::MySQL);
    CDataSchemaGenerated::Load(schema);
    const std::string once = schema.Serialize();
    // Loading again into the same schema must replace each registration instead of adding a second
    // one, so the text stays the same to the last character.
    CDataSchemaGenerated::Load(schema);
    EXPECT_EQ(schema.Serialize(), once);

    // Log types are kept as decimal strings to compare directly with what Logs returns; both sides
    // then sort as text, "10" before "9".
    std::set<std::string> all;
    std::set<std::string> status;
    for (const auto& entry : GetLogReaderCatalogue())
    {
        all.insert(std::to_string(entry.logType));
        if (entry.logClass == LogReaderClass::Status)
            status.insert(std::to_string(entry.logType));
    }
    std::set<std::string> withConnected = all;
    // The catalogue does not list the connected event, so it is added here for the three kinds
    // that cover it. The plain set stays the expectation for read by primary: 530 - 3 * 116 - 67 =
    // 115.
    withConnected.insert("6");
    struct
    {
        const char* key;
        const std::set<std::string>& logs;
    } const cases[] = {
        {"readDataFactories", withConnected}, {"readRowLengthDataFactories", withConnected},
        {"readByPrimaryDataFactories", all},  {"readStateByUuidId", status},
        {"readTopOffset", withConnected},
    };
    std::size_t registrations = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        const auto logs = Logs(once, c.key);
        // The set comparison ignores order and repeats, so the size check after it is what catches
        // a double registration: logs {"6", "6"} equal the set {"6"}, but 2 is not 1.
        EXPECT_EQ(std::set<std::string>(logs.begin(), logs.end()), c.logs);
        EXPECT_EQ(logs.size(), c.logs.size());
        registrations += logs.size();
    }
    // The literal totals also guard the catalogue, from which the expected sets are built: a log
    // type gone from both the catalogue and the loader would still pass the comparisons above.
    EXPECT_EQ(withConnected.size(), 116u);
    EXPECT_EQ(status.size(), 67u);
    EXPECT_EQ(registrations, 530u);
}

// A kind that a log type lacks fails in the registry with its own text.
TEST(DataSchemaGeneratedTest, MissingKindsFailWithTheRegistrysText)
{
    // The getters need a transaction, hence a database, but no table is created: each call is
    // expected to fail at the factory lookup, before any SQL could refer to one.
    Brix::Testing::CPooledScratchDatabase db("brixlrmiss");
    CDataSchema schema(DatabaseType::MySQL);
    CDataSchemaGenerated::Load(schema);
    CTransaction transaction(db.Pool(), "DataSchemaGeneratedTest");
    std::vector<LogRow> rows;
    const std::string uuid = "00000000-0000-0000-0000-000000000001";
    EXPECT_THAT(
        [&] { schema.GetReadStateByUuidSelectObject(transaction, 96, uuid, rows); },
        ThrowsMessage<std::runtime_error>("Cannot find read state by uuid data factory for logtype: 96"));
    EXPECT_THAT(
        [&] { schema.GetReadStateByUuidSelectObject(transaction, 93, uuid, rows); },
        ThrowsMessage<std::runtime_error>("Cannot find read state by uuid data factory for logtype: 93"));
    EXPECT_THAT([&] { schema.GetReadByPrimarySelectObject(transaction, 6, 1, rows); },
                ThrowsMessage<std::runtime_error>("Cannot find read by primary data factory for logtype: 6"));
    // Log type 2 is registered for none of the three kinds asked for here. The text for row
    // lengths speaks of "read data size", unlike the name of its getter.
    EXPECT_THAT([&] { schema.GetReadSelectObject(transaction, 2, 0, 1, rows); },
                ThrowsMessage<std::runtime_error>("Cannot find read data factory for logtype: 2"));
    EXPECT_THAT([&] { schema.GetReadRowLengthSelectObject(transaction, 2, 0, 1, rows); },
                ThrowsMessage<std::runtime_error>("Cannot find read data size factory for logtype: 2"));
    EXPECT_THAT([&] { schema.GetTopOffsetSelectObject(transaction, 2, rows); },
                ThrowsMessage<std::runtime_error>("Cannot find read top offset factory for logtype: 2"));
    // A getter that throws must leave the caller's vector as it was.
    EXPECT_TRUE(rows.empty());
}

// Gives each test its own database with an empty tbl_computers_aggr and a schema that holds just
// the manual factories. Rows come from a separate Fill call, so that the empty table can be tested
// with the same fixture.
class ComputerConnectedTest : public ::testing::Test
{
protected:
    ComputerConnectedTest() : db("brixcconn"), schema(DatabaseType::MySQL)
    {
        Brix::Testing::ExecuteOn(db.Cs(),
                                 "CREATE TABLE tbl_computers_aggr (computer_id INT NOT NULL PRIMARY KEY, "
                                 "computer_uuid BINARY(16) NOT NULL, computer_connected DATETIME NULL, "
                                 "remote_host VARCHAR(255) NULL) ENGINE=InnoDB");
        CDataSchemaGenerated::LoadManual(schema);
    }

    void Fill() const
    {
        // Computer 3 never connected; computer 5 has no remote host.
        Brix::Testing::ExecuteOn(
            db.Cs(),
            "INSERT INTO tbl_computers_aggr VALUES "
            "(2, UNHEX('00000000000000000000000000000002'), '2024-01-01 10:00:02', 'host2'),"
            "(3, UNHEX('00000000000000000000000000000003'), NULL, 'host3'),"
            "(5, UNHEX('00000000000000000000000000000005'), '2024-01-01 10:00:05', NULL),"
            "(7, UNHEX('00000000000000000000000000000007'), '2024-01-01 10:00:07', 'h7'),"
            "(9, UNHEX('00000000000000000000000000000009'), NULL, NULL)");
    }

    static void ReadAll(const IReadDataSchema::SelectAndStream& selectAndStream)
    {
        // The check for the end comes before each read, so a result without rows calls ReadRow not
        // once. The rows land in the vector that was given to the getter, which therefore has to
        // outlive this loop.
        while (!selectAndStream.second->eof())
            selectAndStream.first->ReadRow(*selectAndStream.second);
    }

    static std::vector<std::int64_t> Keys(const std::vector<LogRow>& rows)
    {
        std::vector<std::int64_t> keys;
        for (const auto& row : rows)
            keys.push_back(row.primaryKey);
        return keys;
    }

    // The tests' transactions are locals and are destroyed before the fixture's members, so the
    // pool they came from outlives them.
    Brix::Testing::CPooledScratchDatabase db;
    CDataSchema schema;
};

TEST_F(ComputerConnectedTest, ReadsOnlyConnectedComputersInIdentifierOrder)
{
    Fill();
    CTransaction transaction(db.Pool(), "ComputerConnectedTest");
    std::vector<LogRow> rows;
    ReadAll(schema.GetReadSelectObject(transaction, kLogType, 0, 100, rows));
    // Computers 3 and 9 are left out because their computer_connected is NULL.
    ASSERT_THAT(Keys(rows), ElementsAre(2, 5, 7));
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.primaryKey);
        const auto& s = *row.symbols;
        // Symbol 113 is 1 in each row, whatever the computer, while 107 and 115 both carry the
        // computer's UUID.
        EXPECT_EQ(s.GetInt64(113), 1);
        ASSERT_TRUE(s.Contains(107));
        ASSERT_TRUE(s.Contains(115));
        EXPECT_EQ(s.GetUuid(107).SerializeAsString(), s.GetUuid(115).SerializeAsString());
        EXPECT_EQ(s.GetTime(114).second(), row.primaryKey);
        // A NULL host adds no symbol at all, not an empty one, so computer 5 is the one row
        // without 3162.
        EXPECT_EQ(s.Contains(3162), row.primaryKey != 5);
    }
    EXPECT_EQ(rows[0].symbols->GetString(3162), "host2");
    EXPECT_EQ(rows[2].symbols->GetString(3162), "h7");

    // The first bound is exclusive and the second value is a row limit, not an upper identifier.
    // From 2 with limit 1 the select passes over the unconnected 3 and gives 5; from 7 just
    // computer 9 is left, which never connected.
    struct
    {
        std::int64_t p1;
        std::int64_t p2;
        std::vector<std::int64_t> keys;
    } const cases[] = {{7, 100, {}}, {2, 1, {5}}, {0, 2, {2, 5}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.p1);
        std::vector<LogRow> some;
        ReadAll(schema.GetReadSelectObject(transaction, kLogType, c.p1, c.p2, some));
        EXPECT_EQ(Keys(some), c.keys);
    }

    std::vector<LogRow> lengths;
    ReadAll(schema.GetReadRowLengthSelectObject(transaction, kLogType, 0, 100, lengths));
    ASSERT_THAT(Keys(lengths), ElementsAre(2, 5, 7));
    // 16 bytes of UUID, 19 characters of time text, and the host when there is one.
    EXPECT_EQ(lengths[0].length, 16 + 19 + 5);
    // IFNULL turns the length of the NULL host into 0, so computer 5 comes to 35, against 40 for
    // computer 2 with the five letters of "host2".
    EXPECT_EQ(lengths[1].length, 16 + 19);
    // Row-length selects fill the key and the length but create no symbols.
    EXPECT_EQ(lengths[0].symbols, nullptr);

    std::vector<LogRow> top;
    // The maximum is taken over connected computers, so it is 7 although identifier 9 is in the
    // table.
    ReadAll(schema.GetTopOffsetSelectObject(transaction, kLogType, top));
    EXPECT_THAT(Keys(top), ElementsAre(7));
}

TEST_F(ComputerConnectedTest, EmptyTableGivesNoRowsAndANullMaximum)
{
    CTransaction transaction(db.Pool(), "ComputerConnectedTest");
    std::vector<LogRow> rows;
    ReadAll(schema.GetReadSelectObject(transaction, kLogType, 0, 100, rows));
    ReadAll(schema.GetReadRowLengthSelectObject(transaction, kLogType, 0, 100, rows));
    EXPECT_THAT(rows, IsEmpty());
    // An aggregate without GROUP BY gives one row even over an empty table. Its maximum is NULL
    // and arrives as key 0, so callers get a row here and not an empty result. The vector was
    // still empty before this read, which makes the expected size 1.
    ReadAll(schema.GetTopOffsetSelectObject(transaction, kLogType, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].primaryKey, 0);

    EXPECT_THAT([&] { schema.GetReadByPrimarySelectObject(transaction, kLogType, 1, rows); },
                ThrowsMessage<std::runtime_error>("Cannot find read by primary data factory for logtype: 6"));
    EXPECT_THAT(
        [&] { schema.GetReadStateByUuidSelectObject(transaction, kLogType, "", rows); },
        ThrowsMessage<std::runtime_error>("Cannot find read state by uuid data factory for logtype: 6"));
}

// The schema is built for MySQL, yet its stored selects must render for either engine, since
// GetSql takes the database type on each call. MySQL puts the limit last as LIMIT :p2, whereas
// MSSQL puts it in TOP(:p2), ahead of :p1.
TEST(DataSchemaGeneratedTest, StoredSelectsRenderTheStatementsOfBothEngines)
{
    CDataSchema schema(DatabaseType::MySQL);
    CDataSchemaGenerated::LoadManual(schema);
    Json::Value root;
    Json::Reader().parse(schema.Serialize(), root);
    // The statements are compared character for character, including the blank at the end where no
    // LIMIT or ORDER BY follows.
    struct
    {
        const char* key;
        DatabaseType type;
        const char* sql;
    } const cases[] = {
        {"readDataFactories", DatabaseType::MySQL,
         "SELECT A.computer_uuid, A.computer_id, A.computer_connected, A.remote_host FROM tbl_computers_aggr "
         "AS A "
         "WHERE A.computer_id>:p1<bigint> and A.computer_connected IS NOT NULL ORDER BY A.computer_id LIMIT "
         ":p2<bigint>"},
        {"readDataFactories", DatabaseType::MSSQL,
         "SELECT TOP(:p2<bigint>) A.computer_uuid, A.computer_id, A.computer_connected, A.remote_host FROM "
         "tbl_computers_aggr AS A WHERE A.computer_id>:p1<bigint> and A.computer_connected IS NOT NULL ORDER "
         "BY "
         "A.computer_id "},
        {"readRowLengthDataFactories", DatabaseType::MySQL,
         "SELECT A.computer_id, IFNULL(LENGTH(A.computer_uuid),0) AS computer_uuid, "
         "IFNULL(LENGTH(A.computer_connected),0) AS computer_connected, IFNULL(LENGTH(A.remote_host),0) AS "
         "remote_host FROM tbl_computers_aggr AS A WHERE A.computer_id>:p1<bigint> and A.computer_connected "
         "IS "
         "NOT NULL ORDER BY A.computer_id LIMIT :p2<bigint>"},
        {"readRowLengthDataFactories", DatabaseType::MSSQL,
         "SELECT TOP(:p2<bigint>) A.computer_id, ISNULL(LEN(A.computer_uuid),0) AS computer_uuid, "
         "ISNULL(LEN(A.computer_connected),0) AS computer_connected, ISNULL(LEN(A.remote_host),0) AS "
         "remote_host "
         "FROM tbl_computers_aggr AS A WHERE A.computer_id>:p1<bigint> and A.computer_connected IS NOT NULL "
         "ORDER BY A.computer_id "},
        {"readTopOffset", DatabaseType::MySQL,
         "SELECT max(A.computer_id) maxComputer FROM tbl_computers_aggr AS A WHERE A.computer_connected IS "
         "NOT "
         "NULL "},
        {"readTopOffset", DatabaseType::MSSQL,
         "SELECT max(A.computer_id) maxComputer FROM tbl_computers_aggr AS A WHERE A.computer_connected IS "
         "NOT "
         "NULL "},
    };
    // The stored form keeps the plain columns ahead of the length columns.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        std::vector<LogRow> rows;
        // Index 0 is log type 6, the single entry that LoadManual leaves under each of these keys.
        // The vector serves just as the target that the row creator needs; rendering appends
        // nothing to it.
        CSelectObjectSerializable select(CSelectObjectSerializable::AppendingTo(rows),
                                         root[c.key][0]["factory"]);
        EXPECT_EQ(select.GetSql(c.type), c.sql);
    }
}

}  // namespace
