/*
 * Checks which metadata records a column request gives, which requests are refused, and that the
 * records can build a table. The first test runs a list of inputs through a new builder each, the
 * second makes failing calls on a builder that already holds a column, and the last hands the
 * records to CTable.
 */
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/metadata/ColumnMetadataBuilder.h"
#include "database/etl/store/Table.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

using testing::ThrowsMessage;

TEST(ColumnMetadataBuilderTest, RecordsOfEachTypeAndOption)
{
    // Only the two string rows keep their length (100 and 40); the others expect 512, even the
    // blob that passes 9. A dictionary gives the _U code and order preservation the _O code, which
    // wins when both are set, as in the UUID row. The blob's order flag changes nothing.
    const struct
    {
        DataType type;
        bool dictionary;
        bool orderPreserving;
        std::int32_t length;
        ColumnType code;
        std::int32_t size;
    } cases[] = {
        {DataType::StringType, false, false, 100, ColumnType::STRING, 100},
        {DataType::Int32Type, false, false, 100, ColumnType::INT32, 512},
        {DataType::Int64Type, true, false, 1, ColumnType::INT64_U, 512},
        {DataType::DateTimeType, false, true, 1, ColumnType::DATE_TIME_O, 512},
        {DataType::UuidType, true, true, 1, ColumnType::UUID_O, 512},
        {DataType::StringType, true, false, 40, ColumnType::STRING_U, 40},
        {DataType::Int16Type, false, true, 1, ColumnType::INT16_O, 512},
        {DataType::DoubleType, false, false, 1, ColumnType::DOUBLE_TYPE, 512},
        {DataType::BlobType, false, true, 9, ColumnType::BLOB_TYPE, 512},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(ColumnTypeName(c.code));
        CColumnMetadataBuilder builder;
        builder.CreateMetadata(c.type, "name", c.dictionary, c.orderPreserving, c.length);
        // Stops the test on failure, since front() on an empty list is undefined.
        ASSERT_EQ(builder.GetMetadata().size(), 1u);
        const ColumnMetadata& record = builder.GetMetadata().front();
        EXPECT_EQ(record,
                  (ColumnMetadata{"name", c.code, c.size, ColumnMetadataType::Plain, kColumnOptions}));
        EXPECT_FALSE(record.firstFlag());
        EXPECT_TRUE(record.secondFlag());
        EXPECT_EQ(builder.HasBlob(), c.type == DataType::BlobType);
    }
}

TEST(ColumnMetadataBuilderTest, RefusedColumnsAppendNothing)
{
    CColumnMetadataBuilder builder;
    // Added first so that the final count and name show that the three failures neither append a
    // record nor lose this one.
    builder.CreateMetadata(DataType::Int32Type, "kept", false, false, 0);
    EXPECT_THAT([&] { builder.CreateMetadata(DataType::DoubleType, "d", true, false, 0); },
                ThrowsMessage<std::runtime_error>("Dictionary compression is not supported for 'double'"));
    // With both options set the order-preserving message is expected, not the plain dictionary
    // one.
    EXPECT_THAT(
        [&] { builder.CreateMetadata(DataType::DoubleType, "d", true, true, 0); },
        ThrowsMessage<std::runtime_error>("OrderPreserving dictionary is not supported for 'double'"));
    EXPECT_THAT([&] { builder.CreateMetadata(static_cast<DataType>(8), "x", false, false, 0); },
                ThrowsMessage<std::runtime_error>(
                    "CColumnMetadataBuilder::CreateMetadata(): unknown data type: ID[8]"));
    ASSERT_EQ(builder.GetMetadata().size(), 1u);
    EXPECT_EQ(builder.GetMetadata().front().name, "kept");
}

TEST(ColumnMetadataBuilderTest, ItsOutputBuildsATable)
{
    CColumnMetadataBuilder builder;
    builder.CreateMetadata(DataType::BlobType, "payload", false, true, 0);
    builder.CreateMetadata(DataType::StringType, "name", true, false, 64);
    EXPECT_TRUE(builder.HasBlob());
    CTable table(builder.TakeMetadata());
    EXPECT_EQ(table.getColumnCount(), 2u);
    EXPECT_EQ(table.getColumnIndex("payload"), 0);
    EXPECT_EQ(table.getColumnMetadata(1).valueSize, 64);

    // The builder accepts a repeated name, even with another type; it is the table that refuses
    // it.
    CColumnMetadataBuilder twice;
    twice.CreateMetadata(DataType::Int32Type, "a", false, false, 0);
    twice.CreateMetadata(DataType::Int64Type, "a", false, false, 0);
    EXPECT_THAT([&] { CTable{twice.GetMetadata()}; },
                ThrowsMessage<std::runtime_error>("CTable::Init(): column name a exists."));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
