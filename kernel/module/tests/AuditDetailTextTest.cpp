/*
 * Fixes the text form of audit details: the reference opens with a decimal message identifier, an
 * appended text brings its own leading semicolon and has backslash, # and ; escaped, and finishing
 * adds the closing parenthesis.
 */
#include "kernel/module/AuditDetailText.h"

#include <gtest/gtest.h>

namespace
{

using Brix::Common::Module::AppendIcuText;
using Brix::Common::Module::BeginIcuText;
using Brix::Common::Module::FinishIcuText;

TEST(AuditDetailTextTest, TextArgumentsAreEscapedOneByOne)
{
    const struct
    {
        const char* text;
        const char* written;
    } cases[] = {
        {"plain", ";plain"},
        {"a\\b#c;d", ";a\\\\b\\#c\\;d"},
        {"", ";"},
        // An already escaped semicolon is escaped again, backslash first.
        {"\\;", ";\\\\\\;"},
        {"##", ";\\#\\#"},
    };
    for (const auto& c : cases)
    {
        std::ostringstream stream;
        AppendIcuText(stream, c.text);
        EXPECT_EQ(stream.str(), c.written) << c.text;
    }
}

TEST(AuditDetailTextTest, ReferenceHoldsNumberNumberArgumentsAndTexts)
{
    std::ostringstream stream;
    stream << "left over";
    // Beginning discards what the stream held, so one stream can serve several details. The
    // identifier 0x100000D00 comes out in decimal as 4294970624.
    BeginIcuText(stream, 0x100000D00);
    stream << ";#" << 1312;
    AppendIcuText(AppendIcuText(stream, "T1"), "x;y");
    EXPECT_EQ(FinishIcuText(stream), "ICU(4294970624;#1312;T1;x\\;y)");

    BeginIcuText(stream, 42);
    EXPECT_EQ(FinishIcuText(stream), "ICU(42)");
}

}  // namespace
