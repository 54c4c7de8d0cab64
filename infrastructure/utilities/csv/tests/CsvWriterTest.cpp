/*
 * Checks the writer's exact output: byte-order mark, record ends and filling, quoting, separators
 * and reuse after Clear. Most expectations compare the whole text, so a stray separator or line
 * break would show.
 */
#include "infrastructure/utilities/csv/CsvWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "infrastructure/utilities/csv/tests/CsvContent.h"

using namespace Brix::Common::Library;
using testing::ThrowsMessage;

namespace
{

using Brix::Testing::CsvContent;

TEST(CsvWriterTest, ByteOrderMarkOnlyWithContent)
{
    CCsvWriter writer(';', true);
    EXPECT_EQ(CsvContent(writer), "");
    writer.WriteField("a");
    writer.EndRecord();
    // The literal is split because "a" is a hexadecimal digit and would otherwise be read as part
    // of the \xBF escape.
    EXPECT_EQ(CsvContent(writer),
              "\xEF\xBB\xBF"
              "a");
}

TEST(CsvWriterTest, RecordsAreFilledWhenTheNextFieldComes)
{
    CCsvWriter writer(';', false);
    writer.EndRecord();  // an empty first record gives no line
    writer.WriteField("a");
    writer.WriteField("b");
    writer.EndRecord();
    writer.WriteField("c");
    writer.EndRecord();
    writer.WriteField("d");
    writer.EndRecord();
    // The record with "c" was filled when "d" arrived, but nothing follows "d", so the last record
    // stays short and has no line end.
    EXPECT_EQ(CsvContent(writer), "a;b\nc;\nd");

    CCsvWriter three(',', false);
    three.WriteField(int64_t{1});
    three.WriteField(int64_t{-2});
    three.WriteField(0.1);
    three.EndRecord();
    three.EndRecord();  // a second end before any field changes nothing
    three.WriteBool(1);
    three.WriteField(1234567.0);
    three.WriteField(3.0);
    // The first record fixed the width at 3, so a fourth field is refused before anything is
    // written, and the text below is unchanged.
    EXPECT_THAT([&] { three.WriteField("x"); },
                ThrowsMessage<std::runtime_error>(
                    "CCsvWriter: It is not allowed to write more fields to the current record."));
    EXPECT_EQ(CsvContent(three), "1,-2,0.1\n1,1.23457e+06,3");
}

TEST(CsvWriterTest, TextQuoting)
{
    // The accented letter is made of bytes above 0x7F, which must not pass for blanks and cause
    // quoting.
    const struct
    {
        std::string text;
        std::string written;
    } cases[] = {
        {"plain", "plain"},           {"a;b", "\"a;b\""},         {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {" lead", "\" lead\""},       {"trail\t", "\"trail\t\""}, {"two\nlines", "\"two\nlines\""},
        {"=1+2", "\"\"\"=1+2\"\"\""}, {"-5", "\"\"\"-5\"\"\""},   {"+x", "\"\"\"+x\"\"\""},
        {"@sum", "\"\"\"@sum\"\"\""}, {"\xc3\xa9", "\xc3\xa9"},   {"", ""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CCsvWriter writer(';', false);
        writer.WriteField(c.text);
        // The second field shows that empty text still counts as a cell: the result is ";z".
        writer.WriteField("z");
        writer.EndRecord();
        EXPECT_EQ(CsvContent(writer), c.written + ";z");
    }
    CCsvWriter writer(';', false);
    // The number -5 stays bare, whereas the text "-5" above is wrapped as a possible formula.
    writer.WriteField(int64_t{-5});
    writer.EndRecord();
    EXPECT_EQ(CsvContent(writer), "-5");
}

TEST(CsvWriterTest, SeparatorsAndClear)
{
    for (char separator : {'\t', ',', ';', '|'})
        EXPECT_NO_THROW(CCsvWriter(separator, false));
    EXPECT_THAT(
        [] { CCsvWriter(':', false); },
        ThrowsMessage<std::runtime_error>("CCsvWriter: The provided field separator is not supported."));
    CCsvWriter writer('|', true);
    writer.WriteField("a|b");
    writer.EndRecord();
    EXPECT_EQ(CsvContent(writer), "\xEF\xBB\xBF\"a|b\"");
    writer.Clear();
    // Clear writes the byte-order mark again but also forgets the record width, so the content
    // reads as empty.
    EXPECT_EQ(CsvContent(writer), "");
}

}  // namespace
