/*
 * Checks the array of codes cell by cell: the stored form of a code, the separate null state, and
 * how rows appear and vanish. Cells are addressed by column first, then row, and the constructor
 * takes the number of columns. Writing past the last row enlarges the array, so the row count
 * follows from the highest row written until a resize changes it.
 */
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "database/etl/store/DenseNoCompressionArray.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

TEST(SurrogateArrayTest, CodesHaveTheirStoredFormsAndReadBack)
{
    const struct
    {
        int code;
        // Codes from 0 up are stored one higher and negative ones unchanged, so no code is stored
        // as 0. The largest usable code is therefore 2147483646.
        std::int32_t stored;
    } cases[] = {
        {0, 1}, {5, 6}, {-1, -1}, {-5, -5}, {2147483646, 2147483647}, {-2147483647 - 1, -2147483647 - 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        CDenseNoCompressionArray<int> array(2);
        array.setValue(0, 0, c.code);
        EXPECT_EQ(array.getStoredValue(0, 0), c.stored);
        EXPECT_EQ(array.getValue(0, 0), c.code);
        EXPECT_FALSE(array.isNull(0, 0));
        // The other cell of the new row is null and reads -1.
        EXPECT_TRUE(array.isNull(1, 0));
        EXPECT_EQ(array.getValue(1, 0), -1);
        EXPECT_EQ(array.getRowCount(), 1u);
    }
}

TEST(SurrogateArrayTest, TheCodeWithoutStoredFormIsRefusedAndNothingChanges)
{
    CDenseNoCompressionArray<int> array(1);
    array.setValue(0, 0, 3);
    EXPECT_THROW(array.setValue(0, 0, std::numeric_limits<int>::max()), std::out_of_range);
    // Row 4 does not exist yet. The row count of 1 below shows that the code is refused before the
    // array grows.
    EXPECT_THROW(array.setValue(0, 4, std::numeric_limits<int>::max()), std::out_of_range);
    EXPECT_EQ(array.getValue(0, 0), 3);
    EXPECT_EQ(array.getRowCount(), 1u);
}

TEST(SurrogateArrayTest, WritingBeyondTheEndAddsNullRowsAndResizeDropsRows)
{
    CDenseNoCompressionArray<int> array(3);
    array.setValue(1, 9, 4);
    // Row 9 is the tenth row; the other 29 of the 30 cells must be null.
    EXPECT_EQ(array.getRowCount(), 10u);
    for (std::uint64_t row = 0; row < 10; ++row)
        for (std::uint64_t column = 0; column < 3; ++column)
        {
            if (row != 9 || column != 1)
            {
                EXPECT_TRUE(array.isNull(column, row)) << column << "," << row;
            }
        }

    array.setValue(2, 1, 8);
    // Drops rows 3 to 9, among them the 4 written above, and must keep the 8 in row 1.
    array.resize(3);
    EXPECT_EQ(array.getRowCount(), 3u);
    EXPECT_EQ(array.getValue(2, 1), 8);

    array.setNull(2, 1);
    EXPECT_TRUE(array.isNull(2, 1));
    array.setRowCount(5);
    EXPECT_EQ(array.getRowCount(), 5u);
}

TEST(SurrogateArrayTest, AnArrayWithoutColumnsKeepsItsRowCount)
{
    CDenseNoCompressionArray<int> array(0);
    EXPECT_EQ(array.getRowCount(), 0u);
    array.resize(4);
    // With no cells to count, the number of rows has to be kept on its own.
    EXPECT_EQ(array.getRowCount(), 4u);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
