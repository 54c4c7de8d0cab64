/*
 * Checks which generations of tag data a start loads, depending on the stored tag keys, and that
 * tags survive the move from the first generation to the second. A typical test writes tags under
 * one set of keys, clears or changes the keys, starts again and compares the answers. The keys are
 * read while loading, so they are written before Load. The facade sends queries to one generation,
 * chosen at load, while writes go to every generation loaded.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "database/tags/expressions/Expressions.h"
#include "database/tags/expressions/TagExpressionParser.h"
#include "database/tags/management/NullExecutor.h"
#include "database/tags/management/tests/TagsTestSupport.h"
#include "database/tags/management/tests/TagsWorld.h"
#include "database/testing/ScratchDatabase.h"

namespace Brix::Testing
{
namespace
{

namespace Server = Brix::Database::Common::DAL::OdbcOtl::Server;
using testing::ElementsAre;
using testing::ThrowsMessage;

class TagsManagementLoadTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_world = new CTagsWorld("brixtagsload"); }
    static void TearDownTestSuite() { delete s_world; }
    void SetUp() override { s_world->Reset(); }

    /// First-generation data only: tags written by a first-generation-only
    /// start, then every tag key removed.
    static void SeedFirstGeneration()
    {
        // Reset has already made a fresh facade that has not loaded yet, so this key decides what
        // the Load below brings up.
        s_world->SetKey("tags_use_mode", "Gen1");
        s_world->mapper->Load();
        s_world->mapper->AddTags(kAdmin, {"web"}, Objects({kPc1, kPc2, StaffUser(201)}));
        s_world->mapper->AddTags(kAdmin, {"db"}, Objects({kPc2}));
        ClearKeys();
    }
    // The pattern covers the mode, the load override and both validity marks. It changes the table
    // only, so the effect shows at the next start.
    static void ClearKeys()
    {
        ExecuteOn(s_world->database.Cs(), "DELETE FROM tbl_key_value_pairs WHERE pair_key LIKE 'tag%'");
    }
    // Keys are only added or overwritten, so those of an earlier Start stay in force unless
    // ClearKeys or Reset ran in between. They have to be in place before Load, which picks the
    // generations.
    static void Start(const std::map<std::string, std::string>& keys)
    {
        for (const auto& [key, value] : keys)
            s_world->SetKey(key, value);
        s_world->Restart();
        s_world->mapper->Load();
    }
    static std::vector<std::string> Tags()
    {
        std::vector<std::string> tags;
        s_world->mapper->GetTags(Objects({kPc1, kPc2, kPc3, StaffUser(201)}), tags);
        for (std::string& text : tags)
            text = Sorted(text);
        return tags;
    }

    static inline CTagsWorld* s_world = nullptr;
};

const std::vector<std::string> kSeededTags{"web", "db,web", "", "web"};

enum class Loaded
{
    None,
    G1,
    G2,
    Both,
    Null,
};

TEST_F(TagsManagementLoadTest, EachKeyCombinationLoadsItsGenerations)
{
    struct Case
    {
        std::string what;
        std::map<std::string, std::string> keys;
        Loaded loaded;
        bool g2Queries;
        std::string gen1After;
        std::string gen2After;
    };
    // The mode is searched for the exact texts mirror and Gen1: mirror loads both generations,
    // Gen1 alone only the first, and Gen1 beside mirror sends the queries to the first. A missing
    // Gen1 mark counts as valid, while 0 or 11 does not. Loading the second generation alone sets
    // the first one's mark to 0, and loading the first alone does the same to the second's.
    const std::vector<Case> cases{
        {"no keys: second generation only, migrated", {}, Loaded::G2, true, "0", "1"},
        {"first generation only", {{"tags_use_mode", "Gen1"}}, Loaded::G1, false, "", "0"},
        {"mirror with first-generation queries",
         {{"tags_use_mode", "x mirror-Gen1 y"}},
         Loaded::Both,
         false,
         "",
         "1"},
        {"mirror, Gen1 first", {{"tags_use_mode", "Gen1mirror"}}, Loaded::Both, false, "", "1"},
        {"mirror with second-generation queries", {{"tags_use_mode", "mirror"}}, Loaded::Both, true, "", "1"},
        {"another case counts as neither", {{"tags_use_mode", "gen1 MIRROR"}}, Loaded::G2, true, "0", "1"},
        {"an explicit valid first generation", {{"tags_data_valid_Gen1", "1"}}, Loaded::G2, true, "0", "1"},
        {"no valid data", {{"tags_data_valid_Gen1", "0"}}, Loaded::Null, false, "0", ""},
        {"a longer value is not valid",
         {{"tags_data_valid_Gen1", "11"}, {"tags_use_mode", "Gen1"}},
         Loaded::Null,
         false,
         "11",
         ""},
        {"loading disabled", {{"tag_override_load_mode", "no"}}, Loaded::Null, false, "", ""},
        {"only the exact text disables", {{"tag_override_load_mode", "no "}}, Loaded::G2, true, "0", "1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_world->Reset();
        SeedFirstGeneration();
        Start(c.keys);
        const auto& g1 = s_world->tags->GetExecutorG1();
        const auto& g2 = s_world->tags->GetExecutorG2();
        // dynamic_cast of a null pointer gives null, so this is false both for a real first
        // generation and for none; the checks below therefore test g1 as well.
        const bool null = dynamic_cast<Server::CNullExecutor*>(g1.get()) != nullptr;
        switch (c.loaded)
        {
            case Loaded::G1:
                EXPECT_TRUE(g1 && !null && !g2);
                break;
            case Loaded::G2:
                EXPECT_TRUE(!g1 && g2);
                break;
            case Loaded::Both:
                EXPECT_TRUE(g1 && !null && g2);
                break;
            case Loaded::Null:
            case Loaded::None:
                EXPECT_TRUE(null && !g2);
                break;
        }
        EXPECT_EQ(s_world->tags->UseG2ForQueryTagsData(), c.g2Queries);
        EXPECT_EQ(s_world->Key("tags_data_valid_Gen1"), c.gen1After);
        EXPECT_EQ(s_world->Key("tags_data_valid_Gen2"), c.gen2After);
        if (c.loaded == Loaded::Null)
        {
            // With the null executor the seeded tags are out of reach: reads answer empty, a write
            // fails with the executor's own message, and the comparisons further down do not
            // apply.
            EXPECT_THAT(Tags(), ElementsAre("", "", "", ""));
            EXPECT_THAT([&] { s_world->mapper->AddTags(kAdmin, {"x"}, Objects({kPc1})); },
                        ThrowsMessage<std::runtime_error>("Null Tags executopr can not perform Set."));
            continue;
        }
        // Whichever generation answers, it answers the first generation's tags.
        EXPECT_EQ(Tags(), kSeededTags);
        // Writes reach every loaded generation.
        s_world->mapper->AddTags(kAdmin, {"new"}, Objects({kPc3}));
        // kPc3 had no tags in the seed, so each loaded executor must answer exactly new. Asking
        // the executors directly shows the write in both, which the facade would hide by answering
        // from one.
        if (g1)
        {
            EXPECT_EQ(Sorted(g1->GetTagsOfAttributes({kPc3}, true)[kPc3]), "new");
        }
        if (g2)
        {
            EXPECT_EQ(g2->GetTagsOfObjects({kPc3}, true).at(kPc3), "new");
        }
    }
}

// A second generation marked invalid by a first-generation-only start is
// migrated again, and what it held before does not come back.
TEST_F(TagsManagementLoadTest, AMigrationReplacesWhatAnInvalidSecondGenerationHeld)
{
    // With no keys only the second generation loads, so old is written there and does not reach
    // the first.
    Start({});
    s_world->mapper->AddTags(kAdmin, {"old"}, Objects({kPc1}));
    // The first start has set the first generation's mark to 0; without the keys its data counts
    // as valid again and can be loaded alone.
    ClearKeys();
    Start({{"tags_use_mode", "Gen1"}});
    EXPECT_EQ(s_world->Key("tags_data_valid_Gen2"), "0");
    s_world->mapper->AddTags(kAdmin, {"web"}, Objects({kPc1, kPc2, StaffUser(201)}));
    s_world->mapper->AddTags(kAdmin, {"db"}, Objects({kPc2}));
    Start({{"tags_use_mode", "mirror"}});
    EXPECT_EQ(Tags(), kSeededTags);
    // One more start with the same keys shows that the replacement holds in the stored data, not
    // only in the facade that migrated.
    Start({{"tags_use_mode", "mirror"}});
    EXPECT_EQ(s_world->Key("tags_data_valid_Gen2"), "1");
    EXPECT_EQ(Tags(), kSeededTags);
}

TEST_F(TagsManagementLoadTest, TheDispatchRefusesTheQueriesOfTheOtherGeneration)
{
    SeedFirstGeneration();
    Start({{"tags_use_mode", "mirror Gen1"}});
    EXPECT_THAT([&] { s_world->tags->GetListG2({101}); },
                ThrowsMessage<std::runtime_error>(
                    "CTagsManagement::GetListOrrin: Can not perform if UseG2ForQueryTagsData is NOT set."));
    EXPECT_THAT([&] { s_world->tags->QueryG2(Server::MakeName("web")); },
                ThrowsMessage<std::runtime_error>(
                    "CTagsManagement::QueryOrrin: Can not perform if UseG2ForQueryTagsData is NOT set."));
    Start({{"tags_use_mode", "mirror"}});
    EXPECT_THAT([&] { s_world->tags->Query(Server::MakeName("web")); },
                ThrowsMessage<std::runtime_error>(
                    "CTagsManagement::Query: Can not perform if UseG2ForQueryTagsData() is set."));
    // Answers follow the order of the ids: 102 is kPc2 with both tags, and the unknown 999 keeps
    // its place with no tags.
    const auto list = s_world->tags->GetListG2({101, 102, 999});
    ASSERT_EQ(list.size(), 3U);
    EXPECT_EQ(Sorted(list[1].second), "db,web");
    EXPECT_EQ(list[2].second, "");
    // With the second generation alone the first generation's own operations
    // do nothing.
    Start({{"tags_use_mode", ""}});
    ASSERT_EQ(s_world->tags->GetExecutorG1(), nullptr);
    EXPECT_NO_THROW(s_world->tags->CompactAsync());
    EXPECT_NO_THROW(s_world->tags->RemoveObjects({kPc1}));
    // RemoveObjects above left the second generation alone, so kPc1 still has its tag.
    EXPECT_THAT(s_world->tags->GetExecutorG2()->GetTagsOfObjects({kPc1}, true).at(kPc1), "web");
}

// The same tag expressions through the facade: the first generation by
// uuids, the second by ids per type; negations only the first answers.
TEST_F(TagsManagementLoadTest, BothGenerationsAnswerTheSameExpressions)
{
    s_world->SetKey("tags_use_mode", "mirror");
    s_world->mapper->Load();
    s_world->mapper->AddTags(kAdmin, {"web"}, Objects({kPc1, kPc2}));
    s_world->mapper->AddTags(kAdmin, {"db"}, Objects({kPc2, kPc3}));
    s_world->mapper->AddTags(kAdmin, {"test"}, Objects({kPc3}));
    const std::map<int, std::string> uuidOf{{101, kPc1}, {102, kPc2}, {103, kPc3}};
    // This facade's queries go to the second generation; the next start's
    // to the first, over the same tables.
    const auto g2Answers = s_world->tags;
    // uuidOf.at throws for an id outside the three computers, so an unexpected object fails the
    // test instead of being dropped.
    auto secondGeneration = [&](const Server::ExpressionPtr& expression)
    {
        std::vector<std::string> uuids;
        for (const auto& [type, ids] : g2Answers->QueryG2(expression))
            for (const int id : ids)
                uuids.push_back(uuidOf.at(id));
        std::sort(uuids.begin(), uuids.end());
        return uuids;
    };
    // Start replaces the facade in the world; g2Answers keeps the earlier one alive, and the tags
    // have been written to both generations by then.
    Start({{"tags_use_mode", "mirror Gen1"}});
    auto firstGeneration = [&](const Server::ExpressionPtr& expression)
    {
        auto uuids = s_world->tags->Query(expression);
        std::sort(uuids.begin(), uuids.end());
        return uuids;
    };
    struct Case
    {
        std::string text;
        std::vector<std::string> selects;
    };
    // Tags held: web on kPc1 and kPc2, db on kPc2 and kPc3, test on kPc3. For test OR (web AND db)
    // the conjunction leaves kPc2 and test adds kPc3. The expected lists are in uuid order because
    // both answers are sorted.
    const std::vector<Case> cases{
        {"web", {kPc1, kPc2}},
        {"web AND db", {kPc2}},
        {"web OR test", {kPc1, kPc2, kPc3}},
        {"test OR (web AND db)", {kPc2, kPc3}},
        {"nope", {}},
        {"nope OR db", {kPc2, kPc3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto expression = Server::ParseTagExpression(c.text);
        EXPECT_EQ(firstGeneration(expression), c.selects);
        EXPECT_EQ(secondGeneration(expression), c.selects);
    }
    const auto negation = Server::ParseTagExpression("web AND NOT db");
    EXPECT_THAT(firstGeneration(negation), ElementsAre(kPc1));
    EXPECT_THAT([&] { g2Answers->QueryG2(negation); },
                ThrowsMessage<std::runtime_error>("Negation is not supported in G2 Tags"));
}

}  // namespace
}  // namespace Brix::Testing
