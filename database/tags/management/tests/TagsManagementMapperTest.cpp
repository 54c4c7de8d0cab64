/*
 * Exercises the tags mapper the way console users reach it, by user, tag names and object uuids,
 * with the user's rights deciding the outcome. Every test starts on freshly seeded tables without
 * tag keys, so the second generation answers alone. kAdmin may do everything, kReader may only
 * read and kNobody sees nothing. The helpers turn the mapper's answers into plain texts that can
 * be compared.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "NetworkMessage/ConsoleApi/Tags/rpcgettagusageresponse.pb.h"
#include "database/tags/management/tests/TagsTestSupport.h"
#include "database/tags/management/tests/TagsWorld.h"
#include "kernel/module/SecurityException.h"

namespace Brix::Testing
{
namespace
{

using Brix::Common::Security::CSecurityException;
using testing::ElementsAre;
using testing::ThrowsMessage;
using testing::UnorderedElementsAre;

class TagsManagementMapperTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_world = new CTagsWorld("brixtagsmgmt"); }
    static void TearDownTestSuite() { delete s_world; }
    void SetUp() override
    {
        s_world->Reset();
        s_world->mapper->Load();
    }

    static std::vector<std::string> Tags(const std::vector<std::string>& objects)
    {
        std::vector<std::string> tags;
        s_world->mapper->GetTags(Objects(objects), tags);
        for (std::string& text : tags)
            text = Sorted(text);
        return tags;
    }
    // Each line reads tag, object type, count: "web 11 1" means web is on one computer.
    static std::vector<std::string> Usage(const std::string& user, const std::string& tag)
    {
        Brix::Common::Database::ITagsManagementMapper::TagUsages usage;
        s_world->mapper->GetTagUsage(user, tag, usage);
        std::vector<std::string> lines;
        for (const auto& entry : usage)
            lines.push_back(entry.tag() + " " + std::to_string(entry.objecttype()) + " " +
                            std::to_string(entry.usagecount()));
        return lines;
    }
    // The list starts with an entry of its own, so a test can tell a replaced list from one left
    // untouched.
    static std::vector<std::string> Suggestions(const std::string& user, const std::string& partial)
    {
        std::vector<std::string> tags{"left over"};
        s_world->mapper->GetTagSuggestions(user, partial, tags);
        std::sort(tags.begin(), tags.end());
        return tags;
    }

    static inline CTagsWorld* s_world = nullptr;
};

TEST_F(TagsManagementMapperTest, TagsAreSetListedCountedAndSuggestedOnComputersAndStaffUsers)
{
    // Names trimmed and taken once, blanks dropped, an object named twice
    // tagged once.
    s_world->mapper->AddTags(kAdmin, {" web ", "web", "DB", "   ", ""},
                             Objects({kPc1, StaffUser(201), kPc1}));
    s_world->mapper->AddTags(kAdmin, {"webserver"}, Objects({kPc2}));

    EXPECT_THAT(Tags({kPc1, kPc3, StaffUser(201), kPc2}), ElementsAre("DB,web", "", "DB,web", "webserver"));
    EXPECT_THAT(s_world->tags->GetTagNames(), UnorderedElementsAre("web", "DB", "webserver"));
    // Type 11 is the computers and 110 the staff users. Usage matches the whole name, so kPc2's
    // webserver is not counted under web, while the suggestions below match WEB without regard to
    // case.
    EXPECT_THAT(Usage(kAdmin, "web"), UnorderedElementsAre("web 11 1", "web 110 1"));
    EXPECT_THAT(Usage(kReader, "webserver"), ElementsAre("webserver 11 1"));
    EXPECT_THAT(Usage(kNobody, "web"), ElementsAre());
    EXPECT_THAT(Suggestions(kAdmin, "WEB"), ElementsAre("web", "webserver"));
    EXPECT_THAT(Suggestions(kAdmin, ""), ElementsAre("DB", "web", "webserver"));
    EXPECT_THAT(Suggestions(kNobody, ""), ElementsAre());
    // No candidate leaves the caller's list as it was.
    EXPECT_THAT(Suggestions(kAdmin, "nothing"), ElementsAre("left over"));

    // Naming the tag twice does no harm; staff user 201 is not listed and keeps it.
    s_world->mapper->RemoveTags(kAdmin, {"web", "web"}, Objects({kPc1}));
    EXPECT_THAT(Tags({kPc1, StaffUser(201)}), ElementsAre("DB", "DB,web"));
}

TEST_F(TagsManagementMapperTest, AnObjectTheUserMayNotUseRefusesTheWholeRequest)
{
    s_world->mapper->AddTags(kAdmin, {"web"}, Objects({kPc1}));
    // kReader holds the read right but not use, and changing tags needs both.
    const std::string refusal = std::string("AuthorizeUser: User ") + kReader +
                                " is not authorized to access object " + kPc2 + " for: read use";
    EXPECT_THAT([&] { s_world->mapper->AddTags(kReader, {"new"}, Objects({kPc2})); },
                ThrowsMessage<CSecurityException>(refusal));
    EXPECT_THAT(
        [&] {
            // kPc2 comes first in the list, and it is the object the refusal names.
            s_world->mapper->RemoveTags(kReader, {"web"}, Objects({kPc2, kPc1}));
        },
        ThrowsMessage<CSecurityException>(refusal));
    // Neither request has left a trace: kPc1 keeps web, and new does not appear even as a name.
    EXPECT_THAT(Tags({kPc1, kPc2}), ElementsAre("web", ""));
    EXPECT_THAT(s_world->tags->GetTagNames(), ElementsAre("web"));
}

TEST_F(TagsManagementMapperTest, RemovingWithoutObjectsTakesTheTagsOffEveryObjectTheUserSees)
{
    s_world->mapper->AddTags(kAdmin, {"web", "db"}, Objects({kPc1, kPc2, StaffUser(202)}));
    // An empty object list stands for the objects the user sees; kNobody sees none, so nothing
    // changes and nothing is thrown.
    s_world->mapper->RemoveTags(kNobody, {"web"}, Objects({}));
    EXPECT_THAT(Tags({kPc1, kPc2, StaffUser(202)}), ElementsAre("db,web", "db,web", "db,web"));
    s_world->mapper->RemoveTags(kAdmin, {"web"}, Objects({}));
    EXPECT_THAT(Tags({kPc1, kPc2, StaffUser(202)}), ElementsAre("db", "db", "db"));
}

// Server tasks that the placement table lists as notifications count under
// the notification type.
TEST_F(TagsManagementMapperTest, NotificationsAreCountedApartFromOtherServerTasks)
{
    // Both tasks are seeded with type 40: the one placed with 40 and 7 is counted as 41, the one
    // with 40 and 1 stays under 40.
    s_world->mapper->AddTags(kAdmin, {"alert"}, Objects({kNotificationTask, kServerTask, kPc1}));
    EXPECT_THAT(Tags({kNotificationTask, kServerTask}), ElementsAre("alert", "alert"));
    EXPECT_THAT(Usage(kAdmin, "alert"), UnorderedElementsAre("alert 11 1", "alert 40 1", "alert 41 1"));
}

// A restart reads the rows back: the same answers.
TEST_F(TagsManagementMapperTest, ARestartAnswersTheTagsWrittenBeforeIt)
{
    s_world->mapper->AddTags(kAdmin, {"web", "db"}, Objects({kPc1, StaffUser(201)}));
    s_world->mapper->RemoveTags(kAdmin, {"db"}, Objects({StaffUser(201)}));
    const auto before = Tags({kPc1, kPc2, StaffUser(201)});
    s_world->Restart();
    s_world->mapper->Load();
    EXPECT_EQ(s_world->Key("tags_data_valid_Gen2"), "1");
    // Only the second generation was loaded for the writes, so equal answers after the restart
    // have to come from its stored rows.
    ASSERT_NE(s_world->tags->GetExecutorG2(), nullptr);
    EXPECT_EQ(Tags({kPc1, kPc2, StaffUser(201)}), before);
    // Fixed texts guard against two equally empty answers.
    EXPECT_THAT(before, ElementsAre("db,web", "", "web"));
}

}  // namespace
}  // namespace Brix::Testing
