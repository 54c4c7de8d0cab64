/*
 * Runs the second-generation executor that takes objects as uuid texts against a MySQL scratch
 * database. Uuids are resolved through the computer and staff hierarchies to a type and an id, and
 * a tag is read back as one bitmap of ids per type. The tests look at both the index in memory and
 * the rows of tbl_tags_g2_data. The world is built once for the suite and reset before each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/tags/blockstore/Executor.h"
#include "database/tags/g2/TagsG2DataMapper.h"
#include "database/tags/management/tests/TagsTestSupport.h"
#include "database/tags/management/tests/TagsWorld.h"

// The second generation by object uuid texts, on the world's hierarchies.

namespace Brix::Testing
{
namespace
{

namespace Server = Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Server::TagsG2::TagsExecutorG1Iface;
using testing::ElementsAre;
using testing::Pair;
using testing::ThrowsMessage;
using testing::UnorderedElementsAre;

constexpr auto kComputer = Brix::Common::DataDefinition::StaticObject::COMPUTER;
constexpr auto kStaffUser = Brix::Common::DataDefinition::StaticObject::STAFF_USER;

class TagsExecutorG1IfaceTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_world = new CTagsWorld("brixtagsiface"); }
    static void TearDownTestSuite() { delete s_world; }
    void SetUp() override
    {
        // Reset replaces the hierarchies, so the executor has to be built after it; one built
        // earlier would resolve uuids against the previous ones.
        s_world->Reset();
        m_executor = std::make_unique<TagsExecutorG1Iface>(
            std::make_shared<Server::TagsG2::TagsG2DataMapper>(DatabaseType::MySQL, s_world->database.Pool()),
            s_world->hierarchy, s_world->staff);
    }
    // CONCAT turns the count into text, the form in which Query returns its result.
    static std::string Rows() { return s_world->Query("SELECT CONCAT(COUNT(*)) FROM tbl_tags_g2_data"); }

    static inline CTagsWorld* s_world = nullptr;
    std::unique_ptr<TagsExecutorG1Iface> m_executor;
};

TEST_F(TagsExecutorG1IfaceTest, ComputersAndStaffUsersGoUnderTheirTypesAndUnknownObjectsArePassedOver)
{
    const std::string unknown = "9d000000-0000-4000-8000-000000000999";
    m_executor->Set("web", {kPc2, StaffUser(201), kPc1, unknown});
    // Three known objects give two rows: web has one for its computers and one for its staff user.
    EXPECT_EQ(Rows(), "2");
    const auto index = m_executor->GetIndex();
    EXPECT_EQ(Server::TagsG2::BitmapToIds(index->GetBitmap("web", kComputer)), (std::vector<int>{101, 102}));
    EXPECT_EQ(Server::TagsG2::BitmapToIds(index->GetBitmap("web", kStaffUser)), (std::vector<int>{201}));
    // Upper case and braces are read; the answer names objects in lower case.
    EXPECT_THAT(m_executor->GetTagsOfObjects({"{9D000000-0000-4000-8000-000000000101}", kPc3, unknown}, true),
                UnorderedElementsAre(Pair(kPc1, "web"), Pair(kPc3, "")));
    // Only the listed objects count: kPc1 and staff user 201 carry web, kPc3 does not, and kPc2
    // was not asked about. A tag nobody carries is still answered, with 0.
    EXPECT_THAT(m_executor->GetUsageCounts({"web", "none"}, {kPc1, StaffUser(201), kPc3}),
                ElementsAre(Pair("web", 2), Pair("none", 0)));
    // Only the unknown object: nothing to write beside the existing rows.
    m_executor->Set("other", {unknown});
    EXPECT_EQ(Rows(), "2");
}

TEST_F(TagsExecutorG1IfaceTest, AMalformedUuidChangesNothing)
{
    EXPECT_THAT(
        [&] {
            // The valid kPc1 comes first, yet it must not be written either: the four-character
            // text has to fail before anything changes.
            m_executor->Set("web", {kPc1, "1234"});
        },
        ThrowsMessage<std::runtime_error>("Invalid UUID string at position 4: unexpected end of input"));
    EXPECT_TRUE(m_executor->GetIndex()->IsEmpty());
    EXPECT_EQ(Rows(), "0");
}

// Migration takes each first-generation tag with the objects the hierarchies
// know; a tag with none of them makes no entry.
TEST_F(TagsExecutorG1IfaceTest, AnIndexBuiltFromTheFirstGenerationKeepsOnlyKnownObjects)
{
    Server::CExecutor first(nullptr);
    first.Set("web", {kPc1, StaffUser(202), "9d000000-0000-4000-8000-000000000999"});
    first.Set("gone", {"9d000000-0000-4000-8000-000000000998"});
    const auto index = Server::TagsG2::BuildIndexFromG1(first, *s_world->hierarchy, *s_world->staff);
    EXPECT_THAT(index->GetTagNames(), ElementsAre("web"));
    EXPECT_EQ(Server::TagsG2::BitmapToIds(index->GetBitmap("web", kComputer)), (std::vector<int>{101}));
    EXPECT_EQ(Server::TagsG2::BitmapToIds(index->GetBitmap("web", kStaffUser)), (std::vector<int>{202}));
    m_executor->RvarnAndSaveIndex(index);
    // The rows are web's computer entry and its staff user entry; gone has no known object and
    // adds none.
    EXPECT_EQ(Rows(), "2");
}

}  // namespace
}  // namespace Brix::Testing
