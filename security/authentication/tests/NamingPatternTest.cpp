// Host-name naming patterns: "#" one name character, "{n}" one or more,
// everything else literal, letter case ignored, whole names only.
#include "security/authentication/NamingPattern.h"

#include <gtest/gtest.h>

#include "DataDefinition/Authentication/computer_master_settings_proto.pb.h"
#include "kernel/testing/LogCapture.h"

namespace Brix::Testing
{
namespace
{

using Brix::Authentication::Server::FindMatchingNamingPattern;
using Brix::Authentication::Server::MatchesNamingPattern;
using MasterSettings = Brix::Common::DataDefinition::Authentication::ComputerMasterSettings;

// Each row is one call of the matcher. The "pc-_1" and "pc-12.lan" rows show that neither an
// underscore nor a dot counts as a name character, and the rows with regex signs show that those
// signs have no special meaning. In "{{n}}" the outer braces are literal around a run, so "{ab}"
// matches with "ab" as the run. Every placeholder needs a character of its own: "{n}{n}" rejects
// "a", and "#{n}#" needs at least three characters.
TEST(NamingPatternTest, MatchesWholeHostNamesWithPlaceholdersAndLiterals)
{
    const struct
    {
        const char* pattern;
        const char* hostName;
        bool matches;
    } cases[] = {
        {"pc-{n}", "PC-123", true},
        {"pc-{n}", "pc-a1", true},
        {"pc-{n}", "pc-", false},
        {"pc-{n}", "pc-12.lan", false},
        {"pc-{n}", "pc-_1", false},
        {"PC-{N}", "pc-7", true},
        {"web#", "web1", true},
        {"web#", "WEBa", true},
        {"web#", "web12", false},
        {"web#", "web", false},
        {"a.b", "a.b", true},
        {"a.b", "axb", false},
        {"srv*", "srv*", true},
        {"srv*", "srv1", false},
        {"srv*", "srv", false},
        {"{n", "{n", true},
        {"{n", "{n1", false},
        {"{{n}}", "{ab}", true},
        {"(a|b)", "(a|b)", true},
        {"(a|b)", "a", false},
        {"x+", "xx", false},
        {"x?", "x?", true},
        {"[ab]", "a", false},
        {"^pc$", "^pc$", true},
        {"\\#", "\\7", true},
        {"\\d", "\\d", true},
        {"\\d", "5", false},
        {"", "", true},
        {"", "pc", false},
        {"{n}{n}", "a", false},
        {"{n}{n}", "ab", true},
        {"#{n}#", "abc", true},
        {"#{n}#", "ab", false},
        // Characters outside ASCII match only themselves.
        {"pc-{n}", "pc-\xc3\xa9", false},
        {"pc-#", "pc-\xc3\xa9", false},
        {"pc-\xc3\xa9", "PC-\xc3\xa9", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.hostName);
        EXPECT_EQ(MatchesNamingPattern(c.pattern, c.hostName), c.matches);
    }
}

TEST(NamingPatternTest, ManyPlaceholdersAgainstALongNameStayCheap)
{
    // Forty runs against a 250-character name without the final literal:
    // a backtracking matcher would not finish.
    std::string pattern;
    // Each run takes at least one character, so forty of them fit a name of 250 in a huge number
    // of ways. With the "!" appended, all of those ways fail, which is the costly case; without it
    // the same pattern matches.
    for (int i = 0; i < 40; ++i)
        pattern += "{n}";
    EXPECT_FALSE(MatchesNamingPattern(pattern + "!", std::string(250, 'a')));
    EXPECT_TRUE(MatchesNamingPattern(pattern, std::string(250, 'a')));
}

MasterSettings::NamingPattern Pattern(const std::string& text, const std::string& group = {})
{
    MasterSettings::NamingPattern pattern;
    pattern.set_computer_clone_naming_pattern(text);
    // The mutable accessor would create the group message, so it is called only when there is a
    // group to set.
    if (!group.empty())
        pattern.mutable_monitored_static_group_uuid()->set_uuid(group);
    return pattern;
}

TEST(NamingPatternTest, TheFirstMatchingPatternIsCopiedWithItsGroup)
{
    // "OFFICE-7" fits both the second and the third pattern, so the result depends on list order:
    // the second one wins.
    MasterSettings settings;
    *settings.add_clone_naming_pattens() = Pattern("lab-#");
    *settings.add_clone_naming_pattens() = Pattern("Office-{N}", "6a000000-0000-4000-8000-00000000000a");
    *settings.add_clone_naming_pattens() = Pattern("office-#", "6a000000-0000-4000-8000-00000000000b");

    CLogCapture log;
    std::string hostName = "OFFICE-7";
    // Text and group are filled beforehand, so the checks below show that a match replaces both.
    MasterSettings::NamingPattern matched = Pattern("stale", "6a000000-0000-4000-8000-0000000000ff");
    ASSERT_TRUE(FindMatchingNamingPattern(hostName, settings.clone_naming_pattens(), matched));
    EXPECT_EQ(matched.computer_clone_naming_pattern(), "Office-{N}");
    EXPECT_EQ(matched.monitored_static_group_uuid().uuid(), "6a000000-0000-4000-8000-00000000000a");
    // The host name is an in-out argument: the caller's string is in lower case afterwards.
    EXPECT_EQ(hostName, "office-7");
    EXPECT_TRUE(
        log.Contains("FindMatchingPattern: matching naming pattern found for hostname office-7: Office-{N}"));
}

// After a miss the group in the out pattern is still the caller's old one, so it says nothing
// about the lookup; the return value and the absent text do.
TEST(NamingPatternTest, NoMatchLeavesTheOutPatternWithoutTextButKeepsItsGroup)
{
    CLogCapture log;
    MasterSettings settings;
    *settings.add_clone_naming_pattens() = Pattern("lab-#");
    for (const bool empty : {false, true})
    {
        SCOPED_TRACE(empty ? "empty list" : "no match");
        MasterSettings::NamingPattern matched = Pattern("stale", "6a000000-0000-4000-8000-0000000000ff");
        std::string hostName = "Desk-1";
        // Plain auto copies the list. A reference would dangle in the empty case, where the list
        // belongs to a temporary that ends with this statement.
        const auto patterns =
            empty ? MasterSettings().clone_naming_pattens() : settings.clone_naming_pattens();
        EXPECT_FALSE(FindMatchingNamingPattern(hostName, patterns, matched));
        EXPECT_FALSE(matched.has_computer_clone_naming_pattern());
        EXPECT_EQ(matched.computer_clone_naming_pattern(), "");
        EXPECT_EQ(matched.monitored_static_group_uuid().uuid(), "6a000000-0000-4000-8000-0000000000ff");
    }
    // The capture spans both rounds, so each of them logged once, with "Desk-1" already in lower
    // case.
    EXPECT_EQ(log.Count("FindMatchingPattern: no matching naming pattern found for hostname desk-1"), 2);
}

}  // namespace
}  // namespace Brix::Testing
