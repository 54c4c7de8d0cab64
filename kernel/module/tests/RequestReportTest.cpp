/*
 * Sends report requests from a requesting module to a responder module that shares its resource
 * collection, and checks both what the responder receives and what the caller gets back. The
 * fixture initializes and starts the two modules, after which a test calls RequestReport and looks
 * at its return value or exception. The handler given to the responder chooses the case: a proper
 * response, a response of another type or a thrown exception. The last test needs no modules and
 * calls the response check directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "kernel/Bus.h"
#include "kernel/ResourceCollection.h"
#include "kernel/module/RequestReport.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/SynchronousFunctionCall.h"
#include "kernel/testing/Countdown.h"
#include "kernel/testing/Event.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/TestConfiguration.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "kernel/testing/TestModule.h"
#include "kernel/testing/TestResources.h"
#include "messages/catalogue/Reports.h"

namespace Brix::Testing
{
using namespace Brix::Common::Module;
namespace DataDefinition = Brix::Common::DataDefinition;
namespace Kernel = Brix::Common::Kernel;
namespace Message = Brix::Common::Message;
namespace Security = Brix::Common::Security;

namespace
{

using Message::Reports::CGenerateReportRequest;
using Message::Reports::CGenerateReportResponse;
using ::testing::ThrowsMessage;

// The same number appears as "Expected 200" in the wrong-type test below, so the two must change
// together.
constexpr auto kReportResponseType = static_cast<Kernel::MessageType>(200);

// Stands in for the reports module: answers every report request with what
// the test's handler returns, and keeps the request it saw last.
template <class Response>
class CReportResponder : public CCommonModule
{
public:
    using Handler = std::function<std::shared_ptr<Response>(const std::shared_ptr<CGenerateReportRequest>&)>;

    explicit CReportResponder(Handler handler) : m_handler(std::move(handler)) {}
    // Stops the module here because the registered call uses the handler, the mutex and the stored
    // request. These members are destroyed before the base class destructor runs, so stopping
    // there would come too late.
    ~CReportResponder() override { Stop(true); }

    std::string GetName() const override { return "CReportsModule"; }

    // Null until a request has arrived. The caller shares the request object with the responder,
    // as the pointer is copied and the request is not.
    std::shared_ptr<CGenerateReportRequest> LastRequest()
    {
        std::lock_guard lock(m_mutex);
        return m_lastRequest;
    }

protected:
    void OnInitialize(const Kernel::CResourceCollectionPtr&) override
    {
        m_processor = std::make_shared<CFunctionCallMessageProcessor>();
        m_processor->AddFunctionCall(
            CGenerateReportRequest::GetClassType(),
            std::make_shared<CSynchronousFunctionCall<CReportResponder, CGenerateReportRequest, Response>>(
                *this,
                [this](const std::shared_ptr<CGenerateReportRequest>& request)
                {
                    {
                        // The lock covers the assignment alone and is released before the handler
                        // runs, so a handler may call LastRequest without blocking on itself.
                        // Storing first also keeps the request when the handler throws.
                        std::lock_guard lock(m_mutex);
                        m_lastRequest = request;
                    }
                    return m_handler(request);
                }));
        // The subscription takes its message types from the processor, so the function call has to
        // be added before this line.
        SubscribeWithProcessor(m_processor->GetMessageTypes(), m_processor);
    }

private:
    Handler m_handler;
    std::shared_ptr<CFunctionCallMessageProcessor> m_processor;
    std::mutex m_mutex;
    std::shared_ptr<CGenerateReportRequest> m_lastRequest;
};

// The first test compares both values with those in the request that arrives, so a change here
// needs the same change there.
DataDefinition::Reports::ReportTemplate MakeTemplate()
{
    DataDefinition::Reports::ReportTemplate reportTemplate;
    reportTemplate.mutable_data()->set_query_usage_definition_id(17);
    reportTemplate.mutable_data()->set_console_path("Computers/Overview");
    return reportTemplate;
}

class RequestReportTest : public ::testing::Test
{
protected:
    // The requester waits for report responses and for the ping response a
    // misbehaving responder sends instead.
    void Start(CCommonModule& responder)
    {
        // The response types are filled in before the requester is initialized, and both modules
        // are initialized before either one starts, so the responder is set up by the time a
        // request is sent.
        requester.responseTypes = {kReportResponseType, kPingResponseType};
        requester.Initialize(resources.collection);
        responder.Initialize(resources.collection);
        requester.Start();
        responder.Start();
    }

    // Declared before the requester and therefore destroyed after it. A responder is local to its
    // test and goes before both.
    TestResources resources;
    CTestModule requester{"CRequesterModule"};
};

TEST_F(RequestReportTest, SendsASealedCopyOfTheTemplateAndReturnsTheReportResponse)
{
    // The handler sets no request ID on its response, so the equality checked further down has to
    // come from the code that carries the answer back.
    CReportResponder<CGenerateReportResponse> responder(
        [](const std::shared_ptr<CGenerateReportRequest>&)
        { return std::make_shared<CGenerateReportResponse>(); });
    Start(responder);

    const auto response = RequestReport(requester, MakeTemplate());

    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->GetType(), kReportResponseType);
    const auto request = responder.LastRequest();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(response->GetRequestId(), request->GetRequestId());
    EXPECT_TRUE(request->IsReadOnly());
    // Going through a const reference limits the reads to const members, which suits a request
    // that is already read-only.
    const CGenerateReportRequest& sealed = *request;
    EXPECT_EQ(sealed.GetReportTemplate().data().query_usage_definition_id(), 17);
    EXPECT_EQ(sealed.GetReportTemplate().data().console_path(), "Computers/Overview");
    EXPECT_EQ(request->GetContextId(), 0u);
    EXPECT_FALSE(request->GetAbortableByContext());
    // A sealed request refuses changes by throwing, so the context ID checked above stays at 0.
    EXPECT_THAT([&] { request->SetContextId(5); }, ::testing::Throws<std::runtime_error>());
}

TEST_F(RequestReportTest, AnAnswerOfAnotherTypeNamesBothTypes)
{
    CReportResponder<CPingResponse> responder([](const std::shared_ptr<CGenerateReportRequest>&)
                                              { return std::make_shared<CPingResponse>(1); });
    Start(responder);

    // The text pins three numbers: 199 is the type of the request, 200 the type that RequestReport
    // expects and 502 the type of the ping response.
    EXPECT_THAT([&] { RequestReport(requester, MakeTemplate()); },
                ThrowsMessage<std::runtime_error>(
                    "Received wrong response type for request type 199. Expected 200, got 502."));
}

TEST_F(RequestReportTest, TheReportModulesFailureArrivesWithItsOwnClass)
{
    // The return type is spelled out because the body only throws. Without it the lambda would
    // return void and could not be turned into a Handler.
    CReportResponder<CGenerateReportResponse> responder(
        [](const std::shared_ptr<CGenerateReportRequest>&) -> std::shared_ptr<CGenerateReportResponse>
        { throw Security::CSecurityException("Access denied to report template"); });
    Start(responder);

    // The matcher asks for the class as well as the text, so a failure that came back as a plain
    // std::runtime_error would not pass.
    EXPECT_THAT([&] { RequestReport(requester, MakeTemplate()); },
                ThrowsMessage<Security::CSecurityException>("Access denied to report template"));
}

// The bus never delivers an empty message, so the null check is exercised on
// the check RequestReport applies to what SendRequest returned.
TEST(RequestReportCheckTest, AMissingAnswerNamesTheRequestType)
{
    const auto request = std::make_shared<CGenerateReportRequest>();
    // The expected response type is a template argument, since a null response cannot tell its own
    // type; the 199 in the text comes from the request.
    EXPECT_THAT([&] { CheckResponseType<CGenerateReportResponse>(request, nullptr); },
                ThrowsMessage<std::runtime_error>("Received null response for request type 199"));
}

}  // namespace
}  // namespace Brix::Testing
