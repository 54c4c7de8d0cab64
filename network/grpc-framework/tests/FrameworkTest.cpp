// The framework over real TLS on the loopback interface: service objects with
// their handler factories, the unary handler's result delivery at once, later
// and after the server stopped, the status of an error result, the metadata
// text, the size limit and the contract violations that end the process.
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "Services/HealthCheck/rpc_server_healthcheck.grpc.pb.h"
#include "Services/Replication/rpc_publish_log.grpc.pb.h"
#include "infrastructure/logging/ScopedLogContext.h"
#include "infrastructure/net/testing/TestCertificates.h"
#include "kernel/testing/WaitUntil.h"
#include "network/grpc-framework/ServerBuilder.h"
#include "network/grpc-framework/tests/TestTls.h"

namespace
{

namespace Grpc = Brix::Microservices::Grpc;
namespace HealthCheck = Brix::Common::Services::HealthCheck;
namespace Replication = Brix::Common::Services::Replication;
using Brix::Testing::ReadCertificateFile;

// The method names are arrays at namespace scope because UnaryMethod takes the name as a const
// char* template argument, which a string literal cannot be. AddUnaryMethod looks the name up in
// the generated service, so it must match the method's name there exactly; otherwise registering
// throws std::invalid_argument.
constexpr char kHealthcheck[] = "ServerHealthcheck";
constexpr char kGetLogFilter[] = "GetLogFilter";
constexpr char kCheckConsistency[] = "CheckReplicationConsistency";

using HealthcheckMethod = Grpc::UnaryMethod<kHealthcheck, HealthCheck::ServerHealthcheckRequest,
                                            HealthCheck::ServerHealthcheckResponse>;
using HealthcheckCallback =
    Grpc::ResultCallback<HealthCheck::ServerHealthcheckResponse, Grpc::CGrpcException>;

// What the test's health check does with a call: answer at once, fail, or
// keep the result callback for the test to deliver later.
class CHealthcheckHandler
{
public:
    // Answer, Fail and Hold keep the callback's contract of exactly one delivery, at once or
    // later. Throw, AnswerTwice and Drop break it and end the process, so they belong in the death
    // test, where a child process dies.
    enum class Mode
    {
        Answer,
        Fail,
        Hold,
        Throw,
        AnswerTwice,
        Drop
    };

    // Runs on a worker thread of the server. It first records what the framework derived from the
    // call and then acts on the mode, so a test that has its answer finds the recorded fields
    // filled in.
    void ServerHealthcheck(Grpc::Internal::ServerContext& context,
                           const HealthCheck::ServerHealthcheckRequest&, HealthcheckCallback&& result)
    {
        {
            // The lock has a block of its own because Hold takes the same mutex again below, and a
            // std::mutex must not be locked twice by one thread.
            std::lock_guard lock(mutex);
            metadataText = Grpc::FormatClientMetadata(context);
            requestId = Grpc::GetRequestIdContextPair(context).second;
            source = Grpc::GetSourceContextPair(context).second;
            logContext = Brix::Common::TraceLog::GetThreadLogContext();
        }
        // Counted before the result is delivered, so a client that has its answer finds its own
        // call already included.
        ++calls;
        switch (mode.load())
        {
            case Mode::Answer:
                result(HealthCheck::ServerHealthcheckResponse());
                break;
            case Mode::Fail:
                // The exception is handed over as the result value and not thrown: this is the
                // regular way to end a call with an error status, unlike Throw below.
                result(Grpc::CGrpcException(grpc::StatusCode::INTERNAL, "the module failed"));
                break;
            case Mode::Hold:
            {
                std::lock_guard lock(mutex);
                // Moving the callback out lets this function return while the call stays open; the
                // client gets no answer until somebody invokes the stored callback.
                held.push_back(std::move(result));
                break;
            }
            case Mode::Throw:
                throw std::runtime_error("handle function failed");
            case Mode::AnswerTwice:
                result(HealthCheck::ServerHealthcheckResponse());
                result(HealthCheck::ServerHealthcheckResponse());
                break;
            // The callback is neither invoked nor moved away, so it is still pending when its
            // owner destroys it.
            case Mode::Drop:
                break;
        }
    }

    // Takes the lock because a worker may be adding to the vector while a test polls this through
    // WaitUntil.
    std::size_t HeldCount()
    {
        std::lock_guard lock(mutex);
        return held.size();
    }

    // The mode and the counter are atomic because the test thread and the workers use them at the
    // same time without the mutex. The callbacks and the recorded texts below are written by the
    // workers under the mutex.
    std::atomic<Mode> mode{Mode::Answer};
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::vector<HealthcheckCallback> held;
    std::string metadataText;
    std::string requestId;
    std::string source;
    Brix::Common::TraceLog::LogContext logContext;
};

class CHealthcheckService : public Grpc::Service
{
public:
    // AddUnaryMethod keeps references to m_service and to the handler, not copies. The handler is
    // therefore held in a shared_ptr member, which is initialized before the constructor body
    // dereferences it, and this object has to outlive the server it is registered with.
    explicit CHealthcheckService(std::shared_ptr<CHealthcheckHandler> handler) : m_handler(std::move(handler))
    {
        AddUnaryMethod<HealthcheckMethod>(m_service, HealthCheck::ServerHealthcheck::service_full_name(),
                                          *m_handler, &CHealthcheckHandler::ServerHealthcheck);
    }
    grpc::Service* GetGrpcService() override { return &m_service; }

private:
    HealthCheck::ServerHealthcheck::AsyncService m_service;
    std::shared_ptr<CHealthcheckHandler> m_handler;
};

// The publish-log service with two of its three methods registered: the
// first stays unimplemented.
class CPublishLogHandler
{
public:
    void GetLogFilter(Grpc::Internal::ServerContext&, const Replication::GetLogFilterRequest&,
                      Grpc::ResultCallback<Replication::GetLogFilterResponse, Grpc::CGrpcException>&& result)
    {
        result(Replication::GetLogFilterResponse());
    }
    void CheckReplicationConsistency(
        Grpc::Internal::ServerContext&, const Replication::CheckReplicationConsistencyRequest& request,
        Grpc::ResultCallback<Replication::CheckReplicationConsistencyResponse, Grpc::CGrpcException>&& result)
    {
        Replication::CheckReplicationConsistencyResponse response;
        // Returns the length of the request id, so the answer depends on the request's content:
        // "abc" gives 3. That shows the raw body was parsed into the message before the handler
        // got it.
        response.set_nexttransactionid(static_cast<std::int64_t>(request.request_id().size()));
        result(response);
    }
};

using PublishLogAsync = Replication::PublishLog::WithAsyncMethod_CheckReplicationConsistency<
    Replication::PublishLog::WithAsyncMethod_GetLogFilter<Replication::PublishLog::Service>>;

// PublishLogAsync marks just the two methods wrapped by WithAsyncMethod_ as asynchronous.
// PublishLog keeps the default of the generated base class, which answers UNIMPLEMENTED. A method
// added here needs both its wrapper in the alias and its AddUnaryMethod call.
class CPublishLogService : public Grpc::Service
{
public:
    explicit CPublishLogService(std::shared_ptr<CPublishLogHandler> handler) : m_handler(std::move(handler))
    {
        AddUnaryMethod<Grpc::UnaryMethod<kGetLogFilter, Replication::GetLogFilterRequest,
                                         Replication::GetLogFilterResponse>>(
            m_service, Replication::PublishLog::service_full_name(), *m_handler,
            &CPublishLogHandler::GetLogFilter);
        AddUnaryMethod<Grpc::UnaryMethod<kCheckConsistency, Replication::CheckReplicationConsistencyRequest,
                                         Replication::CheckReplicationConsistencyResponse>>(
            m_service, Replication::PublishLog::service_full_name(), *m_handler,
            &CPublishLogHandler::CheckReplicationConsistency);
    }
    grpc::Service* GetGrpcService() override { return &m_service; }

private:
    PublishLogAsync m_service;
    std::shared_ptr<CPublishLogHandler> m_handler;
};

// Tests fill this by position, so the order of the fields matters: {1, 2, 64} means one worker,
// two handlers per queue and a limit of 64 bytes, and {1, 1} leaves the limit at its default.
struct ServerOptions
{
    std::size_t workers = 2;
    std::size_t handlersPerQueue = 3;
    // A negative value leaves the builder's own receive limit untouched; zero would already be set
    // as a limit.
    int maxReceiveSize = -1;
};

class FrameworkTest : public ::testing::Test
{
protected:
    // The builder gets raw pointers, so the fixture keeps both services alive. The channel is made
    // last because the port is known only once the server has started.
    void StartServer(const ServerOptions& options = {})
    {
        m_healthcheck = std::make_shared<CHealthcheckService>(m_handler);
        m_publishLog = std::make_shared<CPublishLogService>(std::make_shared<CPublishLogHandler>());
        Grpc::ServerBuilder builder;
        Brix::Testing::AddTestTlsPort(builder, &m_port);
        if (options.maxReceiveSize >= 0)
            builder.GetGrpcBuilder().SetMaxReceiveMessageSize(options.maxReceiveSize);
        builder.SetNumOfWorkerThreads(options.workers)
            .SetNumOfHandlerPerCompletionQueue(options.handlersPerQueue)
            .RegisterService(m_healthcheck.get())
            .RegisterService(m_publishLog.get());
        m_server = builder.BuildAndStart();
        // A fatal assertion in a helper returns from the helper alone, so m_server may still be
        // null later; TearDown checks for that.
        ASSERT_NE(m_server, nullptr);
        ASSERT_GT(m_port, 0);
        m_channel = Brix::Testing::TestTlsChannel(m_port);
    }

    // The server is null when a test never started one in this process, as in the parent process
    // of the death test. After a test that stopped the server itself, this is one more Shutdown of
    // the same server.
    void TearDown() override
    {
        if (m_server)
            m_server->Shutdown();
    }

    grpc::Status CallHealthcheck(grpc::ClientContext* context = nullptr)
    {
        // A ClientContext serves a single call, so a fresh one is made for each call unless the
        // test passes its own, for instance to add metadata.
        grpc::ClientContext own;
        auto& used = context ? *context : own;
        // A busy machine may be slow to connect: wait for the connection
        // instead of failing at once.
        used.set_wait_for_ready(true);
        auto stub = HealthCheck::ServerHealthcheck::NewStub(m_channel);
        HealthCheck::ServerHealthcheckResponse response;
        return stub->ServerHealthcheck(&used, {}, &response);
    }

    // Created with the fixture and not in StartServer, so a test can set the mode before the
    // server runs. The services are declared before the server, so they are destroyed after it.
    std::shared_ptr<CHealthcheckHandler> m_handler = std::make_shared<CHealthcheckHandler>();
    std::shared_ptr<CHealthcheckService> m_healthcheck;
    std::shared_ptr<CPublishLogService> m_publishLog;
    std::unique_ptr<Grpc::Server> m_server;
    std::shared_ptr<grpc::Channel> m_channel;
    int m_port = 0;
};

TEST_F(FrameworkTest, AnswersAndServesMoreCallsThanHandlers)
{
    // With one worker and one handler, the five calls can succeed only if a new handler is armed
    // after each call is taken; otherwise the second would find none.
    StartServer({1, 1});
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(CallHealthcheck().ok()) << i;
    EXPECT_EQ(m_handler->calls.load(), 5);
}

TEST_F(FrameworkTest, ErrorResultReachesTheClientWithItsStatus)
{
    StartServer();
    m_handler->mode = CHealthcheckHandler::Mode::Fail;
    const auto status = CallHealthcheck();
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INTERNAL);
    EXPECT_EQ(status.error_message(), "the module failed");
}

TEST_F(FrameworkTest, ResultDeliveredLaterFromAnotherThread)
{
    StartServer();
    m_handler->mode = CHealthcheckHandler::Mode::Hold;
    // Empty until the client thread stores the status, so the check after join tells a finished
    // call from one that stored nothing.
    std::optional<grpc::Status> status;
    std::thread client([&] { status = CallHealthcheck(); });
    ASSERT_TRUE(Brix::Testing::WaitUntil([&] { return m_handler->HeldCount() == 1; }));
    // The wait above makes sure the callback is stored before this thread uses it, and no second
    // call is made that could move the vector's elements meanwhile.
    std::thread([&] { m_handler->held.front()(HealthCheck::ServerHealthcheckResponse()); }).join();
    client.join();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->ok()) << status->error_message();
}

TEST_F(FrameworkTest, ResultAfterStopIsDroppedAndTheCallCancelled)
{
    StartServer();
    m_handler->mode = CHealthcheckHandler::Mode::Hold;
    std::optional<grpc::Status> status;
    std::thread client([&] { status = CallHealthcheck(); });
    ASSERT_TRUE(Brix::Testing::WaitUntil([&] { return m_handler->HeldCount() == 1; }));
    // Stops the server while the call is still held, then again to show that a repeated Shutdown
    // is accepted. The join that follows returns because stopping ended the call for the client,
    // with a status other than OK.
    m_server->Shutdown();
    m_server->Shutdown();
    client.join();
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->ok());
    // Neither the late delivery nor dropping the callbacks ends the process.
    m_handler->held.front()(HealthCheck::ServerHealthcheckResponse());
    m_handler->held.clear();
}

TEST_F(FrameworkTest, MetadataTextAndContextPairs)
{
    StartServer();
    grpc::ClientContext context;
    context.AddMetadata("brix-request-id", "42");
    context.AddMetadata("brix-source", "agent");
    context.AddMetadata("authorization", "Bearer secret");
    context.AddMetadata("session-token", "secret");
    context.AddMetadata("trace-bin", std::string("\x01\x02", 2));
    // This key differs from the hidden "authorization" by one letter, so it shows that keys are
    // compared whole and not by prefix. Its value contains the separators "; " and " = ", which
    // appear in the text unchanged.
    context.AddMetadata("authorizations", "a; b = c");
    ASSERT_TRUE(CallHealthcheck(&context).ok());
    std::lock_guard lock(m_handler->mutex);
    EXPECT_EQ(m_handler->requestId, "42");
    EXPECT_EQ(m_handler->source, "agent");
    // gRPC adds its own entries (user-agent and the like) in key order.
    const auto& text = m_handler->metadataText;
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.back(), '}');
    EXPECT_NE(text.find("authorizations = a; b = c"), std::string::npos) << text;
    // The two entries are searched for as one string, which also checks the separator and that
    // they stand next to each other in key order.
    EXPECT_NE(text.find("brix-request-id = 42; brix-source = agent"), std::string::npos) << text;
    // "secret" covers the values of both credential entries. The space in "authorization ="
    // matters: in "authorizations = a" an s comes before the space, so the permitted entry does
    // not match.
    for (const auto* hidden : {"secret", "trace-bin", "authorization ="})
        EXPECT_EQ(text.find(hidden), std::string::npos) << hidden << " in " << text;
}

TEST_F(FrameworkTest, TheHandleFunctionRunsInTheCallsLogContext)
{
    StartServer();
    const struct
    {
        const char* source;
        Brix::Common::TraceLog::LogContext expected;
    } cases[] = {
        {"agent", {{"method", kHealthcheck}, {"request_ID", "7"}, {"source", "agent"}}},
        // An empty value leaves its key out.
        {"", {{"method", kHealthcheck}, {"request_ID", "7"}}},
    };
    // Both calls go to the same server, and each overwrites the recorded log context. If the
    // source of the first call stayed on a worker thread, the second comparison could find an
    // entry too many.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.source);
        grpc::ClientContext context;
        context.AddMetadata("brix-request-id", "7");
        // For the empty case the entry is not sent at all, and the expected context has two keys
        // instead of three.
        if (*c.source != '\0')
            context.AddMetadata("brix-source", c.source);
        ASSERT_TRUE(CallHealthcheck(&context).ok());
        std::lock_guard lock(m_handler->mutex);
        EXPECT_EQ(m_handler->logContext, c.expected);
    }
    // The worker's thread keeps nothing of the call.
    EXPECT_TRUE(Brix::Common::TraceLog::GetThreadLogContext().empty());
}

TEST_F(FrameworkTest, MethodsOfOneServiceAndAnUnregisteredMethod)
{
    StartServer();
    auto stub = Replication::PublishLog::NewStub(m_channel);
    Replication::CheckReplicationConsistencyRequest request;
    request.set_request_id("abc");
    Replication::CheckReplicationConsistencyResponse response;
    grpc::ClientContext first;
    ASSERT_TRUE(stub->CheckReplicationConsistency(&first, request, &response).ok());
    EXPECT_EQ(response.nexttransactionid(), 3);
    Replication::GetLogFilterResponse filter;
    grpc::ClientContext second;
    EXPECT_TRUE(stub->GetLogFilter(&second, {}, &filter).ok());
    Replication::PublishLogResponse published;
    grpc::ClientContext third;
    EXPECT_EQ(stub->PublishLog(&third, {}, &published).error_code(), grpc::StatusCode::UNIMPLEMENTED);
    // One factory for each AddUnaryMethod call: the unregistered method adds none, although the
    // generated service still knows it.
    EXPECT_EQ(m_publishLog->GetHandlerFactories().size(), 2u);
}

TEST_F(FrameworkTest, OversizedAndMalformedRequestsAreAnsweredWithErrors)
{
    // The limit of 64 bytes lies between the two requests: the id of 200 characters exceeds it,
    // while the four malformed bytes pass and get as far as the parser.
    StartServer({1, 2, 64});
    auto stub = Replication::PublishLog::NewStub(m_channel);
    Replication::CheckReplicationConsistencyRequest request;
    request.set_request_id(std::string(200, 'x'));
    Replication::CheckReplicationConsistencyResponse response;
    grpc::ClientContext big;
    EXPECT_EQ(stub->CheckReplicationConsistency(&big, request, &response).error_code(),
              grpc::StatusCode::RESOURCE_EXHAUSTED);

    // A typed stub sends only messages it has serialized itself, so the malformed body goes
    // through the generic stub, which sends raw bytes to a method given by its path.
    grpc::GenericStub generic(m_channel);
    // Every byte has its high bit set, which in the protobuf encoding says that the number
    // continues. The input ends before the first field tag does, so parsing fails.
    const std::string garbage = "\xff\xff\xff\xff";
    grpc::Slice slice(garbage);
    grpc::ByteBuffer sent(&slice, 1);
    grpc::ByteBuffer received;
    grpc::ClientContext malformed;
    std::optional<grpc::Status> status;
    std::mutex mutex;
    std::condition_variable done;
    generic.UnaryCall(&malformed, "/Brix.Common.Services.Replication.PublishLog/CheckReplicationConsistency",
                      {}, &sent, &received,
                      [&](grpc::Status s)
                      {
                          // The callback runs on a thread of gRPC, so the status is stored under
                          // the mutex. The waiting side tests has_value() as its predicate and
                          // therefore also notices a callback that ran before the wait began.
                          std::lock_guard lock(mutex);
                          status = s;
                          done.notify_all();
                      });
    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return status.has_value(); }));
    EXPECT_EQ(status->error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_EQ(status->error_message(), "Unable to parse request");
    // The server still serves.
    lock.unlock();
    EXPECT_TRUE(CallHealthcheck().ok());
}

// The index counts all methods of the generated service, registered or not.
// CheckReplicationConsistency has index 2 here, although its factory is the second one in
// CPublishLogService, at position 1. An unknown method and an unknown service both throw.
TEST(MethodIndexTest, IndexInTheGeneratedServiceOrAnError)
{
    const auto* service = Replication::PublishLog::service_full_name();
    EXPECT_EQ(Grpc::Internal::MethodIndex(service, "PublishLog"), 0);
    EXPECT_EQ(Grpc::Internal::MethodIndex(service, "CheckReplicationConsistency"), 2);
    EXPECT_THROW(Grpc::Internal::MethodIndex(service, "Missing"), std::invalid_argument);
    EXPECT_THROW(Grpc::Internal::MethodIndex("No.Such.Service", "PublishLog"), std::invalid_argument);
}

// A refused configuration shows up as a null server and not as an exception, so callers have to
// check what BuildAndStart returns.
TEST(ServerBuilderTest, RefusedSettingsBuildNothing)
{
    CHealthcheckService service(std::make_shared<CHealthcheckHandler>());
    {
        Grpc::ServerBuilder noWorkers;
        noWorkers.RegisterService(&service);
        EXPECT_EQ(noWorkers.BuildAndStart(), nullptr);
    }
    {
        Grpc::ServerBuilder noService;
        noService.SetNumOfWorkerThreads(1);
        EXPECT_EQ(noService.BuildAndStart(), nullptr);
    }
    {
        Grpc::ServerBuilder nullService;
        // A valid service is registered first, so the null pointer is refused even when there is
        // something to serve.
        nullService.SetNumOfWorkerThreads(1).RegisterService(&service).RegisterService(nullptr);
        EXPECT_EQ(nullService.BuildAndStart(), nullptr);
    }
    {
        Grpc::ServerBuilder zeroHandlers;
        zeroHandlers.SetNumOfWorkerThreads(1).SetNumOfHandlerPerCompletionQueue(0).RegisterService(&service);
        // The zero does not show in the getter, which reports 5000, and the build still returns
        // null. The getter alone thus does not tell whether the setting was accepted.
        EXPECT_EQ(zeroHandlers.GetNumOfHandlerPerCompletionQueue(), 5000u);
        EXPECT_EQ(zeroHandlers.BuildAndStart(), nullptr);
    }
}

// The text holds the numeric status code and the message. An empty message leaves two spaces
// before the brace, and the error details are left out of the text but survive copying the
// exception.
TEST(GrpcExceptionTest, StatusTextAndKinds)
{
    const struct
    {
        Grpc::CGrpcException error;
        std::string text;
    } cases[] = {
        {Grpc::CGrpcException(grpc::StatusCode::INTERNAL, "broken"), "{ Status: 13; Error text: broken }"},
        {Grpc::CGrpcException(grpc::StatusCode::UNAUTHENTICATED, ""), "{ Status: 16; Error text:  }"},
        {Grpc::CGrpcException(grpc::Status(grpc::StatusCode::NOT_FOUND, "gone", "details")),
         "{ Status: 5; Error text: gone }"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fmt::format("{}", c.error), c.text);
    const Grpc::CGrpcException copy = cases[2].error;
    EXPECT_EQ(copy.GetStatus().error_details(), "details");
    try
    {
        // Caught through the general base class and then cast, which shows that a shutdown
        // exception can be handled at either level and carries the status CANCELLED.
        throw Grpc::CShutdownException("stopped");
    }
    catch (const Brix::Microservices::CException& error)
    {
        const auto* grpcError = dynamic_cast<const Grpc::CGrpcException*>(&error);
        ASSERT_NE(grpcError, nullptr);
        EXPECT_EQ(grpcError->GetStatus().error_code(), grpc::StatusCode::CANCELLED);
        EXPECT_STREQ(error.what(), "stopped");
    }
}

using FrameworkDeathTest = FrameworkTest;

// GoogleTest runs suites whose names end in DeathTest before the others, hence the alias of the
// fixture.
TEST_F(FrameworkDeathTest, BrokenContractsEndTheProcess)
{
    // In this style the child process starts the test program anew and runs this test up to the
    // statement, instead of continuing from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        CHealthcheckHandler::Mode mode;
        // A regular expression searched for in the child's error output, so the dots are escaped.
        // The Throw case accepts either of two messages.
        const char* text;
    } cases[] = {
        // The callback still pending is destroyed while the exception unwinds.
        {CHealthcheckHandler::Mode::Throw,
         "BaseRpcHandler::Handle throws unexpected exception\\.|completion callback is destroyed as a "
         "pending\\."},
        {CHealthcheckHandler::Mode::AnswerTwice, "CompletionCallback may be called only once\\."},
        {CHealthcheckHandler::Mode::Drop,
         "CompletionCallback completion callback is destroyed as a pending\\."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_DEATH(
            {
                m_handler->mode = c.mode;
                StartServer({1, 1});
                CallHealthcheck();
                // The end comes on the worker thread, possibly after the
                // client has its answer: wait for it.
                Brix::Testing::WaitUntil([] { return false; }, std::chrono::seconds(60));
            },
            c.text);
    }
}

}  // namespace
