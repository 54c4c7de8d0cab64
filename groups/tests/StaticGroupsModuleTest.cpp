// The static groups module in the groups test kernel on the test database:
// the connecting-computers cache filled from a report responder and fed by
// persisted connection records, and the rows of its binding table that are
// not built yet finding no subscriber.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "database/logs/LogTypeColumns.h"
#include "groups/testing/GroupsKernel.h"
#include "kernel/Bus.h"
#include "kernel/module/FunctionCallMessageProcessor.h"
#include "kernel/module/SynchronousFunctionCall.h"
#include "kernel/testing/ModuleStop.h"
#include "kernel/testing/TestMessages.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/Reports.h"
#include "messages/catalogue/StaticGroups.h"
#include "messages/logs/EventLogPersisted.h"

namespace Brix::Testing
{
namespace
{

namespace Msg = Brix::Common::Message;
using testing::ElementsAre;

struct CBindingRow
{
    int type;
    const char* message;
    const char* handler;
    const char* binder;
    bool enabled;
};

// The rows of data/static-groups-bindings.tsv, generated at build time.
constexpr CBindingRow kRows[] = {
#include "CServerStaticGroupsModuleBindingRows.inc"
};

constexpr const char* kNeverConnected = "00000000-0000-0000-0a0b-000000000103";

/// Answers report requests with computers and their last connection, as the
/// reports module does for the computers report.
class CReportResponder : public Brix::Common::Module::CCommonModule
{
public:
    std::string GetName() const override { return "CReportResponder"; }

    std::shared_ptr<Msg::Reports::CGenerateReportResponse> Answer(
        const std::shared_ptr<Msg::Reports::CGenerateReportRequest>& request)
    {
        ++asked;
        const auto& data = std::as_const(*request).GetReportTemplate().data();
        queryUsage = data.query_usage_definition_id();
        auto response = std::make_shared<Msg::Reports::CGenerateReportResponse>();
        auto& columns = *response->GetReport().mutable_data();
        auto& uuids = *columns.add_columns();
        uuids.mutable_header()->set_column_id(1);
        auto& times = *columns.add_columns();
        times.mutable_header()->set_column_id(2);
        for (const auto& [uuid, year] : rows)
        {
            uuids.add_val_uuid()->set_uuid(uuid);
            auto& time = *times.add_val_time_date();
            time.set_year(year);
            time.set_month(year == 0 ? 0 : 6);
            time.set_day(year == 0 ? 0 : 1);
        }
        return response;
    }

    std::vector<std::pair<std::string, int>> rows;
    std::atomic<int> asked{0};
    std::atomic<int> queryUsage{0};

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&) override
    {
        auto processor = std::make_shared<Brix::Common::Module::CFunctionCallMessageProcessor>();
        processor->AddFunctionCall(
            Msg::Reports::CGenerateReportRequest::GetClassType(),
            std::make_shared<Brix::Common::Module::CSynchronousFunctionCall<
                CReportResponder, Msg::Reports::CGenerateReportRequest,
                Msg::Reports::CGenerateReportResponse>>(*this, &CReportResponder::Answer));
        SubscribeWithProcessor({Msg::Reports::CGenerateReportRequest::GetClassType()}, processor);
    }
};

class StaticGroupsModuleTest : public testing::Test
{
protected:
    void SetUp() override { m_kernel.Start(); }
    void TearDown() override { StopAndRelease(m_responder); }

    void StartResponder(std::vector<std::pair<std::string, int>> rows)
    {
        m_responder = std::make_shared<CReportResponder>();
        m_responder->rows = std::move(rows);
        m_responder->Initialize(m_kernel.kernel.collection);
        m_responder->Start();
    }

    std::vector<std::string> Connecting(std::initializer_list<const char*> computers,
                                        bool stopAtFirst = false)
    {
        auto request = std::make_shared<Msg::StaticGroups::CGetConnectingComputersRequest>();
        for (const char* computer : computers)
        {
            request->GetComputerUuids().emplace_back().set_uuid(computer);
        }
        request->SetStopAtFirstMatch(stopAtFirst);
        const auto response = m_kernel.Ask<Msg::StaticGroups::CGetConnectingComputersResponse>(request);
        std::vector<std::string> found;
        for (const auto& uuid : response->GetComputerUuids())
        {
            found.push_back(uuid.uuid());
        }
        return found;
    }

    void PostConnection(const std::string& computer)
    {
        namespace Columns = Brix::Common::Logs::LogTypeColumns::COMPUTER_CONNECTED_EVENT;
        auto symbols = std::make_shared<Brix::Common::Logs::CSymbolContainer>();
        symbols->AddUuid(Columns::Uuid, computer);
        auto message = std::make_shared<Msg::Logs::CEventLogPersisted>(Columns::LogType, symbols);
        ASSERT_EQ(static_cast<int>(message->GetType()), Columns::MessageType);
        m_kernel.Post(message);
    }

    CGroupsKernel m_kernel;
    std::shared_ptr<CReportResponder> m_responder;
};

TEST_F(StaticGroupsModuleTest, TheCacheIsFilledOnceFromTheReportWithTheComputersThatConnected)
{
    // Without a reports module the request fails and the cache stays
    // unfilled for the next one.
    EXPECT_ANY_THROW(Connecting({CGroupsKernel::kComputer1}));

    StartResponder(
        {{CGroupsKernel::kComputer1, 2026}, {kNeverConnected, 0}, {CGroupsKernel::kComputer2, 2025}});
    EXPECT_THAT(Connecting({kNeverConnected, CGroupsKernel::kComputer2, CGroupsKernel::kComputer1}),
                ElementsAre(CGroupsKernel::kComputer2, CGroupsKernel::kComputer1));
    EXPECT_THAT(Connecting({kNeverConnected, CGroupsKernel::kComputer2, CGroupsKernel::kComputer1}, true),
                ElementsAre(CGroupsKernel::kComputer2));
    EXPECT_TRUE(Connecting({kNeverConnected}).empty());
    EXPECT_EQ(m_responder->asked, 1);
    EXPECT_EQ(m_responder->queryUsage, 22);
}

TEST_F(StaticGroupsModuleTest, APersistedConnectionAddsItsComputerBeforeAndAfterTheFilling)
{
    PostConnection(kNeverConnected);
    StartResponder({{CGroupsKernel::kComputer1, 2026}});
    // The notification and the request are handled in arrival order on the
    // request processor.
    EXPECT_THAT(Connecting({CGroupsKernel::kComputer1, kNeverConnected, CGroupsKernel::kComputer2}),
                ElementsAre(CGroupsKernel::kComputer1, kNeverConnected));
    PostConnection(CGroupsKernel::kComputer2);
    EXPECT_THAT(Connecting({CGroupsKernel::kComputer2}), ElementsAre(CGroupsKernel::kComputer2));
}

TEST_F(StaticGroupsModuleTest, OnlyTheRowsOfBuiltHandlersAreSubscribed)
{
    int enabled = 0;
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.handler);
        enabled += row.enabled ? 1 : 0;
        // A message of a row that is not built finds no subscriber.
        const auto probe =
            std::make_shared<CTestMessage>(static_cast<Brix::Common::Kernel::MessageType>(row.type));
        EXPECT_EQ(m_kernel.kernel.bus->IsSubscribed(probe), row.enabled);
    }
    EXPECT_EQ(std::size(kRows), 23u);
    EXPECT_EQ(enabled, 2);
}

}  // namespace
}  // namespace Brix::Testing
