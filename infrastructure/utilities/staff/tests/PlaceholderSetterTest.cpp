/*
 * Exercises the placeholder tree of CTranslateTable in its three uses: listing placeholders as
 * JSON, walking a filled UserData record and populating an empty one. The listing is parsed with
 * its member order kept, so the tests pin order as well as content. In the walk, a callback
 * receives the current text, a replacement slot and the invocation, and its boolean result decides
 * whether the field is overwritten. Each test builds its own map, record and tree, so no state
 * passes between them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "DataDefinition/Users/userdata_proto.pb.h"
#include "infrastructure/utilities/staff/TranslateTable.h"

namespace Brix::Common::Library::Staff
{
namespace
{

using DataDefinition::Users::UserData;
using PlaceholderSetter::Invocation;
using PlaceholderSetter::PlaceholderMap;
using testing::ElementsAre;

// Member names of the list in order.
std::vector<std::string> Names(const nlohmann::ordered_json& list)
{
    // ordered_json keeps members in the order of the parsed text; the default nlohmann::json would
    // sort them by key and lose the order the tests compare.
    std::vector<std::string> names;
    for (const auto& [name, value] : list.items())
        names.push_back(name);
    return names;
}

TEST(PlaceholderSetterTest, EmptyMapListsEveryPlaceholderWithExampleEntries)
{
    PlaceholderMap map;
    const auto list = nlohmann::ordered_json::parse(CTranslateTable::CreatePlaceholdersForGUI(map));
    const auto names = Names(list);
    // Seven top-level fields plus 21 category fields make 28; with an empty map each category
    // counts once, for its single example entry.
    ASSERT_EQ(names.size(), 7u + 3 + 4 + 5 + 5 + 4);
    EXPECT_THAT(std::vector<std::string>(names.begin(), names.begin() + 8),
                ElementsAre("${display_name}", "${phone}", "${SID}", "${location}", "${mail}", "${job_title}",
                            "${team_name}", "${wifi_login/...}"));
    EXPECT_EQ(names.back(), "${calendar_login/...}");
    EXPECT_EQ(list["${phone}"].dump(), R"({"type":"string","usage":"phone"})");
    EXPECT_EQ(list["${wifi_login/...}"].dump(),
              R"({"type":"string","category":"wifi","placeholder":"...","usage":"login"})");
    EXPECT_EQ(list["${email_encryption_certificate/...}"]["type"], "certificate");
    // The call writes the missing categories back into the caller's map.
    EXPECT_EQ(map.size(), 8u);
    for (const auto& [category, entries] : map)
        EXPECT_THAT(entries, ElementsAre("...")) << category;
}

TEST(PlaceholderSetterTest, RealEntriesReplaceEveryExample)
{
    // Covers a category with two real entries, one with none and one mixing the example with a
    // real entry. A single real entry anywhere removes the examples of all categories, so those
    // absent here add nothing to the list. Home comes before Office although it is given second:
    // entries are listed in name order, each with all its usages together.
    PlaceholderMap map{{"wifi", {"Office", "Home"}}, {"vpn", {}}, {"ldap", {"...", "Main"}}};
    const auto list = nlohmann::ordered_json::parse(CTranslateTable::CreatePlaceholdersForGUI(map));
    const auto names = Names(list);
    EXPECT_THAT(std::vector<std::string>(names.begin() + 7, names.end()),
                ElementsAre("${wifi_login/Home}", "${wifi_certificate/Home}", "${wifi_proxy_login/Home}",
                            "${wifi_login/Office}", "${wifi_certificate/Office}",
                            "${wifi_proxy_login/Office}", "${ldap_login/Main}"));
    EXPECT_EQ(list["${wifi_certificate/Home}"]["type"], "certificate");
    EXPECT_TRUE(map.at("vpn").empty());
}

TEST(PlaceholderSetterTest, InvokeReadsAndReplacesBoundFields)
{
    UserData record;
    record.set_phonenumber("123");
    // Points into the record, so the checks after the walk read through it what Invoke wrote.
    auto* office = record.mutable_wifilist()->add_wifi();
    office->set_name("Office");
    office->set_userlogin("alice");
    std::vector<std::string> seen;
    CTranslateTable::CreateUserDataInvocations()->Invoke(
        record,
        [&](const std::string& current, std::string& replacement, Invocation& item)
        {
            // A top-level field has a one-part path such as "phone"; a category field has three:
            // category, entry name and usage.
            std::vector<std::string> path;
            item.GetPath(path);
            std::string joined;
            for (const auto& part : path)
                joined += "/" + part;
            seen.push_back(joined + "=" + current);
            // Set on every call but applied only where the callback returns true, which is why the
            // phone number keeps "123" below.
            replacement = "x";
            return joined == "/wifi/Office/login";
        });
    EXPECT_THAT(seen, testing::Contains("/phone=123"));
    EXPECT_THAT(seen, testing::Contains("/wifi/Office/login=alice"));
    EXPECT_THAT(seen, testing::Not(testing::Contains("/wifi/Office/name=Office")))
        << "the head is never offered";
    // Unset fields are offered too: only the phone is filled, yet all seven top-level fields
    // count, plus the three of the one wifi element.
    EXPECT_EQ(seen.size(), 7u + 3);
    EXPECT_EQ(office->userlogin(), "x");
    EXPECT_EQ(record.phonenumber(), "123");
    EXPECT_EQ(office->name(), "Office");
    EXPECT_FALSE(record.has_vpnlist()) << "Invoke creates no list";

    // Returning true with the replacement left alone stores an empty string; the field stays
    // present rather than being cleared.
    CTranslateTable::CreateUserDataInvocations()->Invoke(
        record, [](const std::string&, std::string&, Invocation&) { return true; });
    EXPECT_EQ(record.phonenumber(), "");
    EXPECT_TRUE(record.has_phonenumber());
    EXPECT_THROW(CTranslateTable::CreateUserDataInvocations()->Invoke(record, {}), boost::bad_function_call);
}

TEST(PlaceholderSetterTest, PopulateCreatesListsAndNamesElements)
{
    // Unlike in the listing, the real entry for email does not suppress the examples elsewhere:
    // wifi still gets an element named "...".
    UserData record;
    PlaceholderMap map{{"email", {"Work"}}};
    CTranslateTable::CreateUserDataInvocations()->PopulatePlaceholders(record, map);
    ASSERT_EQ(record.wifilist().wifi_size(), 1);
    EXPECT_EQ(record.wifilist().wifi(0).name(), "...");
    EXPECT_EQ(record.maillist().mail(0).name(), "Work");
    EXPECT_TRUE(record.has_subscribecalendarlist());
}

TEST(PlaceholderSetterTest, ElementWithoutNameGivesAnEmptyEntryName)
{
    UserData record;
    record.mutable_wifilist()->add_wifi();
    std::vector<std::string> entries;
    CTranslateTable::CreateUserDataInvocations()->Invoke(
        record,
        [&](const std::string&, std::string&, Invocation& item)
        {
            std::vector<std::string> path;
            item.GetPath(path);
            // An unnamed element keeps its three-part path with an empty middle part, so the
            // length still tells category fields from top-level ones.
            if (path.size() == 3)
                entries.push_back(path[0] + "_" + path[2] + "/" + path[1]);
            return false;
        });
    EXPECT_THAT(entries, ElementsAre("wifi_login/", "wifi_certificate/", "wifi_proxy_login/"));
}

}  // namespace
}  // namespace Brix::Common::Library::Staff
