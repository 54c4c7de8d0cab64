// Descriptions of a statement's bind variables and result columns: one
// array element per variable, as the ETL writers index them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/odbc/OtlStream.h"
#include "database/testing/TestDatabase.h"

namespace
{

// Describes an insert with two value lists and a select. No input values are written, so the
// insert's descriptions come from its placeholders alone.
TEST(OtlVariableDescriptionTest, EveryVariableAndColumnIsOneElementOfTheDescriptionArray)
{
    otl_connect db;
    db.rlogon(Brix::Testing::TestConnectionString().c_str(), 0);
    db.direct_exec("CREATE TEMPORARY TABLE otl_d (i INT, s SMALLINT, t VARCHAR(20), r BINARY(16), b BLOB)");
    otl_nocommit_stream insert(
        4,
        "insert into otl_d values (:i<int>,:s<short>,:t<char[21]>,:r<raw[16]>,:b<raw_long>),(:i2<bigint>,"
        ":s2<short>,:t2<char[21]>,:r2<raw[16]>,:b2<raw_long>)",
        db);
    int count = 0;
    const otl_var_desc* in = insert.describe_in_vars(count);
    // Five variables in each of two value lists; the buffer size of 4 does not multiply the count.
    ASSERT_EQ(count, 10);
    const int expected[] = {otl_var_int,    otl_var_short, otl_var_char, otl_var_raw, otl_var_raw_long,
                            otl_var_bigint, otl_var_short, otl_var_char, otl_var_raw, otl_var_raw_long};
    for (int k = 0; k < count; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(in[k].ftype, expected[k]);
        // Positions start at 1 and run on across the value lists: i2, at index 5, has position 6.
        EXPECT_EQ(in[k].pos, k + 1);
    }
    // The size is the declared one, so 21 for char[21], which leaves room for the column's 20
    // characters and a terminator.
    EXPECT_EQ(in[2].elem_size, 21);
    EXPECT_EQ(in[3].elem_size, 16);

    otl_nocommit_stream select(1, "SELECT i, t, r FROM otl_d", db);
    // The same counter is reused and overwritten, here with the number of result columns.
    const otl_var_desc* out = select.describe_out_vars(count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(out[0].ftype, otl_var_int);
    EXPECT_EQ(out[1].ftype, otl_var_char);
    EXPECT_EQ(out[2].ftype, otl_var_raw);
    EXPECT_EQ(out[2].name, "r");
}

}  // namespace
