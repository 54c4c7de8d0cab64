/*
 * Checks how the change log's data access object writes and reads rows of tbl_changes in a real
 * MySQL database. Each test works on the fixture's single connection, so plain SQL sees the rows
 * that Insert has written even before a commit. The fixture empties the table before each test,
 * which lets the tests use fixed change ids.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <roaring/roaring.hh>
#include <string>

#include "database/tags/tests/ChangeLogDatabase.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
{
namespace
{

using testing::ThrowsMessage;

class ScopedTableChangeDAOTest : public Brix::Testing::ChangeLogTest
{
};

TEST_F(ScopedTableChangeDAOTest, EmptyTableHasNoChange)
{
    // Zero means an empty log here; real ids begin at 1.
    EXPECT_EQ(m_dao->GetLatestChangeId(), 0);
    EXPECT_FALSE(m_dao->GetLatestChange().has_value());
    for (long long id : {0LL, 1LL, 42LL})
        EXPECT_FALSE(m_dao->Exists(id)) << id;
}

TEST_F(ScopedTableChangeDAOTest, StoredSetCollapsesDuplicatesButCountsEveryId)
{
    const struct
    {
        std::vector<std::uint32_t> ids;
        // The length of the list as passed in, duplicates included: {5, 3, 5} counts 3, while the
        // stored set holds only 3 and 5.
        int count;
        std::vector<std::uint32_t> stored;
    } cases[] = {
        {{}, 0, {}},
        {{5, 3, 5}, 3, {3, 5}},
        {{4000000000u, 7, 70000}, 3, {7, 70000, 4000000000u}},
    };
    // The rows of earlier cases stay in the table, so each case takes a higher id, 10 to 12, and
    // must then be reported as the latest.
    long long changeId = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(changeId);
        const auto objects = m_dao->Insert(14, c.ids, changeId);
        ASSERT_TRUE(objects);
        EXPECT_EQ(objects->cardinality(), c.stored.size());
        EXPECT_EQ(
            Scalar("SELECT objects_count FROM tbl_changes WHERE change_id = " + std::to_string(changeId)),
            c.count);
        // The argument true asks for the size in the portable format, so the stored length is held
        // against that format and not the native one.
        EXPECT_EQ(Scalar("SELECT LENGTH(objects_blob) FROM tbl_changes WHERE change_id = " +
                         std::to_string(changeId)),
                  static_cast<long long>(objects->getSizeInBytes(true)));
        EXPECT_TRUE(m_dao->Exists(changeId));
        EXPECT_EQ(m_dao->GetLatestChangeId(), changeId);

        const auto latest = m_dao->GetLatestChange();
        ASSERT_TRUE(latest.has_value());
        EXPECT_EQ(latest->changeId, changeId);
        EXPECT_EQ(latest->logType, 14);
        // toUint32Array writes into memory that the caller provides, hence the sizing by
        // cardinality. It yields ascending ids, so the expected lists are sorted.
        std::vector<std::uint32_t> read(latest->objects->cardinality());
        latest->objects->toUint32Array(read.data());
        EXPECT_EQ(read, c.stored);
        ++changeId;
    }
    // The empty set is the 8-byte portable serialisation.
    EXPECT_EQ(Scalar("SELECT LENGTH(objects_blob) FROM tbl_changes WHERE change_id = 10"), 8);
}

TEST_F(ScopedTableChangeDAOTest, CreationTimeIsWholeSecondsOfUtc)
{
    m_dao->Insert(13, {1}, 1);
    // Five seconds leave room for the time between the insert and this query.
    EXPECT_LE(Scalar("SELECT ABS(TIMESTAMPDIFF(SECOND, created_at, UTC_TIMESTAMP())) FROM tbl_changes"), 5);
    EXPECT_EQ(Scalar("SELECT MICROSECOND(created_at) FROM tbl_changes"), 0);
}

TEST_F(ScopedTableChangeDAOTest, MalformedStoredSetFailsTheRead)
{
    for (const char* blob : {"''", "'xyz'", "UNHEX('3A30000001000000')"})
    {
        SCOPED_TRACE(blob);
        Run("DELETE FROM tbl_changes");
        // Plain SQL bypasses Insert, so the row itself is valid and only its set cannot be read.
        Run(std::string("INSERT INTO tbl_changes VALUES (7, 13, UTC_TIMESTAMP(), 1, ") + blob + ")");
        EXPECT_THAT([&] { m_dao->GetLatestChange(); },
                    ThrowsMessage<std::runtime_error>("failed alloc while reading"));
    }
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
