/*
 * Checks how a scoped change reserves the next change id, compares the log in memory with the one
 * in the database, and records its change when it is published or leaves its scope. The tests set
 * up the two sides separately, the memory with FillStatusUpTo and the table with StoreChanges, and
 * then look at the id that a new ScopedTableChange gets. The full order is construct, Add, commit,
 * Publish; several tests drop or replace a step to pin down what the end of the scope does.
 * Trimming of the log in memory is tested on its own, without a database.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <roaring/roaring.hh>
#include <string>

#include "database/tags/ScopedTableChange.h"
#include "database/tags/TableChangesStatus.h"
#include "database/tags/tests/ChangeLogDatabase.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
{
namespace
{

using testing::ThrowsMessage;

class ScopedTableChangeTest : public Brix::Testing::ChangeLogTest
{
protected:
    /// A status whose newest changes run from 1 to `last`.
    void FillStatusUpTo(std::int64_t last)
    {
        // The ids go in one by one and ascending, because the status refuses an id that does not
        // follow its newest one.
        for (std::int64_t id = 1; id <= last; ++id)
            m_status.TryInsertNewestChange({id, std::make_shared<roaring::Roaring>(), 13});
    }
    /// Committed rows of the change log with these ids.
    void StoreChanges(std::initializer_list<std::int64_t> ids)
    {
        // Each row's set holds just the row's own id, so a test can tell which row a set in memory
        // was read from.
        for (std::int64_t id : ids)
            m_dao->Insert(13, {static_cast<std::uint32_t>(id)}, id);
        m_db.commit();
    }
    std::int64_t NewestInMemory()
    {
        // The entries are ordered by id, so the last one is the newest; 0 stands for an empty log.
        const auto changes = m_status.NewestChanges();
        return changes.empty() ? 0 : changes.rbegin()->first;
    }

    // Belongs to the test object, so the memory starts empty in each test, just as SetUp empties
    // the table.
    TableChangesStatus m_status;
};

TEST_F(ScopedTableChangeTest, FirstChangeGetsIdOneAndIsTheOnlyEntry)
{
    {
        ScopedTableChange change(&m_status, m_dao.get());
        EXPECT_EQ(change.GetChangeId(), 1);
        change.Add(13, {9, 8, 9});
        // The commit comes before Publish, so that the memory does not show a change that could
        // still be rolled back.
        m_db.commit();
        change.Publish();
    }
    const auto changes = m_status.NewestChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.begin()->first, 1);
    EXPECT_EQ(changes.begin()->second.logType, 13);
    // {9, 8, 9} collapses to the set of 8 and 9, hence two.
    EXPECT_EQ(changes.begin()->second.objects->cardinality(), 2u);
}

TEST_F(ScopedTableChangeTest, ReservationFollowsTheDatabaseAndRepairsOneMissingChange)
{
    FillStatusUpTo(41);
    StoreChanges({41});
    {
        ScopedTableChange change(&m_status, m_dao.get());
        EXPECT_EQ(change.GetChangeId(), 42);
        // Reserving records nothing by itself. This change is also left without Add, so id 42 is
        // still free for the row stored next.
        EXPECT_EQ(NewestInMemory(), 41);
    }
    // The database holds change 42, which the memory lacks: it is read and recorded.
    StoreChanges({42});
    ScopedTableChange change(&m_status, m_dao.get());
    EXPECT_EQ(change.GetChangeId(), 43);
    const auto changes = m_status.NewestChanges();
    EXPECT_EQ(changes.rbegin()->first, 42);
    EXPECT_TRUE(changes.rbegin()->second.objects->contains(42));
}

TEST_F(ScopedTableChangeTest, InconsistentMemoryFailsTheReservationAndChangesNothing)
{
    const struct
    {
        // The newest id in the table while the memory ends at 41. With 43 the table is two ahead,
        // more than the single change a reservation repairs; with 40 it is behind the memory.
        std::int64_t stored;
        std::string error;
    } cases[] = {
        {43, "ScopedTableChange::ScopedTableChange(): more than one commited change found for repair!"},
        {40,
         "ScopedTableChange::ScopedTableChange(): last id (41) stored id memory id ahead of last id (40) "
         "stored in db!"},
    };
    FillStatusUpTo(41);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        Run("DELETE FROM tbl_changes");
        StoreChanges({c.stored});
        EXPECT_THAT([&] { ScopedTableChange change(&m_status, m_dao.get()); },
                    ThrowsMessage<std::runtime_error>(c.error));
        // Still the 41 entries from the start: the failed constructor neither added the stored row
        // nor dropped an entry.
        EXPECT_EQ(m_status.NewestChanges().size(), 41u);
        // The failed reservation released the writer mutex.
        Run("DELETE FROM tbl_changes");
        // Storing 41 makes both sides agree again, so the next reservation gives 42 in both cases.
        StoreChanges({41});
        ScopedTableChange next(&m_status, m_dao.get());
        EXPECT_EQ(next.GetChangeId(), 42);
    }
}

TEST_F(ScopedTableChangeTest, RolledBackChangeIsNotRecordedAndItsIdIsReservedAgain)
{
    {
        ScopedTableChange change(&m_status, m_dao.get());
        change.Add(14, {1, 2});
        // The rollback removes the row before the change leaves its scope, so there is nothing
        // committed to record and id 1 becomes free again.
        m_db.rollback();
    }
    EXPECT_TRUE(m_status.NewestChanges().empty());
    ScopedTableChange change(&m_status, m_dao.get());
    EXPECT_EQ(change.GetChangeId(), 1);
}

TEST_F(ScopedTableChangeTest, CommittedButUnpublishedChangeIsRecordedOnLeaving)
{
    {
        ScopedTableChange change(&m_status, m_dao.get());
        change.Add(15, {3});
        // No Publish follows, so the end of the scope has to record the change; otherwise the
        // memory would stay one change behind the table.
        m_db.commit();
    }
    const auto changes = m_status.NewestChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.begin()->second.logType, 15);
    ScopedTableChange change(&m_status, m_dao.get());
    EXPECT_EQ(change.GetChangeId(), 2);
}

TEST_F(ScopedTableChangeTest, GapIsRefusedByPublishAndSwallowedOnLeaving)
{
    FillStatusUpTo(3);
    StoreChanges({3});
    {
        ScopedTableChange change(&m_status, m_dao.get());
        EXPECT_EQ(change.GetChangeId(), 4);
        change.Add(13, {1});
        m_db.commit();
        // An entry for the same id put in behind the change's back.
        m_status.TryInsertNewestChange({4, std::make_shared<roaring::Roaring>(), 13});
        // Publish needs 3 as the newest entry to append 4, but the newest is already 4, so the
        // status refuses it.
        EXPECT_THAT(
            [&] { change.Publish(); },
            ThrowsMessage<std::runtime_error>("TableChangesStatus::TryInsertNewestChange(): gap detected!"));
    }
    // Leaving found the newest entry already under its id and kept it.
    EXPECT_EQ(m_status.NewestChanges().at(4).objects->cardinality(), 0u);
    // The table has row 4 from the commit and the memory has the entry put in by hand. Their ids
    // agree although their sets differ, so the reservation goes on with 5.
    ScopedTableChange next(&m_status, m_dao.get());
    EXPECT_EQ(next.GetChangeId(), 5);
}

TEST(TableChangesStatusTest, TrimRunsOnlyFromTenOverTheKeptCount)
{
    // Each case gives the entries filled in, the entries left after Trim and the smallest id left.
    // 1009 entries stay untouched; 1010 are cut to the newest 1000, so the smallest id is 1010 -
    // 1000 + 1 = 11, and 1500 leave 501 as the smallest.
    for (const auto& [filled, kept, smallest] :
         {std::tuple{1009, 1009u, 1LL}, std::tuple{1010, 1000u, 11LL}, std::tuple{1500, 1000u, 501LL}})
    {
        SCOPED_TRACE(filled);
        TableChangesStatus status;
        // The entries carry no set, since only their ids and number are checked.
        for (std::int64_t id = 1; id <= filled; ++id)
            status.TryInsertNewestChange({id, nullptr, 13});
        status.Trim();
        const auto changes = status.NewestChanges();
        EXPECT_EQ(changes.size(), kept);
        EXPECT_EQ(changes.begin()->first, smallest);
    }
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges
