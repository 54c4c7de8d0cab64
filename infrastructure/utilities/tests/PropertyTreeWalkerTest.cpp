/*
 * Tests the JSON writer and the walker on property trees built by hand. The tests cover which
 * nodes become objects, arrays or strings, how special characters and broken UTF-8 are written,
 * and how the walker moves: into the children, along them and back out.
 */
#include "infrastructure/utilities/PropertyTreeWalker.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using boost::property_tree::ptree;
using namespace Products::Common::Brix::JSON;

namespace
{

ptree Leaf(const std::string& value)
{
    return ptree(value);
}

TEST(PropertyTreeWalkerTest, ShapesOfTheTree)
{
    // An empty root is an object, while an empty node below it is written as an empty string, as
    // "e" shows.
    EXPECT_EQ(WriteJson(ptree()), "{}");

    ptree tree;
    tree.push_back({"a", Leaf("1")});
    tree.push_back({"b", Leaf("x")});
    ptree list;
    list.push_back({"", Leaf("p")});
    list.push_back({"", Leaf("q")});
    tree.push_back({"k", list});
    // One named child turns the node into an object: the unnamed child gets an empty key, and the
    // node's own value is dropped.
    ptree mixed("ignored value");
    mixed.push_back({"", Leaf("u")});
    mixed.push_back({"n", Leaf("v")});
    tree.push_back({"m", mixed});
    tree.push_back({"e", Leaf("")});
    EXPECT_EQ(WriteJson(tree), R"({"a":"1","b":"x","k":["p","q"],"m":{"":"u","n":"v"},"e":""})");

    // Unnamed children of the root get the empty name, so the root stays an object.
    ptree unnamed;
    unnamed.push_back({"", Leaf("z")});
    EXPECT_EQ(WriteJson(unnamed), R"({"":"z"})");
}

TEST(PropertyTreeWalkerTest, HostileTextsRoundTripThroughAJsonParser)
{
    const std::string texts[] = {"quote \" here",
                                 "back\\slash",
                                 "so/lidus",
                                 "tab\tnew\nline\rcr\bbs\ffeed",
                                 std::string("nul \0 one \x01 esc \x1b del \x7f", 23),
                                 "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                                 "\"\\/\"",
                                 ""};
    ptree tree;
    int i = 0;
    for (const auto& text : texts)
    {
        // The text goes into the key as well, so names must be escaped like values.
        tree.push_back({"key " + text + std::to_string(i), Leaf(text)});
        ++i;
    }
    const auto parsed = nlohmann::json::parse(WriteJson(tree));
    i = 0;
    for (const auto& text : texts)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(parsed.at("key " + text + std::to_string(i)).get<std::string>(), text);
        ++i;
    }
}

TEST(PropertyTreeWalkerTest, InvalidUtf8IsDropped)
{
    // A broken sequence is dropped whole, along with the byte that breaks it: after the lead byte
    // C3 the letter A (41) vanishes too, leaving "az". The others are a cut-off sequence, a
    // surrogate, an overlong form and a byte that UTF-8 never uses.
    const struct
    {
        std::string value;
        std::string written;
    } cases[] = {{"\xc3\xa9", "\xc3\xa9"}, {"a\xc3\x41z", "az"}, {"ab\xe2\x82", "ab"},
                 {"x\xed\xa0\x80y", "xy"}, {"\xc0\xafq", "q"},   {"\xff!", "!"}};
    for (const auto& c : cases)
    {
        ptree tree;
        tree.push_back({"v", Leaf(c.value)});
        EXPECT_EQ(WriteJson(tree), "{\"v\":\"" + c.written + "\"}");
    }
}

TEST(PropertyTreeWalkerTest, WalkerStates)
{
    ptree tree;
    tree.push_back({"a", Leaf("1")});
    CPropertyTreeWalker walker(tree);
    // At the root the walker knows the kind of node but has no current child, so it is not valid
    // until EnterChildren, which returns the number of children and stands on the first.
    EXPECT_TRUE(walker.IsObject());
    EXPECT_FALSE(walker.IsArray());
    EXPECT_FALSE(walker.IsValid());
    EXPECT_EQ(walker.EnterChildren(), 1u);
    ASSERT_TRUE(walker.IsValid());
    EXPECT_TRUE(walker.IsValue());
    EXPECT_FALSE(walker.IsObject());
    EXPECT_EQ(walker.GetName(), L"a");
    EXPECT_EQ(walker.GetValue(), L"1");
    walker.Next();
    EXPECT_FALSE(walker.IsValid());
    // Leaving returns to the root, where again no child is current.
    walker.Leave();
    EXPECT_FALSE(walker.IsValid());
}

}  // namespace
