/*
 * Checks the reader catalogue against rules that follow from the entries themselves. The first
 * test derives the expected table and kinds of each entry from its name and class, then compares
 * totals and a few lookups. The second walks the columns and dimensions of each entry and tests
 * their order and the single use of each symbol. Nothing but the catalogue is consulted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "database/logreaders/LogReaderCatalogue.h"

namespace
{
using namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;

// "tblf_" and the name in lower case, a history log type reading its status
// log type's table.
std::string TableOf(const std::string& name)
{
    std::string table = "tblf_" + name;
    std::transform(table.begin(), table.end(), table.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const std::string history = "_history";
    // The size test keeps the subtraction from wrapping around on a short name. Only the ending is
    // replaced: "tblf_x_history" becomes "tblf_x_status".
    if (table.size() > history.size() &&
        table.compare(table.size() - history.size(), history.size(), history) == 0)
        table.replace(table.size() - history.size(), history.size(), "_status");
    return table;
}

std::string ClassWord(LogReaderClass logClass)
{
    switch (logClass)
    {
        case LogReaderClass::Status:
            return "_STATUS";
        case LogReaderClass::History:
            return "_HISTORY";
        case LogReaderClass::Event:
            return "_EVENT";
    }
    return "";
}

TEST(LogReaderCatalogueTest, HoldsTheGeneratedLogTypesWithTheirKindsAndTables)
{
    const auto catalogue = GetLogReaderCatalogue();
    std::map<LogReaderClass, int> classes;
    int registrations = 0;
    // Starting from 0 with a strict comparison demands positive, ascending numbers without
    // duplicates.
    std::int32_t previous = 0;
    for (const auto& entry : catalogue)
    {
        SCOPED_TRACE(entry.name);
        EXPECT_GT(entry.logType, previous);
        previous = entry.logType;
        ++classes[entry.logClass];
        const std::string name = entry.name;
        const std::string word = ClassWord(entry.logClass);
        // Fatal, because for a name shorter than the word the start given to substr below would
        // wrap around and make it throw.
        ASSERT_GT(name.size(), word.size());
        EXPECT_EQ(name.substr(name.size() - word.size()), word);
        EXPECT_EQ(entry.table, TableOf(name));
        const unsigned all = kReadData | kReadRowLength | kReadByPrimary | kReadStateByUuid | kTopOffset;
        // A status log type has all five bits (31), the others lack kReadStateByUuid (31 - 8 =
        // 23).
        EXPECT_EQ(entry.kinds, entry.logClass == LogReaderClass::Status ? all : all & ~kReadStateByUuid);
        registrations += __builtin_popcount(entry.kinds);
        // Compares addresses: the lookup has to return the catalogue's own element, not an equal
        // copy.
        EXPECT_EQ(FindLogReader(entry.logType), &entry);
    }
    EXPECT_EQ(catalogue.size(), 115u);
    EXPECT_EQ(classes[LogReaderClass::Status], 67);
    EXPECT_EQ(classes[LogReaderClass::History], 13);
    EXPECT_EQ(classes[LogReaderClass::Event], 35);
    // Follows from the counts above: 67 status log types with 5 kinds and 48 others with 4 give
    // 335 + 192 = 527.
    EXPECT_EQ(registrations, 527);
    EXPECT_EQ(FindLogReader(6), nullptr);
    EXPECT_EQ(FindLogReader(0), nullptr);
    EXPECT_EQ(FindLogReader(100000), nullptr);
    ASSERT_NE(FindLogReader(165), nullptr);
    EXPECT_STREQ(FindLogReader(165)->name, "REPOSITORY_DAZ_STATUS");
    EXPECT_STREQ(FindLogReader(165)->table, "tblf_repository_daz_status");
}

// The order that the selects keep: a history log type's "A.HeldTo" first,
// the fact table's columns by name without regard to case ("A.Count" before
// "A.CSN"), "A.CSN" once, "A.DeltaAction" exactly in status log types, each
// symbol once per log type.
TEST(LogReaderCatalogueTest, ColumnsStandInTheirReadOrder)
{
    for (const auto& entry : GetLogReaderCatalogue())
    {
        SCOPED_TRACE(entry.name);
        std::vector<std::string> names;
        std::set<std::int32_t> symbols;
        int keys = 0;
        bool delta = false;
        for (const auto& column : entry.columns)
        {
            const std::string expression = column.expression;
            // A search with rfind from position 0 can match only at the very start, so this is a
            // prefix test.
            ASSERT_EQ(expression.rfind("A.", 0), 0u) << expression;
            // The key column has no symbol of its own, so it stays out of the symbol set. It stays
            // out of the sorted names too; its place among them is tested only for the log type at
            // the end.
            if (std::strcmp(column.function, "SetPrimaryKey") == 0)
            {
                ++keys;
                EXPECT_EQ(expression, "A.CSN");
                continue;
            }
            EXPECT_TRUE(symbols.insert(column.symbol).second) << column.symbol;
            delta = delta || expression == "A.DeltaAction";
            // "A.HeldTo" stands first whatever its name, so it would break the alphabetical check.
            if (expression != "A.HeldTo")
                names.push_back(expression);
        }
        // Uses the same set as the fact columns, so a symbol filled by both a column and a join
        // fails as well.
        for (const auto& dimension : entry.dimensions)
            EXPECT_TRUE(symbols.insert(dimension.column.symbol).second) << dimension.column.symbol;
        EXPECT_EQ(keys, 1);
        EXPECT_EQ(delta, entry.logClass == LogReaderClass::Status);
        // Comparing two truth values tests both directions: history log types must start with
        // "A.HeldTo" and others must not.
        EXPECT_EQ(std::string(entry.columns[0].expression) == "A.HeldTo",
                  entry.logClass == LogReaderClass::History);
        // Case folding decides the result: "A.Count" precedes "A.CSN" because 'o' sorts before
        // 's', while by raw bytes 'S' (83) would come before 'o' (111).
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                                   [](const std::string& a, const std::string& b)
                                   {
                                       return std::lexicographical_compare(
                                           a.begin(), a.end(), b.begin(), b.end(),
                                           [](unsigned char x, unsigned char y)
                                           { return std::tolower(x) < std::tolower(y); });
                                   }));
    }
    const auto* spam = FindLogReader(114);
    ASSERT_NE(spam, nullptr);
    EXPECT_STREQ(spam->columns[0].expression, "A.Count");
    EXPECT_STREQ(spam->columns[1].expression, "A.CSN");
}

}  // namespace
