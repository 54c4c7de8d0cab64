/*
 * Seeds a scratch database with predictable rows for each log type in the catalogue, then checks
 * what each kind of log read returns. Every expected value is computed from a column's symbol
 * number: SeedOf turns it into SQL, ExpectValue recomputes it from the row read, and FullLength
 * adds up the matching lengths, so a change to one needs the same change in the others. The
 * fixture fills one database on first use and its tests only read from it, through a registry
 * built in memory and a second one restored from its serialized form. The two tests at the end
 * make small databases of their own for empty tables and NULL keys.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/logmappers/DataSchemaGenerated.h"
#include "database/logmappers/FuncBuilders.h"
#include "database/logreaders/LogReaderCatalogue.h"
#include "database/logs/SymbolContainer.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/starschema/StarSchema.h"
#include "database/starschema/StarSchemaDocument.h"
#include "database/transactions/Transaction.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
using Brix::Database::Common::DAL::OdbcOtl::COtlNocommitLobStream;
using Brix::Database::Common::DAL::OdbcOtl::CTransaction;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Testing::ExecuteOn;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Seeded rows of one log type, with CSNs from base = 10 x log type:
// base+1 carries a value in every column and finds all its dimension rows;
// base+2 has NULL in every data column (and sequence_no) and dimension keys
// whose rows are missing or not marked for the first language; a status log
// type's base+3 is a copy of base+1 from a source without a key frame.
std::int64_t Base(const LogReaderEntry& entry)
{
    // Log type 95 gets the CSNs 951 to 953. The step of 10 keeps the rows of different log types
    // apart, so a row read from the wrong type shows up by its key.
    return entry.logType * 10;
}

// Differs for each log type, so a key frame taken from another type's row fails the comparison.
std::int64_t KeyFrame(const LogReaderEntry& entry)
{
    return 5000 + entry.logType;
}

bool IsStatus(const LogReaderEntry& entry)
{
    return entry.logClass == LogReaderClass::Status;
}

// Matches on the expression and not on the row function, because this column needs a fixed value
// whatever function reads it.
bool IsDeltaAction(const LogReaderColumn& column)
{
    return std::strcmp(column.expression, "A.DeltaAction") == 0;
}

// The key column is skipped wherever columns are seeded or compared, since its value is the CSN,
// which the tests check through primaryKey.
bool IsKey(const LogReaderColumn& column)
{
    return std::strcmp(column.function, "SetPrimaryKey") == 0;
}

// Strips the table alias: "A.DeltaAction" becomes "DeltaAction". The expression must contain a
// dot, because the result of strchr is used without a null check.
std::string Bare(const char* expression)
{
    return std::strchr(expression, '.') + 1;
}

// Returns a std::string so that the callers' == compares text and not pointers.
std::string Fn(const LogReaderColumn& column)
{
    return column.function;
}

// The value seeded for a column (texts of dimension columns begin with "d"),
// as SQL and as the length MariaDB reports for it.
struct Seed
{
    std::string sql;
    // Counts the characters or bytes of the value itself, not of the SQL that makes it: the quotes
    // around a string are left out.
    std::int64_t length;
};

Seed SeedOf(const LogReaderColumn& column, bool dimension)
{
    const std::int32_t s = column.symbol;
    const std::string f = Fn(column);
    // Must come before the tests on the function name, which would otherwise give this column a
    // value derived from its symbol. The state read finds the full row by its delta action 1.
    if (IsDeltaAction(column))
        return {"1", 1};
    if (f == "AddSymbolBool")
        return {std::to_string(s % 2), 1};
    if (f == "AddSymbolInteger")
        return {std::to_string(s * 10LL), static_cast<std::int64_t>(std::to_string(s * 10LL).size())};
    if (f == "AddSymbolResource")
        return {std::to_string(s * 10LL + 1), static_cast<std::int64_t>(std::to_string(s * 10LL + 1).size())};
    // The added 2 stands for the characters ".5" after the digits of the symbol.
    if (f == "AddSymbolDouble")
        return {std::to_string(s) + ".5", static_cast<std::int64_t>(std::to_string(s).size() + 2)};
    if (f == "AddSymbolString")
    {
        const std::string text = (dimension ? "d" : "s") + std::to_string(s);
        return {"'" + text + "'", static_cast<std::int64_t>(text.size())};
    }
    // The remainder keeps the offset below one day, so the date stays 2024-01-01. The length 19 is
    // that of the text form YYYY-MM-DD HH:MM:SS.
    if (f == "AddSymbolTime")
        return {"TIMESTAMP('2024-01-01 00:00:00') + INTERVAL " + std::to_string(s % 86400) + " SECOND", 19};
    // HEX of the number, padded on the left to 32 digits, makes 16 bytes with the number at the
    // end. UuidText and the byte loop in ExpectValue rely on the same layout.
    if (f == "AddSymbolUuid")
        return {"UNHEX(LPAD(HEX(" + std::to_string(s) + "),32,'0'))", 16};
    // The added 1 keeps the blob from being empty: symbol 100 gives one byte, symbol 149 gives 50.
    if (f == "AddSymbolBlob")
        return {"REPEAT('b', " + std::to_string(s % 50 + 1) + ")", s % 50 + 1};
    // A column with a row function not handled above stops the seeding here, so a new function
    // needs a branch in this method and one in ExpectValue.
    throw std::runtime_error("no seed for " + f);
}

// Gives the text form of the UUID seeded for an object number: 95 is 5f in hex, so the text ends
// in 00000000005f. The 36 characters and the terminator fit into the buffer.
std::string UuidText(std::int32_t number)
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012x", static_cast<unsigned>(number));
    return text;
}

// The value that the row function put into the row, against the seed.
void ExpectValue(const Brix::Common::Logs::ISymbolContainer& symbols, const LogReaderColumn& column,
                 bool dimension)
{
    const std::int32_t s = column.symbol;
    const std::string f = Fn(column);
    SCOPED_TRACE(column.expression);
    // A failed assertion leaves only this function, so the caller still goes on to the next
    // column.
    ASSERT_TRUE(symbols.Contains(s));
    if (IsDeltaAction(column))
    {
        EXPECT_EQ(symbols.GetInt64(s), 1);
    }
    else if (f == "AddSymbolBool")
    {
        EXPECT_EQ(symbols.GetBool(s), s % 2 == 1);
    }
    else if (f == "AddSymbolInteger")
    {
        EXPECT_EQ(symbols.GetInt64(s), s * 10LL);
    }
    else if (f == "AddSymbolResource")
    {
        EXPECT_EQ(symbols.GetResourceId(s), s * 10LL + 1);
    }
    else if (f == "AddSymbolDouble")
    {
        // Exact comparison works because a half added to an integer of this size has an exact
        // binary form.
        EXPECT_EQ(symbols.GetDouble(s), s + 0.5);
    }
    else if (f == "AddSymbolString")
    {
        EXPECT_EQ(symbols.GetString(s), (dimension ? "d" : "s") + std::to_string(s));
    }
    else if (f == "AddSymbolTime")
    {
        const auto time = symbols.GetTime(s);
        // Splits the seconds of the day again: symbol 3725 was stored as 01:02:05, so second 5,
        // minute 2 and hour 1 are expected.
        EXPECT_EQ(time.second(), s % 86400 % 60);
        EXPECT_EQ(time.minute(), s % 86400 / 60 % 60);
        EXPECT_EQ(time.hour(), s % 86400 / 3600);
        EXPECT_EQ(time.day(), 1);
    }
    else if (f == "AddSymbolUuid")
    {
        // Writes the symbol into the last four bytes with the lowest byte at the very end: 300 is
        // 0x12C, so byte 15 is 0x2C and byte 14 is 0x01.
        Brix::Common::Logs::UuidBytes bytes{};
        for (int i = 0; i < 4; ++i)
            bytes[15 - i] = static_cast<unsigned char>(s >> (8 * i));
        // The bytes go through a container of their own, so that both sides are compared in the
        // same serialized form.
        Brix::Common::Logs::CSymbolContainer expected;
        expected.AddUuid(s, bytes);
        EXPECT_EQ(symbols.GetUuid(s).SerializeAsString(), expected.GetUuid(s).SerializeAsString());
    }
    else if (f == "AddSymbolBlob")
    {
        // Only the size is compared; the content of the blob is not looked at.
        EXPECT_EQ(symbols.GetBlob(s).size(), static_cast<std::size_t>(s % 50 + 1));
    }
    else
    {
        ADD_FAILURE() << f;
    }
}

// Star-schema tables made by the star-schema code, the key-frame and static
// object tables, and the rows of every generated log type.
class LogReaderDatabaseTest : public ::testing::Test
{
public:
    // Releases the shared database after the last test of the suite instead of leaving it to the
    // destruction of static objects.
    static void TearDownTestSuite() { s_db.reset(); }

protected:
    // The database is made by the first test that runs, so that a missing
    // test database fails that test instead of skipping the suite.
    void SetUp() override
    {
        if (!s_db)
        {
            auto db = std::make_unique<Brix::Testing::CPooledScratchDatabase>("brixlogread");
            CStarSchema schema(DatabaseType::MySQL, db->Pool(), GetStarSchemaDocument());
            schema.CreateTables(schema.GetTableNames(), false);
            ExecuteOn(
                db->Cs(),
                "CREATE TABLE tbl_static_object_ids (object_id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                "object_uuid BINARY(16) NOT NULL, UNIQUE KEY ux_object_uuid (object_uuid)) ENGINE=InnoDB");
            ExecuteOn(db->Cs(),
                      "CREATE TABLE tbl_log_kf_per_source (SourceUuid_id INT NOT NULL, logtype INT NOT NULL, "
                      "keyframe_no BIGINT NOT NULL, PRIMARY KEY (SourceUuid_id, logtype)) ENGINE=InnoDB");
            for (const auto& entry : GetLogReaderCatalogue())
                SeedLogType(db->Cs(), entry);
            // Assigned only once all tables are made and seeded. If an earlier step throws, s_db
            // stays empty and the next test starts again with a new database.
            s_db = std::move(db);
        }
        auto schema = std::make_shared<CDataSchema>(DatabaseType::MySQL);
        CDataSchemaGenerated::Load(*schema);
        // The round-tripped registry reads through selects re-made from the stored form.
        m_schemas = {{"built", schema}, {"stored", schema->Deserialize(schema->Serialize())}};
    }

    // Inserts the source object, the key frame of a status type, the dimension rows and last the
    // log rows. The source id equals the log type, which lets the tests work out the source
    // without a lookup.
    static void SeedLogType(const std::string& cs, const LogReaderEntry& entry)
    {
        const std::int64_t base = Base(entry);
        const std::int32_t source = entry.logType;
        // Object id and UUID carry the same number, so UuidText of the log type names this source
        // in the state read.
        ExecuteOn(cs, "INSERT INTO tbl_static_object_ids VALUES (" + std::to_string(source) +
                          ", UNHEX(LPAD(HEX(" + std::to_string(source) + "),32,'0')))");
        if (IsStatus(entry))
            ExecuteOn(cs, "INSERT INTO tbl_log_kf_per_source VALUES (" + std::to_string(source) + ", " +
                              std::to_string(entry.logType) + ", " + std::to_string(KeyFrame(entry)) + ")");
        // The column list and the two value lists grow in step: whatever adds a name must add one
        // value to full and one to nulls, or the INSERT no longer fits.
        std::string names = "CSN, sequence_no, SourceUuid_id";
        std::string full;
        std::string nulls;
        if (entry.logClass != LogReaderClass::Event)
        {
            names += ", is_history";
            full += entry.logClass == LogReaderClass::History ? ", 1" : ", 0";
        }
        // Copied before any data column is added, so the row of NULLs keeps the same history flag
        // and still belongs to this log type.
        nulls = full;
        for (const auto& column : entry.columns)
        {
            // CSN already heads the column list, so adding the key column would name it twice.
            if (IsKey(column))
                continue;
            names += ", " + Bare(column.expression);
            full += ", " + SeedOf(column, false).sql;
            nulls += ", NULL";
        }
        int index = 0;
        for (const auto& dimension : entry.dimensions)
        {
            const std::string key = dimension.key;
            // Log type 95 gets the keys 9501, 9502 and so on, with 9551, 9552 and so on as their
            // absent partners. Up to 50 dimensions fit before the two ranges meet, and log types
            // sharing a dimension table do not collide.
            const std::int64_t present = entry.logType * 100 + ++index;
            const std::int64_t absent = present + 50;
            // Takes the fact table's column name out of the key expression: the text after the
            // two-character alias prefix, up to the first space.
            names += ", " + key.substr(2, key.find(' ') - 2);
            full += ", " + std::to_string(present);
            nulls += ", " + std::to_string(absent);
            const std::string value = SeedOf(dimension.column, true).sql;
            const std::string column = Bare(dimension.column.expression);
            if (dimension.language)
            {
                // The row under the absent key is there but not marked for the first language.
                ExecuteOn(cs, std::string("INSERT INTO ") + dimension.table + " (skey, " + column +
                                  ", langbits) VALUES (" + std::to_string(present) + ", " + value +
                                  ", 1), (" + std::to_string(absent) + ", " + value + ", 2)");
            }
            else
                ExecuteOn(cs, std::string("INSERT INTO ") + dimension.table + " (skey, " + column +
                                  ") VALUES (" + std::to_string(present) + ", " + value + ")");
        }
        // The sequence number is three times the CSN, so it cannot be mistaken for the key: CSN
        // 951 has 2853.
        auto row = [&](std::int64_t csn, std::int32_t from, const std::string& values, bool withSequence)
        {
            return "(" + std::to_string(csn) + ", " + (withSequence ? std::to_string(csn * 3) : "NULL") +
                   ", " + std::to_string(from) + values + ")";
        };
        std::string rows = row(base + 1, source, full, true) + ", " + row(base + 2, source, nulls, false);
        // The key frame was stored for the original source only, so moving this row to source +
        // 500 leaves it without one while its values stay the same.
        if (IsStatus(entry))
            rows += ", " + row(base + 3, source + 500, full, true);
        ExecuteOn(cs, std::string("INSERT INTO ") + entry.table + " (" + names + ") VALUES " + rows);
    }

    // Runs the check for every log type through the built and the stored
    // registry, each registry in a transaction of its own.
    template <class Check>
    void ForEveryLogType(Check check)
    {
        // The transaction ends with each pass. An assertion that fails inside a check leaves only
        // that check, so the remaining log types still run, and the two traces name the registry
        // and log type concerned.
        for (const auto& [label, schema] : m_schemas)
        {
            SCOPED_TRACE(label);
            CTransaction transaction(s_db->Pool(), "LogReaderDatabaseTest");
            for (const auto& entry : GetLogReaderCatalogue())
            {
                SCOPED_TRACE(entry.name);
                check(*schema, transaction, entry);
            }
        }
    }

    // The callable gets the vector to fill and returns the select together with its open stream.
    // Each ReadRow call consumes one row from the stream, so the loop runs until eof; an empty
    // result gives an empty vector.
    template <class Open>
    static std::vector<LogRow> Read(Open open)
    {
        std::vector<LogRow> rows;
        const auto selectAndStream = open(rows);
        while (!selectAndStream.second->eof())
            selectAndStream.first->ReadRow(*selectAndStream.second);
        return rows;
    }

    static std::vector<std::int64_t> Keys(const std::vector<LogRow>& rows)
    {
        std::vector<std::int64_t> keys;
        for (const auto& row : rows)
            keys.push_back(row.primaryKey);
        return keys;
    }

    // The row read with its values: base+1 with every symbol (a state read
    // has no delta action), base+2 with none.
    static void ExpectFullRow(const LogReaderEntry& entry, const LogRow& row, bool state)
    {
        SCOPED_TRACE("full row");
        ASSERT_NE(row.symbols, nullptr);
        EXPECT_EQ(row.sequenceNo, (Base(entry) + 1) * 3);
        // A read of values leaves the length at 0; only the row-length read fills it.
        EXPECT_EQ(row.length, 0);
        for (const auto& column : entry.columns)
        {
            if (IsKey(column))
                continue;
            if (state && IsDeltaAction(column))
            {
                EXPECT_FALSE(row.symbols->Contains(column.symbol));
            }
            else
                ExpectValue(*row.symbols, column, false);
        }
        for (const auto& dimension : entry.dimensions)
            ExpectValue(*row.symbols, dimension.column, true);
    }

    // A NULL must leave its symbol out of the container altogether, not add it with a zero or
    // empty value. The container itself still has to exist.
    static void ExpectEmptyRow(const LogReaderEntry& entry, const LogRow& row)
    {
        SCOPED_TRACE("row of NULLs");
        ASSERT_NE(row.symbols, nullptr);
        EXPECT_EQ(row.sequenceNo, 0);
        for (const auto& column : entry.columns)
        {
            if (!IsKey(column))
            {
                EXPECT_FALSE(row.symbols->Contains(column.symbol)) << column.expression;
            }
        }
        for (const auto& dimension : entry.dimensions)
            EXPECT_FALSE(row.symbols->Contains(dimension.column.symbol)) << dimension.column.expression;
    }

    // The delta action counts with its length of 1; only the key column is left out. Dimension
    // texts count by the value looked up, not by the key stored in the log row.
    static std::int64_t FullLength(const LogReaderEntry& entry)
    {
        std::int64_t length = 0;
        for (const auto& column : entry.columns)
            if (!IsKey(column))
                length += SeedOf(column, false).length;
        for (const auto& dimension : entry.dimensions)
            length += SeedOf(dimension.column, true).length;
        return length;
    }

    static std::unique_ptr<Brix::Testing::CPooledScratchDatabase> s_db;
    struct Schema
    {
        const char* label;
        std::shared_ptr<IReadDataSchema> schema;
    };
    std::vector<Schema> m_schemas;
};

std::unique_ptr<Brix::Testing::CPooledScratchDatabase> LogReaderDatabaseTest::s_db;

TEST_F(LogReaderDatabaseTest, ReadDataGivesEveryValueAndTheKeyFrame)
{
    ForEveryLogType(
        [](IReadDataSchema& schema, CTransaction& transaction, const LogReaderEntry& entry)
        {
            const std::int64_t base = Base(entry);
            // A status row without a key-frame row is not read; history and
            // current rows of one table stay apart.
            const auto rows =
                Read([&](std::vector<LogRow>& out)
                     { return schema.GetReadSelectObject(transaction, entry.logType, 0, 100, out); });
            ASSERT_THAT(Keys(rows), ElementsAre(base + 1, base + 2));
            ExpectFullRow(entry, rows[0], false);
            ExpectEmptyRow(entry, rows[1]);
            for (const auto& row : rows)
                EXPECT_EQ(row.keyframeNo, IsStatus(entry) ? KeyFrame(entry) : -1);
            // The start offset is exclusive: beginning at base+1 gives base+2 alone, so a reader
            // can pass the last CSN it has seen.
            EXPECT_THAT(
                Keys(Read(
                    [&](std::vector<LogRow>& out)
                    { return schema.GetReadSelectObject(transaction, entry.logType, base + 1, 100, out); })),
                ElementsAre(base + 2));
            // With a limit of 1 the lowest CSN must come back, which shows that rows are cut off
            // in ascending order.
            EXPECT_THAT(
                Keys(Read([&](std::vector<LogRow>& out)
                          { return schema.GetReadSelectObject(transaction, entry.logType, 0, 1, out); })),
                ElementsAre(base + 1));
        });
}

// This read delivers the key, sequence number, key frame and summed length of each row, but no
// symbols.
TEST_F(LogReaderDatabaseTest, ReadRowLengthSumsTheLengthsOfTheValues)
{
    ForEveryLogType(
        [](IReadDataSchema& schema, CTransaction& transaction, const LogReaderEntry& entry)
        {
            const std::int64_t base = Base(entry);
            const auto rows = Read(
                [&](std::vector<LogRow>& out)
                { return schema.GetReadRowLengthSelectObject(transaction, entry.logType, 0, 100, out); });
            ASSERT_THAT(Keys(rows), ElementsAre(base + 1, base + 2));
            EXPECT_EQ(rows[0].length, FullLength(entry));
            // NULLs and dimension rows that are missing or not for the first language count 0.
            EXPECT_EQ(rows[1].length, 0);
            for (const auto& row : rows)
            {
                EXPECT_EQ(row.symbols, nullptr);
                EXPECT_EQ(row.keyframeNo, IsStatus(entry) ? KeyFrame(entry) : -1);
                EXPECT_EQ(row.sequenceNo, row.primaryKey == base + 1 ? (base + 1) * 3 : 0);
            }
        });
}

TEST_F(LogReaderDatabaseTest, ReadByPrimaryGivesTheOneRowOfTheLogType)
{
    ForEveryLogType(
        [](IReadDataSchema& schema, CTransaction& transaction, const LogReaderEntry& entry)
        {
            auto byPrimary = [&](std::int32_t logType, std::int64_t csn)
            {
                return Read([&](std::vector<LogRow>& out)
                            { return schema.GetReadByPrimarySelectObject(transaction, logType, csn, out); });
            };
            const std::int64_t base = Base(entry);
            const auto rows = byPrimary(entry.logType, base + 1);
            ASSERT_THAT(Keys(rows), ElementsAre(base + 1));
            ExpectFullRow(entry, rows[0], false);
            EXPECT_EQ(rows[0].keyframeNo, IsStatus(entry) ? KeyFrame(entry) : -1);
            // Empty for two reasons: a status type has this row but no key frame for its source,
            // and the other types never had such a row inserted.
            EXPECT_THAT(byPrimary(entry.logType, base + 3), IsEmpty());
            // A row of the history log type is not found under its status log
            // type, nor the other way round.
            if (entry.logType == 96)
            {
                // Asks for CSN 961 under log type 95, and the next line for 951 under 96. Both
                // rows exist, so only the log type can keep them out.
                EXPECT_THAT(byPrimary(95, base + 1), IsEmpty());
                EXPECT_THAT(byPrimary(96, Base(*FindLogReader(95)) + 1), IsEmpty());
            }
        });
}

TEST_F(LogReaderDatabaseTest, ReadStateByUuidGivesTheCurrentStateOfTheSource)
{
    // Counts the checks that really ran, because the early return below would let the test pass
    // even if no log type were a status type.
    int status = 0;
    ForEveryLogType(
        [&status](IReadDataSchema& schema, CTransaction& transaction, const LogReaderEntry& entry)
        {
            if (!IsStatus(entry))
                return;
            ++status;
            auto state = [&](std::int32_t source)
            {
                return Read(
                    [&](std::vector<LogRow>& out) {
                        return schema.GetReadStateByUuidSelectObject(transaction, entry.logType,
                                                                     UuidText(source), out);
                    });
            };
            // The row of NULLs has no delta action 1; base+3 has another source.
            const auto rows = state(entry.logType);
            ASSERT_THAT(Keys(rows), ElementsAre(Base(entry) + 1));
            ExpectFullRow(entry, rows[0], true);
            // The state read does not deliver a key frame, so the field keeps its initial value
            // although one is stored for this source.
            EXPECT_EQ(rows[0].keyframeNo, -1);
            // A UUID without a row in this log type gives an empty result and not an error.
            EXPECT_THAT(state(999), IsEmpty());
        });
    // Each of the 67 status log types is checked once per registry. The number has to follow the
    // catalogue when a status type is added or removed.
    EXPECT_EQ(status, 2 * 67);
}

TEST_F(LogReaderDatabaseTest, TopOffsetIsTheHighestCsnOfTheLogType)
{
    ForEveryLogType(
        [](IReadDataSchema& schema, CTransaction& transaction, const LogReaderEntry& entry)
        {
            const auto rows =
                Read([&](std::vector<LogRow>& out)
                     { return schema.GetTopOffsetSelectObject(transaction, entry.logType, out); });
            ASSERT_EQ(rows.size(), 1u);
            // Rows without a key frame count too.
            EXPECT_EQ(rows[0].primaryKey, Base(entry) + (IsStatus(entry) ? 3 : 2));
            EXPECT_EQ(rows[0].keyframeNo, -1);
            EXPECT_EQ(rows[0].sequenceNo, 0);
        });
}

// The top offset of a table without rows reads as 0, for current rows,
// history rows and events.
TEST(LogReaderEmptyTableTest, TopOffsetOfAnEmptyTableIsZero)
{
    Brix::Testing::CPooledScratchDatabase db("brixlogempty");
    // Two tables serve the three log types below, since 95 and 96 read from the same one.
    CStarSchema(DatabaseType::MySQL, db.Pool(), GetStarSchemaDocument())
        .CreateTables({"tblf_activethreats_status", "tblf_audit_event"}, false);
    CDataSchema schema(DatabaseType::MySQL);
    CDataSchemaGenerated::LoadGenerated(schema);
    CTransaction transaction(db.Pool(), "LogReaderEmptyTableTest");
    for (const std::int32_t logType : {95, 96, 122})
    {
        SCOPED_TRACE(logType);
        std::vector<LogRow> rows;
        const auto selectAndStream = schema.GetTopOffsetSelectObject(transaction, logType, rows);
        while (!selectAndStream.second->eof())
            selectAndStream.first->ReadRow(*selectAndStream.second);
        // Even without data the read must give exactly one row, so a caller can take the first row
        // without handling an empty result.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].primaryKey, 0);
    }
}

// NULL in a column read by one of the plain 64-bit row functions leaves the
// row's field at its initial value: key frame -1, primary key and sequence
// number 0.
TEST(LogReaderEmptyTableTest, NullKeysLeaveTheRowsInitialValues)
{
    Brix::Testing::CPooledScratchDatabase db("brixlognull");
    ExecuteOn(db.Cs(), "CREATE TABLE keys_table (id INT NOT NULL, k BIGINT NULL)");
    ExecuteOn(db.Cs(), "INSERT INTO keys_table VALUES (1, NULL), (2, 7)");
    // Declared before the select, which appends to it, so the vector outlives the object that
    // writes into it.
    std::vector<LogRow> rows;
    CSelectObjectSerializable select(CSelectObjectSerializable::AppendingTo(rows));
    select.SetTable("keys_table", "A");
    // One nullable column feeds all three row functions, so a single NULL tests every field and
    // the 7 in the second row shows that each function does store a value.
    select.AddSelect("A.k", BuildSetKeyframeNoCall());
    select.AddSelect("A.k", BuildSetPrimaryKeyCall());
    select.AddSelect("A.k", BuildSetSequenceNoCall());
    // Fixes the order of the result, so rows[0] is the NULL row and rows[1] the one with 7.
    select.SetOrder({"A.id"});
    // Declared after the database and before the stream: destruction runs in reverse, so the
    // stream goes first, then the transaction, and the database last.
    CTransaction transaction(db.Pool(), "LogReaderEmptyTableTest");
    COtlNocommitLobStream stream(1, select.GetSql(DatabaseType::MySQL).c_str(), transaction.GetConnection(),
                                 true, 32768);
    while (!stream.eof())
        select.ReadRow(stream);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].keyframeNo, -1);
    EXPECT_EQ(rows[0].primaryKey, 0);
    EXPECT_EQ(rows[0].sequenceNo, 0);
    EXPECT_EQ(rows[1].keyframeNo, 7);
    EXPECT_EQ(rows[1].primaryKey, 7);
    EXPECT_EQ(rows[1].sequenceNo, 7);
}

}  // namespace
