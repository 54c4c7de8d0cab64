// The report data retriever against a reports responder on the real bus,
// and without one: then, as for a report without rows, the device storage
// on MariaDB answers. The device information provider beside it.
#include "security/authentication/ReportDataRetriever.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "DataDefinition/Reports/reportdata_proto.pb.h"
#include "DataDefinition/Reports/reporttemplate_proto.pb.h"
#include "Services/Authentication/entity.pb.h"
#include "Services/Authentication/hardware.pb.h"
#include "database/security/DeviceStorage.h"
#include "kernel/module/FunctionCallMessageProcessor.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SynchronousFunctionCall.h"
#include "kernel/module/security/SystemUser.h"
#include "kernel/module/security/UserContext.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/ModuleStop.h"
#include "kernel/testing/TestModule.h"
#include "kernel/testing/TestResources.h"
#include "messages/catalogue/Reports.h"
#include "security/authentication/DeviceInfoProvider.h"
#include "security/authentication/MessageChannel.h"
#include "security/authentication/StaticGroupsStorage.h"
#include "security/authentication/testing/EnrollmentDatabase.h"

namespace Brix::Testing
{
namespace
{

using Brix::Authentication::Server::CMessageChannel;
using Brix::Authentication::Server::ReportDataRetriever;
using Brix::Common::DataDefinition::Reports::Report;
using Brix::Common::DataDefinition::Reports::ReportTemplate;
using Brix::Common::Message::Reports::CGenerateReportRequest;
using Brix::Common::Message::Reports::CGenerateReportResponse;
using Brix::Common::Module::CResponse;
using namespace Brix::Testing::Devices;

// Answers report requests with what the test hands it, and keeps each
// request's template with the user it arrived under.
class CReportResponder : public Brix::Common::Module::CCommonModule
{
public:
    using Handler = std::function<std::shared_ptr<CResponse>(const std::shared_ptr<CGenerateReportRequest>&)>;

    explicit CReportResponder(Handler handler) : m_handler(std::move(handler)) {}
    // Stops the module here, while the handler, mutex and request list still exist; the base class
    // destructor runs after they are gone.
    ~CReportResponder() override { Stop(true); }
    std::string GetName() const override { return "ReportResponder"; }

    struct Asked
    {
        ReportTemplate reportTemplate;
        std::string user;
    };
    // Returns a copy made under the lock, so a test can look at it while further requests are
    // being recorded.
    std::vector<Asked> Requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&) override
    {
        auto processor = std::make_shared<Brix::Common::Module::CFunctionCallMessageProcessor>();
        // The call handler captures this and the responder itself, so it must not run after the
        // responder is destroyed.
        processor->AddFunctionCall(
            CGenerateReportRequest::GetClassType(),
            std::make_shared<Brix::Common::Module::CSynchronousFunctionCall<
                CReportResponder, CGenerateReportRequest, CResponse>>(
                *this,
                [this](const std::shared_ptr<CGenerateReportRequest>& request)
                {
                    {
                        // The lock covers the recording only and is released before the handler
                        // runs. Recording comes first, so a request whose handler throws is kept
                        // as well.
                        std::lock_guard lock(m_mutex);
                        m_requests.push_back(
                            {std::as_const(*request).GetReportTemplate(),
                             Brix::Common::Security::CUserContext::GetCurrent()->GetUserUuid()});
                    }
                    return m_handler(request);
                }));
        SubscribeWithProcessor(processor->GetMessageTypes(), processor);
    }

private:
    Handler m_handler;
    std::mutex m_mutex;
    std::vector<Asked> m_requests;
};

// One report column with its header.
struct Column
{
    // Goes into the column header. The retriever finds its column by this id and not by position.
    std::int32_t id;
    std::vector<std::string> texts;
    std::vector<std::string> uuids;
};

// The row count is set apart from the column values, so a test can build a report that claims rows
// but has an empty column: Answer(1, {{275, {}, {}}}) has one row and no text.
std::shared_ptr<CResponse> Answer(std::int32_t rows, const std::vector<Column>& columns)
{
    auto response = std::make_shared<CGenerateReportResponse>();
    // The report is filled in place inside the response, so this has to stay a reference; a copy
    // would leave the response empty.
    auto& data = *response->GetReport().mutable_data();
    data.set_total_row_count(rows);
    for (const auto& column : columns)
    {
        auto& added = *data.add_columns();
        added.mutable_header()->set_column_id(column.id);
        for (const auto& text : column.texts)
            added.add_val_string(text);
        for (const auto& uuid : column.uuids)
            added.add_val_uuid()->set_uuid(uuid);
    }
    return response;
}

// The template as one line: query, console path, used symbols, then each
// filter's symbol, operator and values.
std::string Summary(const ReportTemplate& reportTemplate)
{
    // Repeated fields are written in their stored order, so comparing the line also pins the order
    // of symbols, filters and values. A filter for one uuid reads " where 657 op0 uuid " followed
    // by the uuid.
    const auto& data = reportTemplate.data();
    std::string text = std::to_string(data.query_usage_definition_id()) + " " + data.console_path();
    for (const auto& used : data.used_symbol())
        text += " use " + std::to_string(used.column_id()) + ":" + std::to_string(used.symbol_id());
    for (const auto& filter : data.filter())
    {
        text +=
            " where " + std::to_string(filter.symbol_id()) + " op" + std::to_string(filter.used_operator());
        for (const auto& value : filter.operand().val_string())
            text += " text " + value;
        for (const auto& value : filter.operand().val_uuid())
            text += " uuid " + value.uuid();
        for (const auto& value : filter.operand().val_res_id())
            text += " res " + std::to_string(value);
    }
    return text;
}

class ReportDataRetrieverTest : public EnrollmentDatabaseTest
{
protected:
    void SetUp() override
    {
        EnrollmentDatabaseTest::SetUp();
        asker = std::make_shared<CTestModule>("Asker");
        // Set before the asker is initialised. The ping type is listed beside the report type
        // because one test has the responder answer with a ping response, which has to reach the
        // retriever to be rejected there.
        asker->responseTypes = {CGenerateReportResponse::GetClassType(), kPingResponseType};
        asker->Initialize(resources.collection);
        asker->Start();
        // Requests leave through the asker and replies come back through its reply processor. The
        // lambda reads the asker member at each send, so the asker must outlive the use of the
        // channel.
        channel =
            std::make_shared<CMessageChannel>([this](const auto& message) { asker->SendMessage(message); },
                                              nullptr, asker->GetReplyProcessor());
        // No responder is started here. Until a test calls AnswerReports, nothing in this fixture
        // answers report requests and the retriever has to turn to the device storage.
        retriever = std::make_unique<ReportDataRetriever>(channel, Database().Devices());
    }
    void TearDown() override
    {
        // Goes in reverse order of use: first the retriever that asks, then the responder, then
        // the asker that carries the messages.
        retriever.reset();
        StopAndRelease(responder);
        StopAndRelease(asker);
    }

    // Starts a responder that answers every report request so.
    void AnswerReports(CReportResponder::Handler handler)
    {
        // The handler is complete before the module starts, since a request may arrive from then
        // on. A responder stays for the rest of the test, so the case without one must come first.
        responder = std::make_shared<CReportResponder>(std::move(handler));
        responder->Initialize(resources.collection);
        responder->Start();
    }
    void AnswerReports(std::int32_t rows, const std::vector<Column>& columns)
    {
        // Captures copies. The column list passed in is usually a temporary of the calling
        // statement, while the handler runs later, when a request comes in.
        AnswerReports([=](const auto&) { return Answer(rows, columns); });
    }

    // Enrols a device for the seeded computer, so that the device storage
    // finds it by name.
    void Enrol(const std::string& computer)
    {
        Brix::Common::Services::Authentication::DeviceEntity device;
        // The device gets the uuid of the computer itself, so a lookup by name yields the same
        // uuid the tests know the computer by.
        device.mutable_uuid()->set_uuid(computer);
        Brix::Common::Services::Authentication::Hardware hardware;
        Database().Devices()->AddDevice(device, hardware, Machine(computer), {}, DeviceCredential(computer));
    }

    // Declared first and so destroyed last, after the modules that were initialised with its
    // collection.
    TestResources resources;
    std::shared_ptr<CTestModule> asker;
    std::shared_ptr<CReportResponder> responder;
    std::shared_ptr<CMessageChannel> channel;
    std::unique_ptr<ReportDataRetriever> retriever;
};

TEST_F(ReportDataRetrieverTest, AsksForTheReportedFqdnOfTheDeviceAsTheSystemUser)
{
    // The column with id 7 comes first and the right column holds two texts. The expected answer
    // therefore shows that the column is chosen by id and that its first text is taken.
    AnswerReports(1, {{7, {"other"}, {}}, {275, {"pc-1.example.lan", "second"}, {}}});
    const auto caller = std::make_shared<Brix::Common::Security::CUserContext>();
    Brix::Common::Security::CUserContext::SetCurrent(caller);

    EXPECT_EQ(retriever->GetDeviceFQDNByUuid(kPc1), "pc-1.example.lan");

    // Compares the pointers: the caller gets back the very context he had set, although the
    // request went out under the system user.
    EXPECT_EQ(Brix::Common::Security::CUserContext::GetCurrent(), caller);
    const auto asked = responder->Requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].user, Brix::Common::Security::CSystemUser::Uuid);
    // The device goes in as a uuid filter and the FQDN column is the one symbol asked for; the
    // lookup by FQDN below turns these two roles round.
    EXPECT_EQ(Summary(asked[0].reportTemplate),
              "10026 ReportDataRetriever::GetDeviceFQDNByUuid use 275:275 where 657 op0 uuid " + kPc1 +
                  " where 274 op0 res 508906757892866566");
}

TEST_F(ReportDataRetrieverTest, AsksForTheDevicesOfAnFqdnInTheGroup)
{
    AnswerReports(2, {{657, {}, {kPc2, kPcLab}}});
    // The leftover entry shows that a successful lookup replaces the caller's set instead of
    // adding to it.
    std::set<std::string> found = {"left over"};
    EXPECT_TRUE(retriever->GetDeviceUuidByFQDN("PC-Lab.Example", kOffice, found));
    EXPECT_EQ(found, (std::set<std::string>{kPc2, kPcLab}));
    // The name is sent exactly as the caller wrote it, capitals included, and the group becomes a
    // uuid filter of its own.
    EXPECT_EQ(Summary(responder->Requests().at(0).reportTemplate),
              "10026 ReportDataRetriever::GetDeviceUuidByFQDN use 657:657 where 275 op0 text PC-Lab.Example "
              "where 701 op0 uuid " +
                  kOffice + " where 274 op0 res 508906757892866566");
}

TEST_F(ReportDataRetrieverTest, AReportWithoutRowsOrWithoutResponderLeavesTheAnswerToTheDeviceStorage)
{
    // Only this computer is enrolled. The storage can still name kPc2 by its uuid below, while the
    // lookup by the name "pc-2" finds nothing.
    Enrol(kPcLab);
    // The round without a responder has to come first, because the one started in the second round
    // stays on the bus.
    for (const bool withResponder : {false, true})
    {
        SCOPED_TRACE(withResponder ? "report without rows" : "no reports module");
        if (withResponder)
            AnswerReports(0, {});
        CLogCapture log;
        EXPECT_EQ(retriever->GetDeviceFQDNByUuid(kPc2), "pc-2");
        // A device that the storage does not know either gives an empty name and no exception.
        EXPECT_EQ(retriever->GetDeviceFQDNByUuid(UuidText(7)), "");
        std::set<std::string> found = {"left over"};
        // The storage compares names without regard to case, in the group and below.
        EXPECT_TRUE(retriever->GetDeviceUuidByFQDN("pc-lab", kOffice, found));
        EXPECT_EQ(found, std::set<std::string>{kPcLab});
        found = {"left over"};
        // Finding nothing is a normal result here: false is returned and the leftover entry is
        // removed.
        EXPECT_FALSE(retriever->GetDeviceUuidByFQDN("pc-2", kOffice, found));
        EXPECT_TRUE(found.empty());
        // Each round makes four lookups with a fresh log capture. Without a responder each lookup
        // logs the line once; a report without rows leads to the same storage answers but logs
        // nothing.
        EXPECT_EQ(log.Count("no module generates reports; the device storage answers"),
                  withResponder ? 0 : 4);
    }
}

TEST_F(ReportDataRetrieverTest, RowsWithoutTheColumnOrWithoutTextFailOrAnswerEmpty)
{
    // Both reports have rows: one with the FQDN column but no text in it,
    // one with only the device column.
    const std::vector<Column> emptyFqdn = {{275, {}, {}}, {8, {"x"}, {kPc1}}};
    const std::vector<Column> onlyDevices = {{657, {}, {kPc1}}};
    // Atomic because the handler that counts need not run on the test's own thread.
    std::atomic<int> asked{0};
    // The count goes up before it is compared, so requests one and two get the report with the
    // empty FQDN column and request three gets the one with devices only.
    AnswerReports([&](const auto&) { return Answer(1, ++asked <= 2 ? emptyFqdn : onlyDevices); });
    // The report has a row, so it counts as the answer and the storage is not asked, although it
    // could name this computer.
    EXPECT_EQ(retriever->GetDeviceFQDNByUuid(kPc1), "");
    std::set<std::string> found = {"left over"};
    // The second request again gets the report with columns 275 and 8. The lookup by name needs
    // 657, and a missing column is an error, unlike a column without values.
    EXPECT_THAT(
        [&] { retriever->GetDeviceUuidByFQDN("pc-1", kOffice, found); },
        testing::ThrowsMessage<std::runtime_error>("ReportDataRetriever::GetDeviceUuidByFQDN: Missing "
                                                   "column in response received for GenerateReportRequest."));
    // The third request gets column 657 alone, so now the lookup by uuid misses its 275.
    EXPECT_THAT(
        [&] { retriever->GetDeviceFQDNByUuid(kPc1); },
        testing::ThrowsMessage<std::runtime_error>("ReportDataRetriever::GetDeviceFQDNByUuid: Missing "
                                                   "column in response received for GenerateReportRequest."));
}

TEST_F(ReportDataRetrieverTest, AWrongAnswerOrAFailureReachesTheCallerWithHisContextBack)
{
    // Captured by reference and changed only between calls, so one responder can first give the
    // wrong type and later throw.
    int round = 0;
    AnswerReports(
        [&](const auto&) -> std::shared_ptr<CResponse>
        {
            // A ping response is a valid CResponse, so it passes through the responder; the
            // retriever itself has to notice that it is no report.
            if (round == 0)
                return std::make_shared<CPingResponse>(1, "not a report");
            throw std::runtime_error("the reports module failed");
        });
    const auto caller = std::make_shared<Brix::Common::Security::CUserContext>();
    Brix::Common::Security::CUserContext::SetCurrent(caller);
    std::set<std::string> found = {"left over"};

    EXPECT_THAT(
        [&] { retriever->GetDeviceUuidByFQDN("pc-1", kOffice, found); },
        testing::ThrowsMessage<std::runtime_error>("ReportDataRetriever::GetDeviceUuidByFQDN: Invalid "
                                                   "response received for GenerateReportRequest."));
    // On an exception the caller's set is left as it was, in contrast to a lookup that finds
    // nothing, which empties it.
    EXPECT_EQ(found, std::set<std::string>{"left over"});
    EXPECT_EQ(Brix::Common::Security::CUserContext::GetCurrent(), caller);

    round = 1;
    // The responder's runtime_error reaches the caller as an inter-module exception. A reports
    // module that fails is thus told apart from one that is absent: the storage does not step in.
    EXPECT_THROW(retriever->GetDeviceFQDNByUuid(kPc1), Brix::Common::Module::CInterModuleExceptionDefault);
    EXPECT_THROW(retriever->GetDeviceUuidByFQDN("pc-1", kOffice, found),
                 Brix::Common::Module::CInterModuleExceptionDefault);
    EXPECT_EQ(found, std::set<std::string>{"left over"});
    // The context has to come back on the exception path too; otherwise the caller would go on as
    // the system user.
    EXPECT_EQ(Brix::Common::Security::CUserContext::GetCurrent(), caller);
}

using DeviceInfoProviderTest = EnrollmentDatabaseTest;

TEST_F(DeviceInfoProviderTest, NamesEveryAskedDeviceAndTellsWhetherAllWereKnown)
{
    const auto groups = Database().StaticGroups();
    // The provider takes its names from a static groups storage, built here over the same test
    // database.
    Brix::Authentication::Server::CDeviceInfoProvider provider(
        std::make_shared<Brix::Authentication::Server::CStaticGroupsStorage>(
            groups, Database().KeyValues(), Database().StaticGroupTokens(), 10, 3600));
    std::string name;
    EXPECT_TRUE(provider.GetDeviceName(kPc3, name));
    EXPECT_EQ(name, "pc-3");

    // One entry is for a device not asked about, the other a stale name for an unknown device. The
    // first must survive and the second must become empty.
    std::map<std::string, std::string> names = {{"other", "kept"}, {UuidText(7), "stale"}};
    // One unknown uuid makes the result false, yet the known devices around it still get their
    // names.
    EXPECT_FALSE(provider.GetDeviceNames({kPc1, UuidText(7), kPcLab}, names));
    EXPECT_EQ(names, (std::map<std::string, std::string>{
                         {"other", "kept"}, {UuidText(7), ""}, {kPc1, "pc-1"}, {kPcLab, "PC-Lab"}}));
    // A uuid asked for twice does not upset the result, and an empty question counts as all known.
    EXPECT_TRUE(provider.GetDeviceNames({kPc2, kPc2}, names));
    EXPECT_TRUE(provider.GetDeviceNames({}, names));
}

}  // namespace
}  // namespace Brix::Testing
