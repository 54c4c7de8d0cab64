#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include "database/mappers/PendingNotification.h"
#include "database/mappers/RecordBatch.h"
#include "database/mappers/usergroups/tests/OperationsFixture.h"
#include "database/staff/StaffUser.h"
#include "database/transactions/TransactionWork.h"

// Staff user records batched in a work's record batch store: deletions and
// stores of one call written together and registered in one batch, with
// the listener dropping the assignments of the deleted users.

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Database::Common::DAL::OdbcOtl::CPendingNotification;
using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

class StaffUserBatchTest : public CMapperOperationsTest
{
protected:
    /// The stored user as its row reads inside the work.
    static CStaffUser Loaded(CTransactionWork& work, const std::string& uuid)
    {
        CStaffUser user;
        EXPECT_TRUE(user.Load(work, uuid));
        return user;
    }
};

TEST_F(StaffUserBatchTest, RemovedUsersAreDeletedAndChangedOnesStoredInOneSend)
{
    Relate(kAbe, kPc1);
    Relate(kBob, kPc2);
    {
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "Test", m_changes.get(), nullptr);
        CPendingNotification pending(work, kAdmin);
        CStaffUser abe = Loaded(work, kAbe);
        abe.removed = true;
        CStaffUser ann = Loaded(work, kAnn);
        ann.description = "moved on";
        CStaffUser fresh;
        fresh.name = "Zed";
        fresh.parentUuid = boost::uuids::string_generator()(kSales);
        fresh.parentId = 202;
        // A guard of -1 never conflicts; Ann's own guard is current.
        pending.Add(abe, -1);
        pending.Add(ann, ann.guard);
        pending.Add(fresh, -1);
        EXPECT_EQ(pending.BatchCount(), 1u);
        pending.Send();
        work.Commit();
    }
    EXPECT_EQ(UserRows(), "Amy;Ann;Bob;Zed");
    EXPECT_EQ(Committed("SELECT description FROM tbl_staff_user WHERE name = 'Ann'"), "moved on");
    // Deleted, modified and created; the deleted user's assignment went with it.
    EXPECT_EQ(Committed("SELECT c.operation FROM tbl_static_object_changes c JOIN tbl_static_object_ids i ON "
                        "i.object_uuid = c.object_uuid WHERE c.object_type = 110 AND c.operation IS NOT NULL "
                        "ORDER BY i.object_id"),
              "10;2;1");
    EXPECT_EQ(Relations(), "214 102");
}

TEST_F(StaffUserBatchTest, AStaleGuardFailsTheSendAndTheWorkKeepsEveryRow)
{
    {
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "Test", m_changes.get(), nullptr);
        CPendingNotification pending(work, kAdmin);
        CStaffUser abe = Loaded(work, kAbe);
        abe.removed = true;
        CStaffUser ann = Loaded(work, kAnn);
        pending.Add(abe, -1);
        pending.Add(ann, ann.guard - 1);
        EXPECT_ANY_THROW(pending.Send());
    }
    EXPECT_EQ(UserRows(), "Abe;Amy;Ann;Bob");
}

}  // namespace
}  // namespace Brix::Testing
