/*
 * Checks how TagsExecutor answers queries and keeps its in-memory index in step with the database
 * table. Sets and unsets go through InternalSet, which writes the changed rows by way of the
 * mapper and then publishes a new index; readers get that index from GetIndex and keep it
 * unchanged. Comparing the live executor with a second one loaded from the same table shows
 * whether memory and storage agree. The failure test wraps the mapper so that writes can be made
 * to throw. The database is shared by the suite and emptied before each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/algorithm/string.hpp>
#include <boost/make_shared.hpp>

#include "database/tags/expressions/Expressions.h"
#include "database/tags/g2/TagsExecutor.h"
#include "database/tags/g2/tests/TagsG2Database.h"
#include "database/tags/g2/tests/TagsLogCapture.h"

namespace
{

namespace Server = Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Testing::CFailingTagsMapper;
using Brix::Testing::ContentOf;
using Brix::Testing::CTagsG2Database;
using Brix::Testing::CTagsLogCapture;
using Brix::Testing::TagsContent;
using Server::TagsG2::IdsByType;
using Server::TagsG2::TagsExecutor;
using Server::TagsG2::TagsIndex;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using testing::UnorderedElementsAre;

constexpr auto kComputer = Brix::Common::DataDefinition::StaticObject::COMPUTER;
constexpr auto kStaffUser = Brix::Common::DataDefinition::StaticObject::STAFF_USER;

// Wraps a tag name as an expression, the leaf from which the query tests build conjunctions,
// disjunctions and negations.
Server::ExpressionPtr Name(const std::string& name)
{
    return boost::make_shared<Server::CNameExpression>(name);
}

class TagsExecutorTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_database = new CTagsG2Database("brixtagsexec"); }
    static void TearDownTestSuite() { delete s_database; }
    void SetUp() override { s_database->Clear(); }

    // Builds a new executor from the current table. Called first in a test it starts empty; called
    // after some sets it stands for a restarted server.
    static std::unique_ptr<TagsExecutor> Loaded()
    {
        auto executor = std::make_unique<TagsExecutor>(s_database->Mapper());
        executor->Load();
        return executor;
    }

    static inline CTagsG2Database* s_database = nullptr;
};

TEST_F(TagsExecutorTest, AnExecutorBeforeLoadAnswersAsEmpty)
{
    TagsExecutor executor(s_database->Mapper());
    EXPECT_TRUE(executor.GetIndex()->IsEmpty());
    EXPECT_THAT(executor.GetTagNames(), IsEmpty());
    EXPECT_THAT(executor.GetTagsList({}), IsEmpty());
    // An id without tags still gets its pair, with an empty string, and likewise a name without
    // uses is counted as 0 below.
    EXPECT_THAT(executor.GetTagsList({1}), ElementsAre(Pair(1, "")));
    EXPECT_THAT(executor.GetUsageCounts({"a"}, {1, 2}), ElementsAre(Pair("a", 0)));
    EXPECT_THAT(executor.QueryTaggetObjectsByType(Name("a")), IsEmpty());
}

// Sets and unsets on computers and staff users, read back by every query and
// by a second executor that loads the table as a restarted server does.
TEST_F(TagsExecutorTest, SetsAndUnsetsAreAnsweredAndSurviveARestart)
{
    auto executor = Loaded();
    executor->InternalSet(true, "red", {{kComputer, {1, 2, 3}}, {kStaffUser, {3, 9}}});
    executor->InternalSet(true, "blue", {{kComputer, {3, 4}}});
    executor->InternalSet(true, "Red", {{kComputer, {7}}});
    // Removes 2 and leaves 1 and 3; 42 never carried the tag, so unsetting it changes nothing.
    executor->InternalSet(false, "red", {{kComputer, {2, 42}}});
    executor->InternalSet(true, "gone", {{kStaffUser, {5}}});
    // Unsetting the last id removes the whole entry: "gone" is missing from the expected content,
    // and the table holds four rows, not five.
    executor->InternalSet(false, "gone", {{kStaffUser, {5}}});

    const TagsContent expected{{{"red", kComputer}, {1, 3}},
                               {{"red", kStaffUser}, {3, 9}},
                               {{"blue", kComputer}, {3, 4}},
                               {{"Red", kComputer}, {7}}};
    EXPECT_EQ(ContentOf(*executor->GetIndex()), expected);
    EXPECT_EQ(s_database->Query("SELECT CAST(COUNT(*) AS CHAR) FROM tbl_tags_g2_data"), "4");

    const auto restarted = Loaded();
    EXPECT_EQ(ContentOf(*restarted->GetIndex()), expected);
    for (const TagsExecutor* answering : {executor.get(), restarted.get()})
    {
        EXPECT_THAT(answering->GetTagNames(), UnorderedElementsAre("red", "blue", "Red"));
        // Duplicated ids get a pair each; id 3 carries red as computer and as
        // staff user, so red is listed twice.
        const auto lists = answering->GetTagsList({3, 3, 8});
        // One pair per requested id, in request order: 3, 3 and 8.
        ASSERT_EQ(lists.size(), 3U);
        EXPECT_EQ(lists[0], lists[1]);
        std::vector<std::string> tags;
        // The list is split and compared without regard to order, so the test does not depend on
        // the sequence of the tags.
        boost::split(tags, lists[0].second, boost::is_any_of(","));
        EXPECT_THAT(tags, UnorderedElementsAre("red", "red", "blue"));
        EXPECT_EQ(lists[2], std::make_pair(8, std::string()));
        // The counts add the entries of both types within the filter.
        EXPECT_THAT(answering->GetUsageCounts({"red", "blue", "none", "red"}, {1, 3, 9, 100}),
                    ElementsAre(Pair("red", 4), Pair("blue", 1), Pair("none", 0), Pair("red", 4)));
        EXPECT_THAT(answering->QueryObjectsOfType(Name("red"), kComputer), ElementsAre(1, 3));
        // Types are evaluated separately: computers {1, 3} and {3, 4} share 3, while no staff user
        // carries blue or x, so that type is left out of the result.
        EXPECT_THAT(answering->QueryTaggetObjectsByType(Server::MakeConjunction(
                        {Name("red"), Server::MakeDisjunction({Name("blue"), Name("x")})})),
                    UnorderedElementsAre(Pair(kComputer, ElementsAre(3))));
    }
}

TEST_F(TagsExecutorTest, ANegationIsRefused)
{
    auto executor = Loaded();
    executor->InternalSet(true, "a", {{kComputer, {1}}});
    try
    {
        // Caught by hand rather than with EXPECT_THROW because the message is checked too;
        // ADD_FAILURE covers the case where nothing is thrown.
        executor->QueryObjectsOfType(boost::make_shared<Server::CNegationExpression>(Name("a")), kComputer);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Negation is not supported in G2 Tags");
    }
}

TEST_F(TagsExecutorTest, AFailedWritePublishesNothing)
{
    auto mapper = std::make_shared<CFailingTagsMapper>(s_database->Mapper());
    TagsExecutor executor(mapper);
    executor.Load();
    executor.InternalSet(true, "kept", {{kComputer, {1}}});
    // Kept to compare pointers: after the failed write the executor must still hand out this very
    // index, not merely an equal one.
    const auto before = executor.GetIndex();

    mapper->failWrites = true;
    const CTagsLogCapture log;
    EXPECT_THROW(executor.InternalSet(true, "kept", {{kComputer, {2}}}), std::runtime_error);
    EXPECT_EQ(executor.GetIndex(), before);
    EXPECT_THAT(log.LinesWith("TagsExecutor::InternalSet"), IsEmpty());

    // The writer mutex was released: the next set goes through, from the
    // published state.
    mapper->failWrites = false;
    executor.InternalSet(true, "kept", {{kComputer, {3}}});
    // Id 2 from the failed set must not show up. If that set had changed the published index in
    // place, the result would be 1, 2, 3.
    EXPECT_EQ(ContentOf(*executor.GetIndex()), (TagsContent{{{"kept", kComputer}, {1, 3}}}));
    EXPECT_EQ(ContentOf(*Loaded()->GetIndex()), ContentOf(*executor.GetIndex()));
}

TEST_F(TagsExecutorTest, AReaderKeepsTheSnapshotItTook)
{
    auto executor = Loaded();
    executor->InternalSet(true, "a", {{kComputer, {1}}});
    // Holding the pointer keeps the old index alive while the two later calls publish new ones, so
    // it still shows id 1 after the executor has moved on to id 2.
    const auto held = executor->GetIndex();
    executor->InternalSet(true, "a", {{kComputer, {2}}});
    executor->InternalSet(false, "a", {{kComputer, {1}}});
    EXPECT_EQ(ContentOf(*held), (TagsContent{{{"a", kComputer}, {1}}}));
    EXPECT_EQ(ContentOf(*executor->GetIndex()), (TagsContent{{{"a", kComputer}, {2}}}));
}

TEST_F(TagsExecutorTest, AnEmptySetWritesNothingAndLogsZeroCounts)
{
    auto executor = Loaded();
    const CTagsLogCapture log;
    executor->InternalSet(true, "a", {});
    const auto lines = log.LinesWith("TagsExecutor::InternalSet: ");
    ASSERT_EQ(lines.size(), 1U);
    // The durations vary from run to run and are matched by pattern, while the counts must be
    // exactly zero.
    EXPECT_THAT(lines[0],
                testing::MatchesRegex(
                    "TagsExecutor::InternalSet: Set: true, TagName: a, TagsDataRowsSize: 0, SetDuration: "
                    "[0-9]+ms, CollectChangedRowsDuration: [0-9]+ms, DatabaseWriteDuration: [0-9]+ms "
                    "\\(total\\) [0-9]+ms \\(cpu\\), SaveCounts: \\(CardSum: 0, Rows: 0, EmptyRows: 0\\)"));
    // Even without changed rows the mapper is called once, with an empty list.
    EXPECT_THAT(log.LinesWith("TagsG2DataMapper::Write: RowsCount: 0,"), testing::SizeIs(1));
}

TEST_F(TagsExecutorTest, ARebuiltIndexReplacesTheSnapshotAndWritesItsChangedRows)
{
    auto executor = Loaded();
    executor->InternalSet(true, "old", {{kComputer, {1}}});
    auto rebuilt = boost::make_shared<TagsIndex>();
    // Applied directly to the index, outside any executor, so nothing reaches the table until the
    // index is handed over below. It leaves one changed row to write.
    rebuilt->ApplySet(true, "new", {{kStaffUser, {4, 5}}});
    const CTagsLogCapture log;
    executor->RvarnAndSaveIndex(rebuilt);
    EXPECT_EQ(ContentOf(*executor->GetIndex()), (TagsContent{{{"new", kStaffUser}, {4, 5}}}));
    EXPECT_THAT(log.LinesWith("TagsExecutor::RvarnAndSaveIndex: TagsDataRowsSize: 1, "), testing::SizeIs(1));
    // Rows the rebuilt index does not hold stay in the table.
    EXPECT_EQ(ContentOf(*Loaded()->GetIndex()),
              (TagsContent{{{"old", kComputer}, {1}}, {{"new", kStaffUser}, {4, 5}}}));
}

}  // namespace
