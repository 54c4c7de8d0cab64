// The static groups module in the groups test kernel on the test database:
// the connecting-computers cache filled from a report responder and fed by
// persisted connection records, the certificate-chain check over the bus,
// and the rows of its binding table that are not built yet finding no
// subscriber.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "database/logs/LogTypeColumns.h"
#include "groups/static/ServerStaticGroupsModule.h"
#include "groups/testing/BusResponder.h"
#include "groups/testing/GroupsKernel.h"
#include "groups/tests/ComputersReport.h"
#include "kernel/Bus.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/ModuleStop.h"
#include "kernel/testing/TestMessages.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/Reports.h"
#include "messages/catalogue/Security.h"
#include "messages/catalogue/StaticGroups.h"
#include "messages/logs/EventLogPersisted.h"

namespace Brix::Testing
{
namespace
{

namespace Msg = Brix::Common::Message;
using testing::ElementsAre;

// One generated table row. The rows are brace-initialized from the included file, so the field
// order here has to match the order of the values written there; the row test reads type, handler
// and enabled.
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
#include "StaticGroupsBindingRows.inc"
};

// The first test reports this computer with 0 where the others have a year and expects it to be
// left out; the second makes it known through a posted record instead.
constexpr const char* kNeverConnected = "00000000-0000-0000-0a0b-000000000103";

using CReportResponder =
    CBusResponder<Msg::Reports::CGenerateReportRequest, Msg::Reports::CGenerateReportResponse>;
using CVerdictResponder = CBusResponder<Msg::Security::CVerifyHttpsCertificateRequest,
                                        Msg::Security::CVerifyHttpsCertificateResponse>;

// The kernel runs before each test body, but responders are started by the tests themselves, so a
// test can first check what happens while nobody answers.
class StaticGroupsModuleTest : public testing::Test
{
protected:
    void SetUp() override { m_kernel.Start(); }
    // Responders are stopped while the kernel and m_queryUsage still exist, because the report
    // handler writes to that member through the captured this. A pointer is still empty here when
    // its test started no such responder.
    void TearDown() override
    {
        StopAndRelease(m_responder);
        StopAndRelease(m_verdicts);
    }

    // Answers every report request with the same table, built from a copy of the rows held by the
    // handler. Needs the started kernel, whose collection the responder is attached to.
    void StartResponder(std::vector<std::pair<std::string, int>> rows)
    {
        m_responder = std::make_shared<CReportResponder>(
            [this, rows](const Msg::Reports::CGenerateReportRequest& request)
            {
                // Kept for the test to compare after the answer; atomic because the handler need
                // not run on the test's thread.
                m_queryUsage = request.GetReportTemplate().data().query_usage_definition_id();
                return ComputersReport(rows);
            });
        m_responder->Initialize(m_kernel.kernel.collection);
        m_responder->Start();
    }

    // Returns the uuids in the order of the response, so the ElementsAre checks cover order as
    // well as content. An exception from Ask passes through to the test.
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

    // Posts without waiting for any effect; a test sees the result only through a later Connecting
    // call.
    void PostConnection(const std::string& computer)
    {
        namespace Columns = Brix::Common::Logs::LogTypeColumns::COMPUTER_CONNECTED_EVENT;
        auto symbols = std::make_shared<Brix::Common::Logs::CSymbolContainer>();
        symbols->AddUuid(Columns::Uuid, computer);
        auto message = std::make_shared<Msg::Logs::CEventLogPersisted>(Columns::LogType, symbols);
        // ASSERT_EQ needs a void function and leaves only this helper when it fails: the message
        // is then not posted, but the calling test goes on.
        ASSERT_EQ(static_cast<int>(message->GetType()), Columns::MessageType);
        m_kernel.Post(message);
    }

    // Declared first and therefore destroyed last, after the responders attached to it.
    CGroupsKernel m_kernel;
    std::shared_ptr<CReportResponder> m_responder;
    std::shared_ptr<CVerdictResponder> m_verdicts;
    std::atomic<int> m_queryUsage{0};
};

TEST_F(StaticGroupsModuleTest, TheCacheIsFilledOnceFromTheReportWithTheComputersThatConnected)
{
    // Without a reports module the request fails and the cache stays
    // unfilled for the next one.
    CLogCapture log;
    EXPECT_ANY_THROW(Connecting({CGroupsKernel::kComputer1}));
    EXPECT_TRUE(
        log.Contains("Exception in module:CServerStaticGroupsModule exception:No module is subscribed"));

    StartResponder(
        {{CGroupsKernel::kComputer1, 2026}, {kNeverConnected, 0}, {CGroupsKernel::kComputer2, 2025}});
    // The answer follows the order of the request, not of the report: the report lists computer 1
    // first, yet computer 2 comes first here.
    EXPECT_THAT(Connecting({kNeverConnected, CGroupsKernel::kComputer2, CGroupsKernel::kComputer1}),
                ElementsAre(CGroupsKernel::kComputer2, CGroupsKernel::kComputer1));
    // The first uuid asked has no match and does not end the search; computer 2 is the first
    // match, so computer 1 is no longer returned.
    EXPECT_THAT(Connecting({kNeverConnected, CGroupsKernel::kComputer2, CGroupsKernel::kComputer1}, true),
                ElementsAre(CGroupsKernel::kComputer2));
    EXPECT_TRUE(Connecting({kNeverConnected}).empty());
    // Three successful calls led to one report request, so the later two were served from the
    // cache. The failed call came before the responder existed and is not counted.
    EXPECT_EQ(m_responder->Asked(), 1);
    EXPECT_EQ(m_queryUsage, 22);
}

TEST_F(StaticGroupsModuleTest, APersistedConnectionAddsItsComputerBeforeAndAfterTheFilling)
{
    // Sent while the cache is still unfilled. The report below does not list this computer, so
    // finding it later shows that the filling keeps what was recorded earlier.
    PostConnection(kNeverConnected);
    StartResponder({{CGroupsKernel::kComputer1, 2026}});
    // The notification and the request are handled in arrival order on the
    // request processor.
    EXPECT_THAT(Connecting({CGroupsKernel::kComputer1, kNeverConnected, CGroupsKernel::kComputer2}),
                ElementsAre(CGroupsKernel::kComputer1, kNeverConnected));
    // The previous answer left computer 2 out although it was asked for; with the cache already
    // filled, only this record can add it.
    PostConnection(CGroupsKernel::kComputer2);
    EXPECT_THAT(Connecting({CGroupsKernel::kComputer2}), ElementsAre(CGroupsKernel::kComputer2));
}

TEST_F(StaticGroupsModuleTest, TheChainCheckAsksTheSecurityModuleForItsVerdictOnTheHostsChain)
{
    // The same function object is called before and after the responder starts, so it has to find
    // the subscriber on each call, not when it is created.
    const auto verify = m_kernel.staticGroups->GetChainVerifyier();
    // Nobody answers the request: the bus's refusal reaches the caller.
    EXPECT_ANY_THROW(verify("vc.example", {1, 2, 3}));

    m_verdicts = std::make_shared<CVerdictResponder>(
        [](const Msg::Security::CVerifyHttpsCertificateRequest& request)
        {
            auto response = std::make_shared<Msg::Security::CVerifyHttpsCertificateResponse>();
            const bool trusted = request.GetTargetHostName() == "vc.example" &&
                                 request.GetCertificateChain() == std::vector<std::uint8_t>{1, 2, 3};
            response->SetIsValid(trusted);
            response->SetFailureReason(trusted ? "" : "Untrusted chain for " + request.GetTargetHostName());
            return response;
        });
    m_verdicts->Initialize(m_kernel.kernel.collection);
    m_verdicts->Start();
    const auto trusted = verify("vc.example", {1, 2, 3});
    EXPECT_TRUE(trusted.trusted);
    EXPECT_EQ(trusted.text, "");
    // The chain is the accepted one and only the host differs, so the refusal shows that the host
    // name reaches the request and the reason text comes back.
    const auto refused = verify("other.example", {1, 2, 3});
    EXPECT_FALSE(refused.trusted);
    EXPECT_EQ(refused.text, "Untrusted chain for other.example");
    EXPECT_EQ(m_verdicts->Asked(), 2);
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
        // The probe carries just the type number, and the bus is only asked about it: no handler
        // runs.
        EXPECT_EQ(m_kernel.kernel.bus->IsSubscribed(probe), row.enabled);
    }
    // Fixed totals catch a shortened or changed table, which the loop alone would accept. With 21
    // of 23 rows enabled, two must find no subscriber.
    EXPECT_EQ(std::size(kRows), 23u);
    EXPECT_EQ(enabled, 21);
}

}  // namespace
}  // namespace Brix::Testing
