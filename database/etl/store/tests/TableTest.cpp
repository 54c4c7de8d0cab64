/*
 * Exercises the table that ties columns of codes to dictionaries: writing and copying cells,
 * finding columns by name, and passing dictionaries from one table to another. Cells hold codes,
 * not values, so most tests work with bare numbers and need no matching dictionary entry. Tables
 * built from other tables share the dictionaries but start without rows, which keeps a code's
 * meaning the same when rows are then copied across.
 */
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/store/NoCompressionDictionary.h"
#include "database/etl/store/Table.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

using testing::ThrowsMessage;

// Fixes the other settings of a description, so that a test names only what it depends on.
ColumnDescription Column(const std::string& name, ColumnType type = ColumnType::INT32)
{
    return {name, type, 512, ColumnMetadataType::Plain, kColumnOptions};
}

TEST(TableTest, WritingBeyondTheLastRowExtendsTheTableWithNullCells)
{
    CTable table({Column("a"), Column("b")});
    EXPECT_EQ(table.getColumnCount(), 2u);
    EXPECT_EQ(table.getRowCount(), 0u);
    // Arguments are column, row, code: row 3 makes four rows, of which only cell (1, 3) has a
    // code.
    table.setSurrogateValue0(1, 3, 7);
    EXPECT_EQ(table.getRowCount(), 4u);
    for (std::uint64_t row = 0; row < 3; ++row)
        EXPECT_TRUE(table.isNullValue(0, row) && table.isNullValue(1, row));
    EXPECT_TRUE(table.isNull(0, 3));
    EXPECT_EQ(table.getCode(1, 3), 7);
}

TEST(TableTest, MinusOneIsACodeAndOnlyTheNullTestTellsItFromNull)
{
    CTable table({Column("a")});
    table.setSurrogateValue0(0, 0, -1);
    // A null cell also reads as -1, so code that has to tell the two apart must ask isNullValue
    // and not compare the code.
    EXPECT_EQ(table.getSurrogateValue(0, 0), -1);
    EXPECT_FALSE(table.isNullValue(0, 0));
    table.setNullValue0(0, 0);
    EXPECT_EQ(table.getSurrogateValue(0, 0), -1);
    EXPECT_TRUE(table.isNullValue(0, 0));
}

TEST(TableTest, NamesAndTheirFailures)
{
    CTable table({Column("b"), Column("a")});
    EXPECT_EQ(table.getColumnIndex("a"), 1);
    EXPECT_EQ(table.getColumnNameFromIndex(0), "b");
    // An index past the last column does not throw, unlike an unknown name.
    EXPECT_EQ(table.getColumnNameFromIndex(5), "");
    EXPECT_THAT([&] { table.getColumnIndex("missing"); },
                ThrowsMessage<std::runtime_error>(
                    "AbstractTable::getColumnIndex(): cannot find column name 'missing'"));
    // The name is looked up first, so the call fails with the lookup's message before the null
    // dictionary matters.
    EXPECT_THAT([&] { table.setDictionaryByName("missing", nullptr); },
                ThrowsMessage<std::runtime_error>(
                    "AbstractTable::getColumnIndex(): cannot find column name 'missing'"));
    EXPECT_THAT(
        [&] {
            CTable({Column("a"), Column("a")});
        },
        ThrowsMessage<std::runtime_error>("CTable::Init(): column name a exists."));
    // 20 is cast past the enumerators to reach the failure for an unknown type while the table is
    // being built.
    EXPECT_THAT([&] { CTable(std::vector<ColumnDescription>{Column("a", static_cast<ColumnType>(20))}); },
                ThrowsMessage<std::runtime_error>("Type does not exist"));
    EXPECT_EQ(GetColumnNames(table), (std::vector<std::string>{"b", "a"}));
}

TEST(TableTest, SetDictionaryReplacesTheColumnsHoldAndChecksTheIndex)
{
    CTable table({Column("a"), Column("b")});
    // A weak pointer does not keep the dictionary alive, so its expiry proves that the table was
    // the last owner and let go of it.
    std::weak_ptr<CAbstractDictionary> previous = table.getDictionary(1, 0);
    auto replacement = CreateDictionary(ColumnType::INT32);
    table.setDictionary(1, replacement);
    EXPECT_EQ(table.getDictionary(1, 0), replacement);
    EXPECT_TRUE(previous.expired());
    // With two columns, index 2 is the first invalid one.
    EXPECT_THAT([&] { table.setDictionary(2, replacement); },
                ThrowsMessage<std::runtime_error>("setDictionary()"));
}

TEST(TableTest, TablesBuiltFromTablesAndSpecsShareTheDictionaries)
{
    CTable source({Column("a", ColumnType::STRING), Column("b", ColumnType::INT64_U)});
    source.setSurrogateValue0(0, 0, 1);
    CTable copy(source);
    // The source has one row by now; the copy takes over its columns but not its cells.
    EXPECT_EQ(copy.getRowCount(), 0u);
    for (std::uint64_t column = 0; column < 2; ++column)
    {
        EXPECT_EQ(copy.getDictionary(column, 0), source.getDictionary(column, 0));
        EXPECT_EQ(copy.getColumnDescription(column, 0), source.getColumnDescription(column, 0));
    }

    const ColumnSpec reused = source.getColumnSpec(0);
    // A spec that brings a dictionary has it reused; one with a null pointer gets a new dictionary
    // for its column type.
    CTable fromSpecs(std::vector<ColumnSpec>{reused, {Column("c", ColumnType::STRING_O), nullptr}});
    EXPECT_EQ(fromSpecs.getDictionaryByName("a"), source.getDictionary(0, 0));
    EXPECT_NE(fromSpecs.getDictionaryByName("c"), nullptr);
    EXPECT_EQ(fromSpecs.getColumnDataType(1), ColumnType::STRING_O);

    const auto named = GetNamedDictionaries(fromSpecs);
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0].name, "a");
    EXPECT_EQ(named[0].dictionary, source.getDictionary(0, 0));
}

TEST(TableTest, CopyRowKeepsNullsAndCopiesCodes)
{
    CTable source({Column("a"), Column("b"), Column("c")});
    source.setSurrogateValue0(0, 0, 4);
    source.setNullValue0(1, 0);
    source.setSurrogateValue0(2, 0, -1);
    CTable destination(source);
    // Puts a code into the target cell first, so that the null copied over it is seen to replace
    // it.
    destination.setSurrogateValue0(1, 2, 9);
    // Copies source row 0 to destination row 2. The codes stay valid there because both tables
    // share their dictionaries.
    CopyRow(destination, source, 0, 2);
    EXPECT_EQ(destination.getSurrogateValue(0, 2), 4);
    EXPECT_TRUE(destination.isNullValue(1, 2));
    EXPECT_FALSE(destination.isNullValue(2, 2));
    EXPECT_EQ(destination.getSurrogateValue(2, 2), -1);

    // The source's column and row come first, then the destination's: the 4 from (0, 0) lands in
    // (2, 5) and extends the table to six rows.
    CopyCell(destination, source, 0, 0, 2, 5);
    EXPECT_EQ(destination.getSurrogateValue(2, 5), 4);
    EXPECT_EQ(destination.getRowCount(), 6u);
}

TEST(TableTest, CompactDictionariesShrinksEveryColumn)
{
    CTable table({Column("a", ColumnType::INT64), Column("b", ColumnType::INT16)});
    auto& longs = dynamic_cast<BaseDictionary<std::int64_t>&>(*table.getDictionary(0, 0));
    longs.getCodeForValue(5);
    // The answer is not the number of values held: the first column's dictionary holds one, and
    // its own shrinkToFit answers 1.
    EXPECT_EQ(table.compactDictionaries(), 0u);
    EXPECT_EQ(longs.shrinkToFit(), 1u);
}

TEST(TableTest, ATableWithoutColumnsHasNoRows)
{
    CTable table(std::vector<ColumnDescription>{});
    EXPECT_EQ(table.getColumnCount(), 0u);
    EXPECT_EQ(table.getRowCount(), 0u);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
