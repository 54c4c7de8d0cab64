/*
 * Writes table cells to a database through typed bind variables and reads them back as text. A
 * test fills a CTable with Put or setNullValue0, Send passes its cells to an insert statement, and
 * a query on the same connection shows what arrived in table w. Columns meet variables by
 * position, not by name, so a table must list its columns in the order of the statement's
 * variables. The last test needs no database and checks the tag text that declares a variable for
 * a column type.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "database/etl/operators/ColumnWriter.h"
#include "database/etl/operators/tests/EtlDatabase.h"
#include "database/etl/store/BaseDictionary.h"
#include "database/etl/store/Table.h"
#include "database/odbc/OtlStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{
namespace
{

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Stores the value's dictionary code in the cell, not the value itself. T must be exactly the
// column's value type, since the cast to BaseDictionary<T>& throws std::bad_cast otherwise; that
// is why callers write std::int32_t{7} or std::string("7") rather than plain literals.
template <class T>
void Put(AbstractTable& table, std::uint64_t column, std::uint64_t row, const T& value)
{
    auto& dictionary = dynamic_cast<BaseDictionary<T>&>(*table.getDictionary(column, 0));
    table.setSurrogateValue0(column, row, dictionary.getCodeForValue(value));
}

// The size matters for raw text columns, where it is the length at which the writer cuts.
ColumnDescription Described(const std::string& name, ColumnType type, std::int32_t size = 512,
                            ColumnMetadataType extra = ColumnMetadataType::Plain)
{
    return ColumnDescription{name, type, size, extra, kColumnOptions};
}

// Sends every row of the table's columns through the writers of their
// variables into the statement.
void Send(CEtlDatabase& db, AbstractTable& table, const std::string& statement)
{
    ColumnWriters writers = MakeColumnWriters(&db.connection);
    // With a buffer of one row the statement is executed as soon as a row's last variable is
    // filled. The stream does not commit, so that is left to the connection.
    otl_nocommit_stream stream(1, statement.c_str(), db.connection);
    int count = 0;
    // The count is not compared with the table, so the statement needs at least as many variables
    // as the table has columns.
    const otl_var_desc* variables = stream.describe_in_vars(count);
    // The stream takes values strictly in variable order, row after row, so the column loop has to
    // be the inner one.
    for (std::uint64_t row = 0; row < table.getRowCount(); ++row)
        for (std::uint64_t column = 0; column < table.getColumnCount(); ++column)
        {
            const ColumnMetadata metadata = table.getColumnMetadata(column);
            // UUID cells are recognised by the column's type, before the writer is looked up by
            // the variable's type.
            if (IsUuidColumn(metadata.dataType))
                WriteUuidCell(stream, table, column, row);
            else
                WriterFor(writers, variables[column].ftype)(stream, table, column, row,
                                                            metadata.metadataType);
        }
    // Ends the statement here, so that a late error surfaces in the caller and the connection is
    // free for the query that follows.
    stream.close();
}

// Gives each test its own table w. All columns accept NULL because a test fills only one or two of
// them.
class ColumnWriterTest : public testing::Test
{
protected:
    ColumnWriterTest()
    {
        db.Execute(
            "CREATE TABLE w (i INT NULL, ts DATETIME(6) NULL, t VARCHAR(64) NULL, r VARBINARY(40) NULL, "
            "b MEDIUMBLOB NULL, u BINARY(16) NULL)");
    }
    CEtlDatabase db;
};

TEST_F(ColumnWriterTest, NumbersAndTimesGoAsValuesOrNullsAndTimesLoseTheirFraction)
{
    CTable table({Described("i", ColumnType::INT32), Described("ts", ColumnType::DATE_TIME)});
    table.setNullValue0(0, 0);
    // The column ts could hold microseconds, so the zero fraction read back comes from the write.
    // The time is cut, not rounded: 45.678901 becomes 45, not 46.
    Put(table, 1, 0, boost::posix_time::time_from_string("2026-03-04 12:30:45.678901"));
    Put(table, 0, 1, std::int32_t{7});
    table.setNullValue0(1, 1);
    Send(db, table, "insert into w (i, ts) values (:i<int>, :ts<timestamp>)");
    // The sort expression is 0 for the row with a null i and 1 for the row with 7, which puts the
    // null row first.
    EXPECT_EQ(Brix::Testing::RowsText(db.Rows(
                  "SELECT i, CAST(ts AS CHAR), CAST(MICROSECOND(ts) AS CHAR) FROM w ORDER BY i IS NOT NULL")),
              "NULL|2026-03-04 12:30:45.000000|0;7|NULL|NULL");
}

TEST_F(ColumnWriterTest, TextsGoAsUtf16WithoutInvalidBytesAndWithinTheirVariable)
{
    CTable table({Described("t", ColumnType::STRING)});
    // Three bytes but two characters, which is the length the query reports.
    Put(table, 0, 0, std::string("a\xC3\xA9"));
    // The byte FF cannot occur in UTF-8; it is dropped and the text around it stays, giving "xy".
    Put(table, 0, 1, std::string("x\xFFy"));
    // The longest text that fits: a variable of 65 characters holds 64 and a terminator.
    Put(table, 0, 2, std::string(64, 'm'));
    Send(db, table, "insert into w (t) values (:t<char[65]>)");
    // Two texts have length 2, so the text itself is the second sort key.
    EXPECT_EQ(Brix::Testing::RowsText(
                  db.Rows("SELECT CAST(CHAR_LENGTH(t) AS CHAR), t FROM w ORDER BY CHAR_LENGTH(t), t")),
              "2|a\xC3\xA9;2|xy;64|" + std::string(64, 'm'));

    // One character more than fits. It is refused with an error from the stream, not shortened as
    // raw texts are.
    CTable tooLong({Described("t", ColumnType::STRING)});
    Put(tooLong, 0, 0, std::string(65, 'm'));
    try
    {
        Send(db, tooLong, "insert into w (t) values (:t<char[65]>)");
        FAIL() << "a text of 65 units fitted a variable of 65 characters";
    }
    catch (const otl_exception& error)
    {
        EXPECT_EQ(error.code, 32005);
        EXPECT_STREQ(error.what(), "Input string value is too large to fit into the buffer");
    }

    CTable toInteger({Described("t", ColumnType::STRING)});
    Put(toInteger, 0, 0, std::string("7"));
    ColumnWriters writers = MakeColumnWriters(&db.connection);
    // Calls the string writer directly on an integer variable, because Send picks the writer by
    // the variable's type and would never make this pairing.
    otl_nocommit_stream stream(1, "insert into w (i) values (:i<int>)", db.connection);
    EXPECT_THAT([&] { WriteStringCell(stream, toInteger, 0, 0, ColumnMetadataType::Plain); },
                ThrowsMessage<std::runtime_error>("otl_nocommit_stream (write): Not supported data type: 4"));
}

TEST_F(ColumnWriterTest, BinaryTextsAreCutToTheirLengthAndSixteenByteBindingsRefuseLongerValues)
{
    // The size 8 cuts the ten bytes "0123456789" to "01234567", while the five bytes of "abcde" go
    // through unchanged.
    CTable table({Described("r", ColumnType::STRING, 8, ColumnMetadataType::Raw)});
    Put(table, 0, 0, std::string("0123456789"));
    Put(table, 0, 1, std::string("abcde"));
    Send(db, table, "insert into w (r) values (:r<raw[8]>)");
    EXPECT_EQ(Brix::Testing::RowsText(db.Rows("SELECT r FROM w ORDER BY LENGTH(r)")),
              HexText("abcde") + ";" + HexText("01234567"));

    // A Raw16 column does not cut: 17 bytes are an error. The message names the table's column,
    // Hash, and not the variable u.
    CTable raw16({Described("Hash", ColumnType::STRING, 512, ColumnMetadataType::Raw16)});
    Put(raw16, 0, 0, std::string(17, 'h'));
    EXPECT_THAT([&] { Send(db, raw16, "insert into w (u) values (:u<raw[16]>)"); },
                ThrowsMessage<std::runtime_error>(HasSubstr("'Hash'")));
}

TEST_F(ColumnWriterTest, LongBinaryValuesAreCheckedAgainstTheConnectionsLongValueSize)
{
    CTable table({Described("b", ColumnType::BLOB_TYPE)});
    Put(table, 0, 0, brix_blob_t(2000, 0x5a));
    // The limit belongs to the connection. Send makes new writers and a new stream on each call,
    // so a changed limit applies from the next call on.
    db.connection.set_max_long_size(1024);
    EXPECT_THAT([&] { Send(db, table, "insert into w (b) values (:b<raw_long>)"); },
                ThrowsMessage<std::runtime_error>("Blob size (2000) > chunk size (1024)"));
    db.connection.set_max_long_size(4096);
    Send(db, table, "insert into w (b) values (:b<raw_long>)");
    EXPECT_EQ(Brix::Testing::RowsText(db.Rows("SELECT CAST(LENGTH(b) AS CHAR) FROM w")), "2000");
}

TEST(ColumnTypeTagTest, EveryValueTypeHasItsTag)
{
    // Length and extra type count only for strings: the Int16 case ignores Raw and 9. A plain or
    // raw string carries its length in the tag, while Raw16 is 16 bytes wide even when 512 is
    // given.
    const struct
    {
        DataType type;
        ColumnMetadataType extra;
        std::int32_t length;
        std::string tag;
    } cases[] = {
        {DataType::Int16Type, ColumnMetadataType::Raw, 9, "<short>"},
        {DataType::Int32Type, ColumnMetadataType::Plain, 9, "<int>"},
        {DataType::Int64Type, ColumnMetadataType::Plain, 9, "<bigint>"},
        {DataType::StringType, ColumnMetadataType::Plain, 512, "<char[512]>"},
        {DataType::StringType, ColumnMetadataType::Raw, 40, "<raw[40]>"},
        {DataType::StringType, ColumnMetadataType::Raw16, 512, "<raw[16]>"},
        {DataType::UuidType, ColumnMetadataType::Plain, 512, "<raw[16]>"},
        {DataType::DateTimeType, ColumnMetadataType::Plain, 512, "<timestamp>"},
        {DataType::DoubleType, ColumnMetadataType::Plain, 512, "<double>"},
        {DataType::BlobType, ColumnMetadataType::Plain, 512, "<raw_long>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(OTLDataType(c.type, c.extra, c.length), c.tag);
    }
    // A type without a tag throws instead of giving an empty tag; the message ends with the type's
    // number.
    EXPECT_THAT([] { OTLDataType(DataType::UnknownType, ColumnMetadataType::Plain, 1); },
                ThrowsMessage<std::runtime_error>("OTLDataType(): unknown type 20"));
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
