#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "database/hierarchy/HierarchyMap.h"
#include "database/hierarchy/UniqueModifier.h"
#include "database/staff/UniqueModifier.h"
#include "database/staff/tests/StaffTree.h"

namespace Brix::Testing
{
namespace
{

using namespace std::chrono_literals;
using Brix::Database::Common::DAL::OdbcOtl::Server::CGroup;
using Brix::Database::Common::DAL::OdbcOtl::Server::CHierarchyMap;

const std::string kStaffRoot = "00000000-0000-0000-7021-000000000000";
const std::string kGroupRoot = "00000000-0000-0000-7001-000000000001";

/// Both hierarchies in memory, and what the participants saw: every holder
/// of the group hierarchy's modifier must find it free of others.
class StaffLockOrderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InstallTree(m_staff, {StaffGroup(kStaffRoot, "", 1, "Staff")}, {});
        auto root = std::make_shared<CGroup>(CGroup::kStaticGroup);
        root->uuid = Uuid(kGroupRoot);
        root->id = 1;
        m_published->hierarchyLoader = [root](auto& groups, auto&) { groups = {root}; };
        m_published->usersLoader = [](auto&) {};
        // A deadlock shows as a hang below, not as the modifier giving up.
        m_published->lockWaits.modifier = 10min;
    }

    /// The group hierarchy's modifier, held for a moment.
    void TakeGroupModifier(const char* operation)
    {
        CHierarchyMap::CUniqueModifier modifier(*m_published, operation);
        if (m_inGroupModifier.fetch_add(1) != 0)
            m_overlaps.fetch_add(1);
        std::this_thread::yield();
        m_inGroupModifier.fetch_sub(1);
    }
    /// The staff modifier, then the group hierarchy's, released in reverse.
    void TakeBothInOrder()
    {
        StaffHierarchy::CUniqueModifier staff(m_staff);
        std::this_thread::yield();
        TakeGroupModifier("Add users to computer");
    }

    StaffHierarchy m_staff{kStaffRoot, nullptr};
    std::shared_ptr<CHierarchyMap> m_workingCopy = std::make_shared<CHierarchyMap>(nullptr, nullptr);
    std::shared_ptr<CHierarchyMap> m_published = std::make_shared<CHierarchyMap>(m_workingCopy, nullptr);
    std::atomic<int> m_inGroupModifier{0};
    std::atomic<int> m_overlaps{0};
};

TEST_F(StaffLockOrderTest, ModifiersTakenInTheLockOrderNeverDeadlock)
{
    const std::vector<std::function<void()>> participants{
        [this] { TakeBothInOrder(); },
        [this] { TakeBothInOrder(); },
        [this] { TakeGroupModifier("Move computer"); },
    };
    constexpr int kRounds = 2000;
    auto run = std::async(std::launch::async,
                          [&]
                          {
                              for (int round = 0; round < kRounds; ++round)
                              {
                                  // Each of the three start orders in turn.
                                  std::vector<std::thread> threads;
                                  for (std::size_t i = 0; i < participants.size(); ++i)
                                      threads.emplace_back(participants[(i + round) % participants.size()]);
                                  for (auto& thread : threads)
                                      thread.join();
                              }
                          });
    if (run.wait_for(5min) != std::future_status::ready)
    {
        std::fprintf(stderr, "the staff and group hierarchy modifiers deadlocked\n");
        std::abort();
    }
    run.get();
    EXPECT_EQ(m_overlaps, 0);
    // Both locks are free again.
    ASSERT_TRUE(m_staff.hierarchyMutex.try_lock());
    m_staff.hierarchyMutex.unlock();
    ASSERT_TRUE(m_workingCopy->hierarchyMutex.try_lock());
    m_workingCopy->hierarchyMutex.unlock();
}

}  // namespace
}  // namespace Brix::Testing
