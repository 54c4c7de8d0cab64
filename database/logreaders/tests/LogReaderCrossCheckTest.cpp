/*
 * Compares what the reader catalogue names with two other sources. The first test looks up the
 * symbols in the log-type registry; the second loads the star-schema JSON file into sets by table
 * name and looks up tables, columns and join keys there. Both count what they visit and compare
 * the count with a fixed total, so that an empty or shortened catalogue can't pass unnoticed.
 */
#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "database/logreaders/LogReaderCatalogue.h"
#include "database/logs/LogTypeRegistry.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
using Brix::Common::Logs::GetLogTypeRegistry;
using Brix::Common::Logs::SymbolDataType;

// The value kind each symbol row function reads.
SymbolDataType KindOf(const char* function)
{
    static const std::map<std::string, SymbolDataType> kinds{
        {"AddSymbolBool", SymbolDataType::Bool},     {"AddSymbolInteger", SymbolDataType::Int},
        {"AddSymbolDouble", SymbolDataType::Double}, {"AddSymbolResource", SymbolDataType::ResId},
        {"AddSymbolString", SymbolDataType::String}, {"AddSymbolTime", SymbolDataType::TimeDate},
        {"AddSymbolUuid", SymbolDataType::Uuid},     {"AddSymbolBlob", SymbolDataType::Blob},
    };
    // A function that is not listed makes at() throw instead of passing as some kind.
    // "SetPrimaryKey" is not listed, so callers have to leave it out first.
    return kinds.at(function);
}

// Cuts the table alias off at the first dot: "TL003050.ThreatName" gives "ThreatName". An
// expression without a dot comes back whole.
std::string Bare(const char* expression)
{
    const char* dot = std::strchr(expression, '.');
    return dot ? dot + 1 : expression;
}

// Every symbol a reader fills is a column of its own log type in the log
// model (not of the other side of its family) with the value kind its row
// function reads.
TEST(LogReaderCrossCheckTest, SymbolsBelongToTheirLogTypeWithTheirValueKind)
{
    const auto& registry = GetLogTypeRegistry();
    int checked = 0;
    for (const auto& entry : GetLogReaderCatalogue())
    {
        SCOPED_TRACE(entry.name);
        ASSERT_TRUE(registry.IsLogType(entry.logType));
        const auto& descriptor = registry.GetLogDescriptor(entry.logType);
        // A failed ASSERT in here leaves only the lambda, so the loops below go on with the next
        // column, and the failed one is not counted in checked.
        auto check = [&](const LogReaderColumn& column)
        {
            if (std::strcmp(column.function, "SetPrimaryKey") == 0)
                return;
            SCOPED_TRACE(column.expression);
            ASSERT_TRUE(registry.Contains(column.symbol)) << column.symbol;
            // The descriptor holds the symbols of both the delta and the event side, so finding
            // the symbol there would not show that it belongs to this log type.
            EXPECT_EQ(registry.GetLogTypeBySymbol(column.symbol), entry.logType);
            // The descriptor finds main symbol numbers only; an alias number would throw
            // std::out_of_range here.
            EXPECT_EQ(descriptor->GetSymbolDescriptor(column.symbol)->GetDataType(), KindOf(column.function));
            ++checked;
        };
        for (const auto& column : entry.columns)
            check(column);
        for (const auto& dimension : entry.dimensions)
            check(dimension.column);
    }
    EXPECT_EQ(checked, 1154);
}

struct Table
{
    std::set<std::string> columns;
    std::set<std::string> references;
    std::set<std::int32_t> logTypes;
};

// A file that can't be opened leaves the text empty, which fails the parse. That failure is
// recorded without stopping, and the caller's check for an empty map then ends the test.
std::map<std::string, Table> ReadStarSchemaTables()
{
    std::ifstream file(BRIX_STAR_SCHEMA_DATA);
    std::stringstream text;
    text << file.rdbuf();
    Json::Value root;
    EXPECT_TRUE(Json::Reader().parse(text.str(), root)) << BRIX_STAR_SCHEMA_DATA;
    std::map<std::string, Table> tables;
    for (const auto& table : root["tables"])
    {
        Table& t = tables[table["name"].asString()];
        // A column is an array with its name as the first element, whereas the dimension
        // references below are plain strings.
        for (const auto& column : table["columns"])
            t.columns.insert(column[0].asString());
        for (const auto& reference : table["dimension_refs"])
            t.references.insert(reference.asString());
        for (const auto& logType : table["log_types"])
            t.logTypes.insert(logType["id"].asInt());
    }
    return tables;
}

// Every table, column, dimension key and dimension table that a reader names
// is in the star-schema document, and a join tests "langbits" exactly where
// its dimension table has that column.
TEST(LogReaderCrossCheckTest, TablesColumnsAndDimensionsAreThoseOfTheStarSchema)
{
    const auto tables = ReadStarSchemaTables();
    ASSERT_FALSE(tables.empty());
    int joins = 0;
    for (const auto& entry : GetLogReaderCatalogue())
    {
        SCOPED_TRACE(entry.name);
        const auto fact = tables.find(entry.table);
        ASSERT_NE(fact, tables.end()) << entry.table;
        EXPECT_EQ(fact->second.logTypes.count(entry.logType), 1u);
        EXPECT_EQ(fact->second.columns.count("sequence_no"), 1u);
        EXPECT_EQ(fact->second.columns.count("SourceUuid_id"), 1u);
        // Status and history log types share a table and need this column to tell their rows
        // apart; an event table must not have it.
        EXPECT_EQ(fact->second.columns.count("is_history"),
                  entry.logClass == LogReaderClass::Event ? 0u : 1u);
        for (const auto& column : entry.columns)
            EXPECT_EQ(fact->second.columns.count(Bare(column.expression)), 1u) << column.expression;
        for (const auto& dimension : entry.dimensions)
        {
            SCOPED_TRACE(dimension.alias);
            ++joins;
            const std::string key = dimension.key;
            // Takes the text between "A." and the first space. For "A.ThreatName_skey =
            // TL003050.skey" the space is at 17, so 15 characters from position 2 give
            // "ThreatName_skey".
            const std::string column = key.substr(2, key.find(' ') - 2);
            // Rebuilding the whole key from its parts catches a wrong alias or different spacing,
            // which the extraction alone would let through.
            EXPECT_EQ(key, "A." + column + " = " + dimension.alias + ".skey");
            // The key has to be declared as a dimension reference and also exist as a column of
            // the fact table.
            EXPECT_EQ(fact->second.references.count(column), 1u) << column;
            EXPECT_EQ(fact->second.columns.count(column), 1u) << column;
            const auto table = tables.find(dimension.table);
            ASSERT_NE(table, tables.end()) << dimension.table;
            EXPECT_EQ(table->second.columns.count("skey"), 1u);
            EXPECT_EQ(table->second.columns.count(Bare(dimension.column.expression)), 1u);
            const bool localised = table->second.columns.count("langbits") == 1;
            // Tested in both directions: a missing language condition on a localised table fails
            // just like a needless one on a table without "langbits".
            EXPECT_EQ(dimension.language != nullptr, localised);
            if (dimension.language)
            {
                EXPECT_EQ(std::string(dimension.language), std::string(dimension.alias) + ".langbits&1=1");
            }
        }
    }
    EXPECT_EQ(joins, 45);
}

}  // namespace
