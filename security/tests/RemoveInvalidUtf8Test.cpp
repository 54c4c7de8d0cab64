/*
 * Passes byte strings to RemoveInvalidUtf8 and compares what is left. Bad bytes vanish without a
 * replacement character in their place.
 */
#include <gtest/gtest.h>

#include <string>

#include "security/ServerSecurityModule.h"

namespace Brix::Testing
{
namespace
{

using Brix::Security::Server::CServerSecurityModule;

TEST(RemoveInvalidUtf8Test, KeepsWellFormedSequencesAndDropsTheRest)
{
    // A broken sequence loses its lead, the continuation bytes read so far and the byte that broke
    // it: of x E2 82 ( y only "xy" remains.
    const struct
    {
        const char* name;
        // A std::string knows its length, so the last row can hold a zero byte. It passes the
        // length 3 explicitly, as a bare literal would end after the "a".
        std::string input;
        std::string expected;
    } cases[] = {
        {"ASCII and a two-byte letter", "a\xC3\xA9z", "a\xC3\xA9z"},
        {"three- and four-byte sequences", "\xE2\x82\xAC\xF0\x9F\x98\x80", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"the byte that breaks a sequence goes with it", "\xC3(", ""},
        {"a break in a longer sequence", "x\xE2\x82(y", "xy"},
        {"overlong three-byte form", "a\xE0\x80\x80z", "az"},
        {"overlong two-byte lead", "a\xC0\xAFz", "az"},
        {"surrogate", "a\xED\xA0\x80z", "az"},
        {"above the last code point", "a\xF4\x90\x80\x80z", "az"},
        {"the last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"a lone continuation byte", "a\x80z", "az"},
        {"a byte above 0xF4", "a\xFFz", "az"},
        {"an unfinished sequence at the end", "ab\xE2\x82", "ab"},
        {"a zero byte is kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CServerSecurityModule::RemoveInvalidUtf8(c.input), c.expected);
    }
}

}  // namespace
}  // namespace Brix::Testing
