#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "database/tags/expressions/Expressions.h"
#include "database/tags/management/tests/TagsTestSupport.h"
#include "database/tags/management/tests/TagsWorld.h"
#include "schemas/testing/StaticObjects.h"

namespace Brix::Testing
{
namespace
{

namespace Server = Brix::Database::Common::DAL::OdbcOtl::Server;
using testing::ElementsAre;

constexpr auto kComputer = Brix::Common::DataDefinition::StaticObject::COMPUTER;
constexpr long long kSeedGuard = 5;

// Computers removed through the groups store lose their tags in both
// generations when the removing transaction commits, and keep them when it
// rolls back.
class TagsRemovalTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_world = new CTagsWorld("brixtagsremoval"); }
    static void TearDownTestSuite() { delete s_world; }
    void SetUp() override
    {
        s_world->Reset();
        s_world->SetKey("tags_use_mode", "mirror");
        s_world->mapper->Load();
        s_world->mapper->AddTags(kAdmin, {"web"}, Objects({kPc1, kPc2, StaffUser(201)}));
        s_world->mapper->AddTags(kAdmin, {"db"}, Objects({kPc1}));
    }

    /// The first generation's tags of the two computers, as "uuid=tags".
    static std::vector<std::string> FirstGeneration()
    {
        std::vector<std::string> lines;
        for (const auto& [uuid, tags] :
             s_world->tags->GetExecutorG1()->GetTagsOfAttributes({kPc1, kPc2}, true))
            lines.push_back(uuid + "=" + tags);
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    /// The second generation's computers of the tag.
    static std::vector<int> SecondGeneration(const std::string& tag)
    {
        return Server::TagsG2::BitmapToIds(
            s_world->tags->GetExecutorG2()->GetIndex()->GetBitmap(tag, kComputer));
    }
    static void Remove(const std::vector<std::string>& computers)
    {
        std::vector<Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification> ids;
        for (const std::string& computer : computers)
            ids.push_back(StaticObjectId(computer, kSeedGuard));
        s_world->groups->RemoveComputer(nullptr, kAdmin, ids, false);
    }

    static inline CTagsWorld* s_world = nullptr;
};

TEST_F(TagsRemovalTest, ACommittedRemovalTakesTheTagsFromBothGenerations)
{
    Remove({kPc1});
    EXPECT_THAT(FirstGeneration(), ElementsAre(std::string(kPc2) + "=web"));
    EXPECT_THAT(SecondGeneration("web"), ElementsAre(102));
    EXPECT_THAT(SecondGeneration("db"), ElementsAre());
    EXPECT_THAT(s_world->tags->GetExecutorG2()->GetTagNames(), ElementsAre("web"));
    // The stored rows follow, and the staff user keeps his tag.
    s_world->Restart();
    s_world->mapper->Load();
    EXPECT_THAT(FirstGeneration(), ElementsAre(std::string(kPc2) + "=web"));
    EXPECT_THAT(SecondGeneration("web"), ElementsAre(102));
    std::vector<std::string> tags;
    s_world->mapper->GetTags(Objects({StaffUser(201), kPc1}), tags);
    EXPECT_THAT(tags, ElementsAre("web", ""));
}

TEST_F(TagsRemovalTest, ARolledBackRemovalKeepsTheTags)
{
    // The second computer is unknown: the removal of the first is rolled back.
    EXPECT_ANY_THROW(Remove({kPc1, "9d000000-0000-4000-8000-000000000999"}));
    EXPECT_THAT(FirstGeneration(), ElementsAre(std::string(kPc1) + "=db,web", std::string(kPc2) + "=web"));
    EXPECT_THAT(SecondGeneration("web"), ElementsAre(101, 102));
    EXPECT_THAT(SecondGeneration("db"), ElementsAre(101));
}

// The cleanup takes the tags writer mutex before the hierarchies' locks; a
// removal hands its ids to the second generation after its commit, while the
// groups store still holds the hierarchy's working copy. Both run at once
// here, with tag writes beside them: none waits for the other for ever and
// nothing is lost.
TEST_F(TagsRemovalTest, RemovalsAndWritesInterleaveWithTheCleanup)
{
    auto& second = *s_world->tags->GetExecutorG2();
    std::vector<int> stale{101, 102};
    for (int id = 5000; id < 5011; ++id)
        stale.push_back(id);
    for (int tag = 0; tag < 150; ++tag)
        second.InternalSet(true, "t" + std::to_string(tag), {{kComputer, stale}});

    auto cleanup = std::async(std::launch::async, [&] { s_world->tags->CleanupAsync(); });
    auto writes =
        std::async(std::launch::async,
                   [&]
                   {
                       Remove({kPc1});
                       for (int set = 0; set < 5; ++set)
                           s_world->mapper->AddTags(kAdmin, {"set" + std::to_string(set)}, Objects({kPc2}));
                   });
    ASSERT_EQ(cleanup.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "deadlock";
    ASSERT_EQ(writes.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "deadlock";
    cleanup.get();
    writes.get();

    for (int tag = 0; tag < 150; ++tag)
        EXPECT_THAT(SecondGeneration("t" + std::to_string(tag)), ElementsAre(102)) << tag;
    for (int set = 0; set < 5; ++set)
        EXPECT_THAT(SecondGeneration("set" + std::to_string(set)), ElementsAre(102)) << set;
    EXPECT_THAT(SecondGeneration("web"), ElementsAre(102));
}

}  // namespace
}  // namespace Brix::Testing
