// The server task that deletes computers which stopped connecting, started
// by its task message on the bus in the groups test kernel on the test
// database, over a connection report that a responder makes up: which
// computers go, and the trace records of the run.
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "database/groups/StaticGroupsManagementMapper.h"
#include "database/logs/LogTypeColumns.h"
#include "groups/static/ServerStaticGroupsModule.h"
#include "groups/testing/BusResponder.h"
#include "groups/testing/GroupsKernel.h"
#include "kernel/module/EmptyAuditLog.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/ModuleStop.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/Reports.h"
#include "messages/catalogue/StaticGroups.h"
#include "messages/logs/EventLogReceived.h"

namespace Brix::Testing
{
namespace
{

namespace Msg = Brix::Common::Message;
namespace TraceColumns = Brix::Common::Logs::LogTypeColumns::TASK_SERVER_STATUS;
using Brix::Common::Database::IStaticGroupsManagementMapper;

using CReportResponder =
    CBusResponder<Msg::Reports::CGenerateReportRequest, Msg::Reports::CGenerateReportResponse>;

// The same three ids go into the store in SetUp and into the report in StartReports, so what the
// task decides from the report can be checked row by row in the store.
constexpr const char* kOld = "00000000-0000-0000-0a0b-000000000501";
constexpr const char* kRecent = "00000000-0000-0000-0a0b-000000000502";
constexpr const char* kNever = "00000000-0000-0000-0a0b-000000000503";

class DeleteNotConnectingComputersTest : public testing::Test
{
protected:
    // Puts the three computers in the store before a test starts anything. The responder is
    // deliberately left to StartReports, since one test needs a kernel in which no report is
    // answered.
    void SetUp() override
    {
        m_kernel.Start();
        m_store = m_kernel.StaticGroupsStore();
        ASSERT_TRUE(m_store);
        for (const char* computer : {kOld, kRecent, kNever})
        {
            IStaticGroupsManagementMapper::FoundComputer found;
            found.computerUuid.set_uuid(computer);
            found.parentGroupUuid.set_uuid(CGroupsKernel::kSubGroup);
            found.name = std::string("pc-") + computer;
            Brix::Common::Module::CEmptyAuditLog audit;
            // The first callback hands each address back unchanged; the second returns false and
            // leaves its vector as it was.
            m_store->CreateFoundComputer(
                &audit, {found}, [](const std::string& address) { return address; },
                [](const std::set<std::string>&, std::vector<std::string>&) { return false; });
        }
    }
    void TearDown() override { StopAndRelease(m_reports); }

    // kOld connected 11 days ago, kRecent 9 days ago, kNever never.
    void StartReports()
    {
        // Read once and captured by value, because the responder runs after this method has
        // returned. The ages thus count from this moment, not from the moment the request comes
        // in.
        const auto now = boost::posix_time::second_clock::universal_time();
        m_reports = std::make_shared<CReportResponder>(
            [now](const Msg::Reports::CGenerateReportRequest&)
            {
                auto response = std::make_shared<Msg::Reports::CGenerateReportResponse>();
                auto& data = *response->GetReport().mutable_data();
                auto& uuids = *data.add_columns();
                uuids.mutable_header()->set_column_id(1);
                auto& times = *data.add_columns();
                times.mutable_header()->set_column_id(2);
                // Adds one value to each of the two columns, so that values at the same position
                // belong to the same computer. An empty daysAgo stands for a computer that never
                // connected.
                const auto add = [&](const char* computer, boost::optional<int> daysAgo)
                {
                    uuids.add_val_uuid()->set_uuid(computer);
                    auto& time = *times.add_val_time_date();
                    if (!daysAgo)
                    {
                        // Never is written as a date of zeros. Boost has no such date, so the
                        // fields are set one by one and the subtraction below is skipped.
                        time.set_year(0);
                        time.set_month(0);
                        time.set_day(0);
                        return;
                    }
                    // Subtracting days keeps the time of day: with now at 12 March 08:30:00, 11
                    // days ago gives 1 March 08:30:00.
                    const auto at = now - boost::gregorian::days(*daysAgo);
                    time.set_year(at.date().year());
                    time.set_month(at.date().month());
                    time.set_day(at.date().day());
                    time.set_hour(static_cast<int>(at.time_of_day().hours()));
                    time.set_minute(static_cast<int>(at.time_of_day().minutes()));
                    time.set_second(static_cast<int>(at.time_of_day().seconds()));
                };
                add(kOld, 11);
                add(kRecent, 9);
                add(kNever, boost::none);
                return response;
            });
        m_reports->Initialize(m_kernel.kernel.collection);
        m_reports->Start();
    }

    // Only posts the task and returns. The run goes on by itself, so a test calls Statuses before
    // it looks at the store.
    void Run(unsigned days, bool removeUnmanaged)
    {
        auto task = std::make_shared<Msg::StaticGroups::CDeleteNotConnectingComputers>();
        task->GetTaskUuid().set_uuid("00000000-0000-0000-0a0d-000000000001");
        task->GetTriggerUuid().set_uuid("00000000-0000-0000-0a0d-000000000002");
        task->GetExecutionUuid().set_uuid("00000000-0000-0000-0a0d-000000000003");
        auto& configuration = task->GetConfiguration();
        // The group in which SetUp put all three computers.
        configuration.mutable_groupuuid()->set_uuid(CGroupsKernel::kSubGroup);
        configuration.set_notconnecteddays(days);
        configuration.set_removeunmanaged(removeUnmanaged);
        m_kernel.Post(task);
    }

    // The statuses of the run's trace records, once it has ended.
    std::vector<std::int64_t> Statuses()
    {
        // Collects the statuses afresh from everything received so far, in order of arrival,
        // because more records may come between two calls. Event logs of other types are passed
        // over.
        const auto statuses = [&]
        {
            std::vector<std::int64_t> found;
            for (const auto& message :
                 m_kernel.kernel.asker->Received(Msg::Logs::CEventLogReceived::GetClassType()))
            {
                // The cast is to a reference, so a message of another class under this type would
                // throw instead of being skipped.
                const auto& record = dynamic_cast<const Msg::Logs::CEventLogReceived&>(*message);
                if (record.GetSymbolType() == TraceColumns::LogType)
                {
                    found.push_back(record.GetSymbolContainer()->GetInt64(TraceColumns::Status));
                }
            }
            return found;
        };
        // Status 20 comes first in every run here and is followed by 30 or 40, so the wait ends
        // when the last status is no longer 20. If that never happens, the captured log is printed
        // and the statuses found so far are returned for the caller to compare.
        EXPECT_TRUE(WaitUntil([&] { return !statuses().empty() && statuses().back() != 20; }))
            << testing::PrintToString(m_log.Lines());
        return statuses();
    }

    // Declared before the kernel, so it is built first and destroyed last and is there for the
    // kernel's whole life.
    CLogCapture m_log;
    CGroupsKernel m_kernel;
    std::shared_ptr<IStaticGroupsManagementMapper> m_store;
    std::shared_ptr<CReportResponder> m_reports;
};

TEST_F(DeleteNotConnectingComputersTest, DeletesTheComputersPastTheLimitAndTheNeverConnected)
{
    StartReports();
    // With a limit of 10 days, kOld at 11 is past it and kRecent at 9 is not. kNever has no age to
    // compare and goes because of the flag.
    Run(10, true);
    EXPECT_EQ(Statuses(), (std::vector<std::int64_t>{20, 30}));
    EXPECT_FALSE(m_store->ComputerExists(kOld));
    EXPECT_TRUE(m_store->ComputerExists(kRecent));
    EXPECT_FALSE(m_store->ComputerExists(kNever));
}

TEST_F(DeleteNotConnectingComputersTest, KeepsTheNeverConnectedWhenAskedTo)
{
    StartReports();
    // A limit of 0 puts both 11 and 9 days past it, so the flag alone is what keeps kNever.
    Run(0, false);
    EXPECT_EQ(Statuses(), (std::vector<std::int64_t>{20, 30}));
    EXPECT_FALSE(m_store->ComputerExists(kOld));
    EXPECT_FALSE(m_store->ComputerExists(kRecent));
    EXPECT_TRUE(m_store->ComputerExists(kNever));
}

// Without a reports module the run fails and removes nothing.
TEST_F(DeleteNotConnectingComputersTest, WithoutReportsTheRunFailsAndRemovesNothing)
{
    // The same limit with the flag set would take all three computers if a report came, so their
    // survival shows that the failed run deleted nothing.
    Run(0, true);
    EXPECT_EQ(Statuses(), (std::vector<std::int64_t>{20, 40}));
    for (const char* computer : {kOld, kRecent, kNever})
    {
        EXPECT_TRUE(m_store->ComputerExists(computer));
    }
}

}  // namespace
}  // namespace Brix::Testing
