/*
 * Exercises CDataSchema as a registry that maps a kind of read and a log type to a factory of
 * selects. The first two tests work on the text form alone: what Serialize writes, which
 * combinations it refuses and what Deserialize keeps. The DataSchemaReadTest cases register
 * factories made by Factory, call the getters on a real transaction and drain the streams with
 * Read, so that the keys that come back show which values were bound and in which order.
 * Conditions are written as text with named placeholders, which have to match what each getter
 * binds.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <sql.h>
#include <sqlext.h>

#include <stdexcept>

#include "database/cleanup/ConditionFromText.h"
#include "database/connection/OtlNocommitLobStream.h"
#include "database/logmappers/DataSchema.h"
#include "database/logmappers/FuncBuilders.h"
#include "database/logmappers/tests/LogFixture.h"
#include "database/testing/StreamCursor.h"
#include "database/transactions/Transaction.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
using Brix::Database::Common::DAL::OdbcOtl::CTransaction;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup::MakeConditionFromText;
using Brix::Testing::CLogFixture;
using Brix::Testing::StreamCursorType;
using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

// Log type 95 takes the status form, in which the getters also bind the log type; 96, the
// fixture's event type, does not. Expected lists and messages below contain both numbers
// literally.
constexpr std::int32_t kDeltaType = 95;
constexpr std::int32_t kEventType = CLogFixture::kLogType;

// A factory of selects over the fixture's event table with the given
// condition; a row-length select reads no symbols.
CDataSchema::SelectFactory Factory(const std::string& where, bool symbols = true)
{
    // The condition is captured by value because the registry calls this function long after the
    // argument string is gone.
    return [where, symbols](CDataSchema::RowCreator creator)
    {
        // Each call builds a new select around its own row creator, so two readers do not append
        // to the same vector through a shared object.
        auto select = std::make_shared<CSelectObjectSerializable>(std::move(creator));
        select->SetTable("tblf_fixture_event", "A");
        select->AddSelect("A.CSN", BuildSetPrimaryKeyCall());
        if (symbols)
            select->AddSelect("A.label", BuildAddSymbolStringCall(CLogFixture::Label));
        // The payload length is selected in both forms, so row.length can be checked with or
        // without symbols.
        select->AddSelectLength("A.payload", "payload", BuildAddColumnLengthCall());
        // An empty condition leaves the WHERE out, which gives a select without placeholders, as
        // the top offset getter needs.
        if (!where.empty())
            select->SetWhere(MakeConditionFromText(where));
        // The read tests compare keys in order, which SQL does not promise without this.
        select->SetOrder({"A.CSN"});
        return select;
    };
}

// The lower bound is exclusive and the upper one inclusive: 3 and 6 select CSNs 4, 5 and 6.
const char* const kRange = "A.CSN>:p1<bigint> AND A.CSN<=:p2<bigint>";
// The order here fixes the positions in the result of LogsOf, and the expected lists are written
// in it: read data first, top offset last.
const char* const kKeys[] = {"readDataFactories", "readRowLengthDataFactories", "readByPrimaryDataFactories",
                             "readStateByUuidId", "readTopOffset"};

Json::Value Parse(const std::string& text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

// The "log" numbers stored under each key, in text order.
std::vector<std::vector<int>> LogsOf(const std::string& text)
{
    const Json::Value root = Parse(text);
    std::vector<std::vector<int>> logs;
    for (const char* key : kKeys)
    {
        // A kind without entries must still be written as an array; the const root gives null for
        // an absent key, which fails this check instead of passing as empty.
        EXPECT_TRUE(root[key].isArray()) << key;
        // The list is added before it is filled, so an empty kind keeps its place among the five.
        auto& list = logs.emplace_back();
        for (const auto& entry : root[key])
            list.push_back(entry["log"].asInt());
    }
    return logs;
}

TEST(DataSchemaTest, SerializeWritesEveryKindInLogTypeOrderAndChecksReadAgainstRowLength)
{
    CDataSchema schema(DatabaseType::MySQL);
    const std::vector<std::vector<int>> empty(5);
    EXPECT_EQ(LogsOf(schema.Serialize()), empty);

    // This condition is a marker: it must be gone from the text after the later registration for
    // the same log type.
    schema.RegisterReadDataFactory(kEventType, Factory("A.CSN<0"));
    EXPECT_THAT(
        [&] { schema.Serialize(); },
        ThrowsMessage<std::runtime_error>("There must be a a readDataFactory for each readRowSizeFactory "
                                          "and vice-versa. Or upgrade might fail"));
    // Each side now has one entry, but read data has 96 and row length has 95. The check therefore
    // has to compare the log types, not just their number.
    schema.RegisterReadRowLengthFactory(kDeltaType, Factory(kRange));
    EXPECT_THROW(schema.Serialize(), std::runtime_error);
    schema.RegisterReadDataFactory(kDeltaType, Factory(kRange));
    schema.RegisterReadRowLengthFactory(kEventType, Factory(kRange));
    // Only read data and read row length are compared.
    schema.RegisterTopOffsetFactory(7, Factory(""));
    schema.RegisterReadByPrimaryFactory(kEventType, Factory("A.CSN=:p1<bigint>"));
    // A second registration replaces the first, for its kind only.
    schema.RegisterReadDataFactory(kEventType, Factory(kRange));

    const std::string text = schema.Serialize();
    // Log type 96 was registered for read data before 95, yet 95 is written first. Log type 7 has
    // just a top offset and passes the check.
    EXPECT_EQ(LogsOf(text), (std::vector<std::vector<int>>{{95, 96}, {95, 96}, {96}, {}, {7}}));
    const Json::Value root = Parse(text);
    std::vector<LogRow> rows;
    // Entry 1 is log type 96 by that order. Its factory must equal a fresh select over kRange,
    // which shows that the first condition was replaced.
    EXPECT_EQ(root["readDataFactories"][1]["factory"],
              Parse(Factory(kRange)(CSelectObjectSerializable::AppendingTo(rows))->ToJson()));
}

TEST(DataSchemaTest, DeserializeKeepsWhatItCanReadUnderTheSameDatabaseType)
{
    for (const auto type : {DatabaseType::MySQL, DatabaseType::MSSQL})
    {
        CDataSchema schema(type);
        schema.RegisterReadDataFactory(kDeltaType, Factory(kRange));
        schema.RegisterReadRowLengthFactory(kDeltaType, Factory(kRange));
        schema.RegisterReadStateByUuidFactory(kDeltaType, Factory("A.object_uuid=:p1<raw[16]>"));
        // A top offset for 96 without read data is allowed, and it has to survive the round trip
        // like the rest.
        schema.RegisterTopOffsetFactory(kEventType, Factory(""));
        const std::string text = schema.Serialize();

        const auto copy = schema.Deserialize(text);
        ASSERT_NE(dynamic_cast<CDataSchema*>(copy.get()), nullptr);
        EXPECT_EQ(copy->ToText(), text);
        EXPECT_EQ(schema.FromText(text)->ToText(), text);
    }

    CDataSchema schema(DatabaseType::MySQL);
    // Unreadable input gives an empty schema, not an exception or a null pointer. In the third
    // case four entries come back as two: both entries for 4 share one registration, and what has
    // no "log" number adds at most log type 0. In the fourth a kind that is not an array is
    // dropped while the other one is kept.
    struct
    {
        const char* text;
        std::vector<std::vector<int>> logs;
    } const cases[] = {
        {"not json at all", std::vector<std::vector<int>>(5)},
        {"[1, 2]", std::vector<std::vector<int>>(5)},
        {R"({"readTopOffset": [{"log": 4, "factory": {}}, {"factory": {}}, 7, {"log": 4, "factory": {}}]})",
         {{}, {}, {}, {}, {0, 4}}},
        {R"({"readByPrimaryDataFactories": [{"log": 12, "factory": {}}], "readStateByUuidId": 5})",
         {{}, {}, {12}, {}, {}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto copy = std::dynamic_pointer_cast<CDataSchema>(schema.Deserialize(c.text));
        ASSERT_NE(copy, nullptr);
        // None of these texts holds read data or row lengths, so the check for matching pairs in
        // Serialize lets them all through.
        EXPECT_EQ(LogsOf(copy->Serialize()), c.logs);
    }
}

// Holds twenty fixture rows, with CSNs up to 20, and a schema without registrations; each test
// registers just the kinds that it calls, so a getter cannot succeed through another test's
// factory.
class DataSchemaReadTest : public ::testing::Test
{
protected:
    DataSchemaReadTest() : fixture(20), schema(DatabaseType::MySQL) {}

    // The CSNs of the rows that a getter's select reads from its stream.
    static std::vector<std::int64_t> Read(const IReadDataSchema::SelectAndStream& selectAndStream,
                                          const std::vector<LogRow>& rows)
    {
        // The parameter refers to the same vector that the getter's select appends to, so it fills
        // during this loop. A vector that already holds rows would add their keys to the result,
        // which is why the tests pass a new one for each read.
        while (!selectAndStream.second->eof())
            selectAndStream.first->ReadRow(*selectAndStream.second);
        std::vector<std::int64_t> keys;
        for (const auto& row : rows)
            keys.push_back(row.primaryKey);
        return keys;
    }

    CLogFixture fixture;
    CDataSchema schema;
};

TEST_F(DataSchemaReadTest, MissingFactoriesNameTheirKindAndLogType)
{
    CTransaction transaction(fixture.Pool(), "DataSchemaReadTest");
    std::vector<LogRow> rows;
    // The text "x" is no UUID, yet the expected message is about the factory: the lookup has to
    // come before the UUID is parsed.
    struct
    {
        std::function<void()> get;
        const char* text;
    } const cases[] = {
        {[&] { schema.GetReadSelectObject(transaction, 95, 0, 1, rows); },
         "Cannot find read data factory for logtype: 95"},
        {[&] { schema.GetReadRowLengthSelectObject(transaction, 95, 0, 1, rows); },
         "Cannot find read data size factory for logtype: 95"},
        {[&] { schema.GetReadByPrimarySelectObject(transaction, 95, 1, rows); },
         "Cannot find read by primary data factory for logtype: 95"},
        {[&] { schema.GetReadStateByUuidSelectObject(transaction, 95, "x", rows); },
         "Cannot find read state by uuid data factory for logtype: 95"},
        {[&] { schema.GetTopOffsetSelectObject(transaction, 95, rows); },
         "Cannot find read top offset factory for logtype: 95"},
    };
    for (const auto& c : cases)
        EXPECT_THAT(c.get, ThrowsMessage<std::runtime_error>(c.text));
    EXPECT_TRUE(rows.empty());
}

TEST_F(DataSchemaReadTest, ARangeReadIsStreamedOnlyWhenAskedTo)
{
    schema.RegisterReadDataFactory(kEventType, Factory(kRange));
    CTransaction transaction(fixture.Pool(), "DataSchemaReadTest");
    const struct
    {
        otl_result_mode mode;
        unsigned long cursor;
    } cases[] = {
        {otl_result_mode::cached, SQL_CURSOR_STATIC},
        {otl_result_mode::streamed, SQL_CURSOR_FORWARD_ONLY},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.cursor);
        std::vector<LogRow> rows;
        const auto read = schema.GetReadSelectObject(transaction, kEventType, 3, 6, rows, c.mode);
        // The cursor type is what the driver reports for the open statement, so it shows that the
        // mode reached the stream. The rows alone could not, as both modes give the same ones.
        EXPECT_EQ(StreamCursorType(*read.second), c.cursor);
        EXPECT_THAT(Read(read, rows), ElementsAre(4, 5, 6));
    }
}

TEST_F(DataSchemaReadTest, RangeReadsBindTheLogTypeOnlyForStatusLogTypes)
{
    // The status form selects its key frames by ":logtype" between the range bounds.
    schema.RegisterReadDataFactory(kDeltaType, Factory("A.CSN>:p1<bigint> AND :logtype<int>=95 AND "
                                                       "A.CSN<=:p2<bigint>"));
    // The literal 95 turns the condition into a probe: rows come back only if the bound log type
    // is 95 and stands second, between the bounds. Bound as 3, 6, 95 it would compare 6 with 95
    // and find nothing.
    schema.RegisterReadRowLengthFactory(
        kDeltaType, Factory("A.CSN>:p1<bigint> AND :logtype<int>=95 AND A.CSN<=:p2<bigint>", false));
    schema.RegisterReadDataFactory(kEventType, Factory(kRange));
    schema.RegisterReadRowLengthFactory(kEventType, Factory(kRange, false));

    CTransaction transaction(fixture.Pool(), "DataSchemaReadTest");
    for (const auto logType : {kDeltaType, kEventType})
    {
        SCOPED_TRACE(logType);
        std::vector<LogRow> rows;
        EXPECT_THAT(Read(schema.GetReadSelectObject(transaction, logType, 3, 6, rows), rows),
                    ElementsAre(4, 5, 6));
        for (const auto& row : rows)
        {
            ASSERT_NE(row.symbols, nullptr);
            EXPECT_EQ(row.symbols->GetString(CLogFixture::Label), "L" + std::to_string(row.primaryKey));
        }
        // The upper bound of 30 lies past the last row, so the range simply ends at 20.
        std::vector<LogRow> lengths;
        EXPECT_THAT(Read(schema.GetReadRowLengthSelectObject(transaction, logType, 18, 30, lengths), lengths),
                    ElementsAre(19, 20));
        for (const auto& row : lengths)
        {
            EXPECT_EQ(row.symbols, nullptr);
            EXPECT_EQ(row.length, static_cast<std::int64_t>(CLogFixture::kPayloadSize));
        }
    }
}

TEST_F(DataSchemaReadTest, ReadByPrimaryGivesTheStatusFormItsLogType)
{
    // Here the log type comes before the key, unlike in the range reads, where it follows the
    // lower bound. A swapped pair would compare 7 with 95 and give no row.
    schema.RegisterReadByPrimaryFactory(kDeltaType, Factory(":logtype<int>=95 AND A.CSN=:p1<bigint>"));
    schema.RegisterReadByPrimaryFactory(kEventType, Factory("A.CSN=:p1<bigint>"));
    CTransaction transaction(fixture.Pool(), "DataSchemaReadTest");
    for (const auto logType : {kDeltaType, kEventType})
    {
        SCOPED_TRACE(logType);
        std::vector<LogRow> rows;
        EXPECT_THAT(Read(schema.GetReadByPrimarySelectObject(transaction, logType, 7, rows), rows),
                    ElementsAre(7));
        ASSERT_NE(rows.front().symbols, nullptr);
        EXPECT_EQ(rows.front().symbols->GetString(CLogFixture::Label), "L7");
    }
}

TEST_F(DataSchemaReadTest, StateByUuidAcceptsTheUuidFormsAndRejectsTheRest)
{
    // The placeholder takes 16 raw bytes, so the getter has to turn the text into binary first;
    // that is why all three spellings find the same row.
    schema.RegisterReadStateByUuidFactory(kDeltaType, Factory("A.object_uuid=:p1<raw[16]>"));
    schema.RegisterTopOffsetFactory(kDeltaType, Factory("A.CSN>18"));
    CTransaction transaction(fixture.Pool(), "DataSchemaReadTest");
    for (const char* text : {"00000000-0000-0000-0000-000000000008", "00000000000000000000000000000008",
                             "{00000000-0000-0000-0000-000000000008}"})
    {
        SCOPED_TRACE(text);
        std::vector<LogRow> rows;
        EXPECT_THAT(Read(schema.GetReadStateByUuidSelectObject(transaction, kDeltaType, text, rows), rows),
                    ElementsAre(8));
    }
    // In turn: the last dash is left out, a digit is not hexadecimal, a character follows the end,
    // and the closing brace is absent. The factory is registered, so the error comes from the text
    // and not from the lookup.
    for (const char* text :
         {"00000000-0000-0000-0000000000000008", "00000000-0000-0000-0000-00000000000g",
          "00000000-0000-0000-0000-000000000008x", "{00000000-0000-0000-0000-000000000008"})
    {
        SCOPED_TRACE(text);
        std::vector<LogRow> rows;
        EXPECT_THROW(schema.GetReadStateByUuidSelectObject(transaction, kDeltaType, text, rows),
                     std::runtime_error);
    }
    std::vector<LogRow> rows;
    // The getter runs whatever select is registered and binds nothing. This one is no maximum, so
    // two rows come back.
    EXPECT_THAT(Read(schema.GetTopOffsetSelectObject(transaction, kDeltaType, rows), rows),
                ElementsAre(19, 20));
}

}  // namespace
