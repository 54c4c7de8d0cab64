// The agent endpoint's forwarded calls over real TLS on the loopback
// interface, through a real bus to a responder module: every forwarded
// method, error and late answers, posting failures, throttling, calls
// without a client certificate, a stop with calls pending and bodies that do
// not parse.
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "Services/Authentication/device_authentication_microservice.grpc.pb.h"
#include "Services/Authentication/rpc_authentication.grpc.pb.h"
#include "Services/Authentication/rpc_enrollment.grpc.pb.h"
#include "Services/Encryption/rpc_store_recovery_data.grpc.pb.h"
#include "Services/HealthCheck/rpc_server_healthcheck.grpc.pb.h"
#include "Services/OpenXDRIngress/open_xdr_ingress.grpc.pb.h"
#include "Services/Replication/rpc_get_static_objects.grpc.pb.h"
#include "Services/Replication/rpc_get_static_objects_data.grpc.pb.h"
#include "Services/Replication/rpc_publish_log.grpc.pb.h"
#include "Services/ServerInfo/rpc_get_server_info.grpc.pb.h"
#include "kernel/module/CommonModule.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/ResponseException.h"
#include "kernel/testing/TestResources.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/Authentication.h"
#include "messages/catalogue/Encryption.h"
#include "messages/catalogue/OpenXDRIngress.h"
#include "messages/catalogue/Replication.h"
#include "messages/catalogue/ServerInfo.h"
#include "network/agentserver/AgentServices.h"
#include "network/agentserver/AsyncMessageProcessor.h"
#include "network/agentserver/ModuleProxy.h"
#include "network/agentserver/RequestBouncerInterceptor.h"
#include "network/agentserver/ResponseLister.h"
#include "network/agentserver/testing/EndpointModule.h"
#include "network/agentserver/testing/LoopbackTls.h"
#include "network/agentserver/testing/ResponderModule.h"

namespace
{

using Brix::Testing::AgentResponseTypes;
using Brix::Testing::CEndpointModule;
using Brix::Testing::CResponderModule;
namespace Kernel = Brix::Common::Kernel;
namespace Message = Brix::Common::Message;
namespace Module = Brix::Common::Module;
namespace Vanilla = Brix::NetworkGrpc::ServerGrpcVanilla;
using MessagePtr = std::shared_ptr<Kernel::IMessage>;

// One forwarded method: its path, its bus request type and the responder's
// answer, whose carried message holds the marker as an unknown field that
// travels through serialisation unchanged.
struct ForwardedMethod
{
    // The full gRPC path, package and service included, which the generic stub sends as it stands.
    std::string path;
    // Start subscribes the responder to this type by default, and the first test uses it to find
    // the method that a received request belongs to.
    Kernel::MessageType requestType;
    MessagePtr (*respond)(std::uint64_t requestId, const std::string& marker);
};

// One template body serves the response classes of the whole table. Its instances share one
// signature, so a plain function pointer can hold them.
template <class BusResponse>
MessagePtr Respond(std::uint64_t requestId, const std::string& marker)
{
    auto response = std::make_shared<BusResponse>();
    // The id copied from the request ties this answer to the call that waits for it.
    response->SetRequestId(requestId);
    auto& message = response->GetResponse();
    // Reflection reaches the unknown fields without naming a field of the concrete message. A
    // length-delimited field keeps the marker's bytes together, so a test can search the raw reply
    // body for them.
    message.GetReflection()->MutableUnknownFields(&message)->AddLengthDelimited(9999, marker);
    return response;
}

std::uint64_t RequestIdOf(const MessagePtr& message)
{
    // The cast is to a reference, so a message that is not a request throws std::bad_cast instead
    // of giving a null pointer.
    return dynamic_cast<const Module::CRequest&>(*message).GetRequestId();
}

const std::vector<ForwardedMethod>& ForwardedMethods()
{
    using namespace Message;
    // Built on first use and kept for the rest of the process, so references and pointers to its
    // elements stay valid. The pairs are spelled out because the names do not always match:
    // EnrollEntity travels as CRpcEnrollmentRequest.
    static const std::vector<ForwardedMethod> methods = {
        {"/Brix.Common.Services.Replication.PublishLog/PublishLog",
         Replication::CRpcPublishLogRequest::GetClassType(), &Respond<Replication::CRpcPublishLogResponse>},
        {"/Brix.Common.Services.Replication.PublishLog/GetLogFilter",
         Replication::CRpcGetLogFilterRequest::GetClassType(),
         &Respond<Replication::CRpcGetLogFilterResponse>},
        {"/Brix.Common.Services.Replication.PublishLog/CheckReplicationConsistency",
         Replication::CRpcCheckReplicationConsistencyRequest::GetClassType(),
         &Respond<Replication::CRpcCheckReplicationConsistencyResponse>},
        {"/Brix.Common.Services.Replication.GetStaticObjects/GetStaticObjects",
         Replication::CRpcGetStaticObjectsRequest::GetClassType(),
         &Respond<Replication::CRpcGetStaticObjectsResponse>},
        {"/Brix.Common.Services.Replication.GetStaticObjectsData/GetStaticObjectsData",
         Replication::CRpcGetStaticObjectsDataRequest::GetClassType(),
         &Respond<Replication::CRpcGetStaticObjectsDataResponse>},
        {"/Brix.Common.Services.ServerInfo.GetServerInfo/GetServerInfo",
         ServerInfo::CRpcGetServerInfoRequest::GetClassType(),
         &Respond<ServerInfo::CRpcGetServerInfoResponse>},
        {"/Brix.Common.Microservices.OpenXDRIngress.OpenXDRIngress/SendECSLogs",
         OpenXDRIngress::CSendECSLogsRequest::GetClassType(), &Respond<OpenXDRIngress::CSendECSLogsResponse>},
        {"/Brix.Common.Microservices.OpenXDRIngress.OpenXDRIngress/SendECSTelemetryLogs",
         OpenXDRIngress::CSendECSTelemetryLogsRequest::GetClassType(),
         &Respond<OpenXDRIngress::CSendECSTelemetryLogsResponse>},
        {"/Brix.Common.Services.Encryption.EncryptionService/StoreRecoveryData",
         Encryption::CRpcStoreRecoveryDataRequest::GetClassType(),
         &Respond<Encryption::CRpcStoreRecoveryDataResponse>},
        {"/Brix.Common.Microservices.Authentication.Authentication/Authenticate",
         Authentication::CDeviceAuthenticationRequest::GetClassType(),
         &Respond<Authentication::CDeviceAuthenticationResponse>},
        {"/Brix.Common.Services.Authentication.AuthenticationService/InitiateAuthentication",
         Authentication::CRpcInitiateAuthenticationRequest::GetClassType(),
         &Respond<Authentication::CRpcInitiateAuthenticationResponse>},
        {"/Brix.Common.Services.Authentication.AuthenticationService/ExecuteAuthentication",
         Authentication::CRpcExecuteAuthenticationRequest::GetClassType(),
         &Respond<Authentication::CRpcExecuteAuthenticationResponse>},
        {"/Brix.Common.Services.Authentication.AuthenticationService/SubmitAuthenticators",
         Authentication::CRpcSubmitAuthenticatorsRequest::GetClassType(),
         &Respond<Authentication::CRpcSubmitAuthenticatorsResponse>},
        {"/Brix.Common.Services.Authentication.AuthenticationService/GetSessionToken",
         Authentication::CRpcGetSessionTokenRequest::GetClassType(),
         &Respond<Authentication::CRpcGetSessionTokenResponse>},
        {"/Brix.Common.Services.Authentication.EnrollmentService/GenerateDeviceFingerprintSalt",
         Authentication::CRpcGenerateDeviceFingerprintSaltRequest::GetClassType(),
         &Respond<Authentication::CRpcGenerateDeviceFingerprintSaltResponse>},
        {"/Brix.Common.Services.Authentication.EnrollmentService/EnrollEntity",
         Authentication::CRpcEnrollmentRequest::GetClassType(),
         &Respond<Authentication::CRpcEnrollmentResponse>},
    };
    return methods;
}

// Finds a method by the end of its path. Callers start the suffix with a slash so that it matches
// a whole method name: "/GetStaticObjects" does not match the path that ends in
// "/GetStaticObjectsData".
const ForwardedMethod& MethodNamed(const std::string& suffix)
{
    // The size test has to come first: for a path shorter than the suffix the unsigned subtraction
    // would wrap around and compare would throw std::out_of_range.
    for (const auto& method : ForwardedMethods())
        if (method.path.size() >= suffix.size() &&
            method.path.compare(method.path.size() - suffix.size(), suffix.size(), suffix) == 0)
            return method;
    // A misspelt suffix ends the test here instead of sending a call to some other method.
    throw std::invalid_argument("no forwarded method " + suffix);
}

struct Reply
{
    grpc::Status status;
    // Stays empty when the call fails, so read it together with the status.
    std::string body;
};

// Calls a method by path with an empty request (valid for every message
// type) or with the given bytes.
Reply CallRaw(const std::shared_ptr<grpc::Channel>& channel, const std::string& path,
              const std::string& payload = "", std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    // The generic stub carries bytes without a message class, which is what lets tests send bodies
    // that do not parse.
    grpc::GenericStub stub(channel);
    grpc::ClientContext context;
    // This deadline also bounds the wait further down, which has no time limit of its own.
    context.set_deadline(std::chrono::system_clock::now() + timeout);
    // A call made while the channel is still connecting waits for the connection instead of
    // failing at once.
    context.set_wait_for_ready(true);
    grpc::Slice slice(payload);
    grpc::ByteBuffer sent(&slice, 1);
    grpc::ByteBuffer received;
    std::mutex mutex;
    std::condition_variable done;
    std::optional<grpc::Status> status;
    // The callback runs on a gRPC thread and writes to this function's locals by reference. That
    // holds because the function does not return before the callback has set the status.
    stub.UnaryCall(&context, path, {}, &sent, &received,
                   [&](grpc::Status s)
                   {
                       std::lock_guard lock(mutex);
                       status = s;
                       // Notifying under the lock keeps the condition variable alive during the
                       // call: the waiter cannot return and destroy it until the lock is released.
                       done.notify_all();
                   });
    std::unique_lock lock(mutex);
    // The predicate covers a callback that finished before the wait began, as well as spurious
    // wake-ups.
    done.wait(lock, [&] { return status.has_value(); });
    Reply reply{*status, {}};
    std::vector<grpc::Slice> slices;
    // A received buffer may consist of several slices, so they are joined in order to give the
    // whole body.
    if (status->ok() && received.Dump(&slices).ok())
        for (const auto& part : slices)
            reply.body.append(reinterpret_cast<const char*>(part.begin()), part.size());
    return reply;
}

using CallCodes = std::map<grpc::StatusCode, int>;

// The status codes of `count` calls of `path` with the bodies `body(i)`,
// pipelined with at most `window` calls in flight.
CallCodes CallMany(const std::shared_ptr<grpc::Channel>& channel, const std::string& path, int count,
                   const std::function<std::string(int)>& body, int window = 256)
{
    // gRPC uses the context and both buffers until the call completes, so they live together in
    // one object that the completion callback shares.
    struct Call
    {
        grpc::ClientContext context;
        grpc::ByteBuffer sent;
        grpc::ByteBuffer received;
    };
    grpc::GenericStub stub(channel);
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by the mutex, like the code counts, because callbacks change both from gRPC threads.
    int inFlight = 0;
    CallCodes codes;
    for (int i = 0; i < count; ++i)
    {
        {
            std::unique_lock lock(mutex);
            // With the default window of 256, the 257th call waits here until an earlier one has
            // completed.
            changed.wait(lock, [&] { return inFlight < window; });
            ++inFlight;
        }
        // A client context serves a single call, so a new one is made for each pass.
        auto call = std::make_shared<Call>();
        // The deadline makes a call that gets no answer complete with an error, so the waits on
        // inFlight come to an end.
        call->context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
        // Runs on the calling thread, one index after another, so the body function may keep
        // state, such as a random generator, without a lock.
        const auto bytes = body(i);
        // The slice copies the bytes, so the string may go at the end of this pass while the call
        // is still running.
        grpc::Slice slice(bytes);
        call->sent = grpc::ByteBuffer(&slice, 1);
        // Capturing the shared pointer by value keeps the call's buffers alive after the loop has
        // moved on. The other captures are references to locals, which the final wait protects.
        stub.UnaryCall(&call->context, path, {}, &call->sent, &call->received,
                       [&, call](grpc::Status status)
                       {
                           std::lock_guard lock(mutex);
                           ++codes[status.error_code()];
                           --inFlight;
                           changed.notify_all();
                       });
    }
    std::unique_lock lock(mutex);
    // Returning earlier would leave callbacks with references to dead locals. Once the count is
    // zero, the code counts add up to `count`.
    changed.wait(lock, [&] { return inFlight == 0; });
    return codes;
}

// Bytes of the heap in use in this process, server and clients together.
std::int64_t LiveHeapBytes()
{
    // Large blocks are mapped directly and counted in hblkhd, not in uordblks, so both are needed
    // for the total. The result is signed because the difference of two readings may be negative.
    const auto info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

// Connects an endpoint module and a responder module through one resource collection and puts a
// TLS server in front of the endpoint. A test sets m_answer, calls Start and then sends calls
// through one of the two channels; TearDown takes the server down before the modules.
class ForwardingTest : public ::testing::Test
{
protected:
    // An empty `answered` list subscribes the responder to the request types of the whole table. A
    // test that needs a type without a subscriber passes a shorter list.
    void Start(std::int64_t ticketLimit = 550, std::vector<Kernel::MessageType> answered = {},
               std::uint32_t handlers = 40)
    {
        if (answered.empty())
            for (const auto& method : ForwardedMethods())
                answered.push_back(method.requestType);
        m_endpoint = std::make_shared<CEndpointModule>(AgentResponseTypes(), ticketLimit);
        m_responder = std::make_shared<CResponderModule>(answered);
        // The lambda reads m_answer when a request arrives, not now. It must be set before the
        // first forwarded call, since calling an empty std::function throws.
        m_responder->answer = [this](const MessagePtr& request) { return m_answer(request); };
        m_endpoint->Initialize(m_resources.collection);
        m_responder->Initialize(m_resources.collection);
        m_endpoint->Start();
        m_responder->Start();

        // Port 0 lets the system pick a free port, so test runs do not collide. Channel reads the
        // chosen port from the server.
        m_server.SetListeningAddress("127.0.0.1:0");
        m_server.SetCredentials(Brix::Testing::LoopbackServerCredentials());
        // Services have to be registered before the server starts; gRPC does not take new ones
        // afterwards.
        Vanilla::RegisterServices(m_server, m_endpoint->proxy);
        // Built on the proxy's own counter manager, so the bouncer and the tickets of forwarded
        // calls work on the same counts.
        m_bouncer = Vanilla::MakeStaticObjectsBouncer(m_endpoint->proxy->GetRequestCounterManager());
        m_server.Start(2, handlers, 0);
        ASSERT_TRUE(m_server.IsRunning());
        // The channels come last because they need the port that is known once the server is
        // running.
        m_agent = Channel(true);
        m_anonymous = Channel(false);
    }

    std::shared_ptr<grpc::Channel> Channel(bool withCertificate)
    {
        return Brix::Testing::LoopbackChannel(m_server.GetSelectedPort(), withCertificate,
                                              withCertificate ? 1 : 2);
    }

    void TearDown() override
    {
        // The server stops first so that no client call reaches the proxy while the modules go
        // down. In the test that stops the server and endpoint itself, both are stopped a second
        // time here.
        m_server.Stop();
        m_bouncer.reset();
        // The modules are null when a test ends before Start has created them.
        if (m_endpoint)
            m_endpoint->Stop(true);
        if (m_responder)
            m_responder->Stop(true);
    }

    Brix::Testing::TestResources m_resources;
    std::shared_ptr<CEndpointModule> m_endpoint;
    std::shared_ptr<CResponderModule> m_responder;
    Brix::NetworkGrpc::Server::GrpcServer m_server{"VanillaGrpcServer"};
    // Gives the responder's answer to a request; a null result leaves the request unanswered. Two
    // tests capture their locals by reference here, which works because they wait for each reply
    // before their body ends.
    std::function<MessagePtr(const MessagePtr&)> m_answer;
    std::shared_ptr<grpc::Channel> m_agent;
    std::shared_ptr<grpc::Channel> m_anonymous;
    std::unique_ptr<Vanilla::CRequestBouncerInterceptor> m_bouncer;
};

TEST_F(ForwardingTest, EveryForwardedMethodReturnsTheRespondersMessage)
{
    // Leads from a received request's type back to its table row. The pointers refer to the static
    // table and so outlive the test.
    std::map<Kernel::MessageType, const ForwardedMethod*> byType;
    for (const auto& method : ForwardedMethods())
        byType[method.requestType] = &method;
    m_answer = [&](const MessagePtr& request)
    {
        const auto* method = byType.at(request->GetType());
        // The marker contains the path, so an answer delivered to the wrong call would show up in
        // the body check.
        return method->respond(RequestIdOf(request), "answer of " + method->path);
    };
    Start();
    // A set drops duplicates, so its final size equals the number of methods only if no two
    // requests shared an id.
    std::set<std::uint64_t> ids;
    for (const auto& method : ForwardedMethods())
    {
        SCOPED_TRACE(method.path);
        const auto reply = CallRaw(m_agent, method.path);
        ASSERT_TRUE(reply.status.ok()) << reply.status.error_message();
        EXPECT_NE(reply.body.find("answer of " + method.path), std::string::npos);
    }
    // The responder fills this list while it handles requests, so reading it needs the responder's
    // mutex.
    std::lock_guard lock(m_responder->mutex);
    ASSERT_EQ(m_responder->received.size(), ForwardedMethods().size());
    for (const auto& message : m_responder->received)
    {
        const auto& request = dynamic_cast<const Message::CRPCRequest&>(*message);
        EXPECT_TRUE(request.IsReplyAwaited());
        // The connection describes the client's end, hence the loopback address and a port that is
        // merely known to be non-zero.
        EXPECT_EQ(request.GetConnection().host(), "127.0.0.1");
        EXPECT_NE(request.GetConnection().port(), 0u);
        // A lower bound is enough to tell a filled-in time from an unset one.
        EXPECT_GE(request.GetReceivedTime().year(), 2024);
        ids.insert(request.GetRequestId());
    }
    EXPECT_EQ(ids.size(), ForwardedMethods().size());
}

TEST_F(ForwardingTest, FailedAnswersGiveInternalWithTheirText)
{
    // The rows cover an error response with a text, an error response without an exception object,
    // and a response of the wrong class. The last one carries the right request id, so it reaches
    // the waiting call and fails there on its type.
    const struct
    {
        std::string name;
        std::function<MessagePtr(const MessagePtr&)> answer;
        std::string text;
    } cases[] = {
        {"error response",
         [](const MessagePtr& request)
         {
             auto response = std::make_shared<Module::CResponseException>();
             response->SetRequestId(RequestIdOf(request));
             response->SetException(Module::CInterModuleExceptionDefault("the store is gone"));
             return response;
         },
         "ServiceHandlers::ProcessRequest: Error occured while handling RpcPublishLogRequest: the store is "
         "gone"},
        {"error response without exception",
         [](const MessagePtr& request)
         {
             auto response = std::make_shared<Module::CResponseException>();
             response->SetRequestId(RequestIdOf(request));
             return response;
         },
         "ServiceHandlers::ProcessRequest: Error occured while handling RpcPublishLogRequest: Exception "
         "object "
         "doesn't exist"},
        {"response of another class",
         [](const MessagePtr& request)
         { return Respond<Message::Replication::CRpcGetLogFilterResponse>(RequestIdOf(request), "x"); },
         "ServiceHandlers::ProcessRequest: Unknown exception occured while handling RpcPublishLogRequest"},
    };
    std::function<MessagePtr(const MessagePtr&)> current;
    // Forwards to `current`, so the answer can change from row to row while the server keeps
    // running. No request is in flight at the change, because CallRaw returns after its call has
    // ended.
    m_answer = [&](const MessagePtr& request) { return current(request); };
    Start();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        current = c.answer;
        const auto reply = CallRaw(m_agent, MethodNamed("/PublishLog").path);
        EXPECT_EQ(reply.status.error_code(), grpc::StatusCode::INTERNAL);
        // Compares the whole text, so the server's prefix, the request name and the cause are all
        // part of what is checked.
        EXPECT_EQ(reply.status.error_message(), c.text);
    }
}

TEST_F(ForwardingTest, AnswerAfterTheDeadlineIsAFailure)
{
    // The responder keeps every request unanswered (in its received list).
    m_answer = [](const MessagePtr&) { return MessagePtr(); };
    Start();
    std::optional<Reply> reply;
    std::thread client(
        [&]
        { reply = CallRaw(m_agent, MethodNamed("/PublishLog").path, "", std::chrono::milliseconds(500)); });
    // The join comes before the first read of the reply, so the optional needs no lock.
    client.join();
    ASSERT_EQ(reply->status.error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
    // The late answer is handled (and dropped by the cancelled call) without harm.
    std::lock_guard lock(m_responder->mutex);
    // Fatal on failure, because the next statement indexes the first element.
    ASSERT_EQ(m_responder->received.size(), 1u);
    // Sends directly from the responder, bypassing m_answer, with the id of the request that it
    // kept.
    m_responder->SendMessage(
        Respond<Message::Replication::CRpcPublishLogResponse>(RequestIdOf(m_responder->received[0]), "late"));
    // Polls instead of reading once, since delivery may finish after SendMessage has returned.
    ASSERT_TRUE(Brix::Testing::WaitUntil([&] { return m_endpoint->lister->GetCounts().second == 1; }));
}

TEST_F(ForwardingTest, TypeWithoutSubscriberGivesInternalAndServingGoesOn)
{
    m_answer = [](const MessagePtr& request)
    { return Respond<Message::Replication::CRpcPublishLogResponse>(RequestIdOf(request), "ok"); };
    // The responder subscribes to the publish-log request alone, so the server-info request finds
    // no receiver on the bus.
    Start(550, {Message::Replication::CRpcPublishLogRequest::GetClassType()});
    const auto reply = CallRaw(m_agent, MethodNamed("/GetServerInfo").path);
    EXPECT_EQ(reply.status.error_code(), grpc::StatusCode::INTERNAL);
    // A search from the end limited to position 0 is a prefix test. The cause after the colon is
    // left open and printed on failure.
    EXPECT_EQ(
        reply.status.error_message().rfind(
            "ServiceHandlers::ProcessRequest: Error occured while handling RpcGetServerInfoRequest: ", 0),
        0u)
        << reply.status.error_message();
    // A request that could not be posted must not stay registered as waiting, since no answer will
    // come to remove it.
    EXPECT_EQ(m_endpoint->lister->PendingCount(), 0u);
    // The handler gives its count back after the reply has left, so the
    // client may see the reply first.
    const auto counters = std::dynamic_pointer_cast<Brix::NetworkGrpc::Server::CRequestCounterManager>(
        m_endpoint->proxy->GetRequestCounterManager());
    // The count is kept under the request message's name, not under the method's path.
    EXPECT_TRUE(Brix::Testing::WaitUntil(
        [&] { return counters->GetCount("Brix.Common.Services.ServerInfo.GetServerInfoRequest") == 0; }));
    // Shows that the failed posting did not disturb later calls on the same channel.
    EXPECT_TRUE(CallRaw(m_agent, MethodNamed("/PublishLog").path).status.ok());
}

TEST_F(ForwardingTest, WithoutCertificateOnlyEnrolmentAndHealthCheckAreServed)
{
    // Tells the two enrolment requests apart by type, because an answer of the other class would
    // fail the call.
    m_answer = [](const MessagePtr& request) -> MessagePtr
    {
        if (request->GetType() == Message::Authentication::CRpcEnrollmentRequest::GetClassType())
            return Respond<Message::Authentication::CRpcEnrollmentResponse>(RequestIdOf(request), "enrolled");
        return Respond<Message::Authentication::CRpcGenerateDeviceFingerprintSaltResponse>(
            RequestIdOf(request), "salt");
    };
    Start();
    EXPECT_TRUE(CallRaw(m_anonymous, MethodNamed("/EnrollEntity").path).status.ok());
    EXPECT_TRUE(CallRaw(m_anonymous, MethodNamed("/GenerateDeviceFingerprintSalt").path).status.ok());
    EXPECT_TRUE(CallRaw(m_anonymous, "/Brix.Common.Services.HealthCheck.ServerHealthcheck/ServerHealthcheck")
                    .status.ok());
    // Three calls succeeded but two requests arrived: the health check is answered without the
    // responder.
    EXPECT_EQ(m_responder->ReceivedCount(), 2u);
    for (const auto& suffix : {"/GetServerInfo", "/PublishLog", "/Authenticate"})
    {
        SCOPED_TRACE(suffix);
        const auto reply = CallRaw(m_anonymous, MethodNamed(suffix).path);
        EXPECT_EQ(reply.status.error_code(), grpc::StatusCode::UNAUTHENTICATED);
        EXPECT_EQ(reply.status.error_message(), "Certificate validation failed");
    }
    // Still two, so the refused calls were stopped before anything was posted on the bus.
    EXPECT_EQ(m_responder->ReceivedCount(), 2u);
}

TEST_F(ForwardingTest, HandlerCountAtFiftyRefusesEveryCallButTheHealthCheck)
{
    // No request should get this far. One that did would stay unanswered and show up as a deadline
    // error instead of the expected refusal.
    m_answer = [](const MessagePtr&) { return MessagePtr(); };
    // Zero is the ticket limit that a handler count of fifty gives.
    Start(0);
    for (const auto& method : ForwardedMethods())
    {
        SCOPED_TRACE(method.path);
        const auto reply = CallRaw(m_agent, method.path);
        EXPECT_EQ(reply.status.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
        EXPECT_EQ(reply.status.error_message(), "Too many requests. Try again later.");
    }
    // The health check is served although the ticket limit is zero.
    EXPECT_TRUE(CallRaw(m_agent, "/Brix.Common.Services.HealthCheck.ServerHealthcheck/ServerHealthcheck")
                    .status.ok());
    EXPECT_EQ(m_responder->ReceivedCount(), 0u);
}

TEST_F(ForwardingTest, ThousandConcurrentCallsOverTheLimitAreRefused)
{
    // The responder keeps every request unanswered (in its received list).
    m_answer = [](const MessagePtr&) { return MessagePtr(); };
    // With 600 handlers and 550 tickets, 50 handlers stay free to refuse calls while the others
    // hold pending requests.
    Start(550, {}, 600);
    constexpr int kCalls = 1000;
    grpc::GenericStub stub(m_agent);
    // Held by pointer so that the contexts keep their addresses when the vector grows during
    // running calls.
    std::vector<std::unique_ptr<grpc::ClientContext>> contexts;
    // Sized in advance for the same reason: running calls hold the addresses of its elements.
    std::vector<grpc::ByteBuffer> received(kCalls);
    grpc::Slice empty("");
    grpc::ByteBuffer sent(&empty, 1);
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    int done = 0;
    int refused = 0;
    const auto path = MethodNamed("/PublishLog").path;
    for (int i = 0; i < kCalls; ++i)
    {
        contexts.push_back(std::make_unique<grpc::ClientContext>());
        stub.UnaryCall(contexts.back().get(), path, {}, &sent, &received[i],
                       [&](grpc::Status status)
                       {
                           std::lock_guard lock(doneMutex);
                           ++done;
                           // Checks the text as well as the code, so a RESOURCE_EXHAUSTED from
                           // another source is not counted as a refusal.
                           if (status.error_code() == grpc::StatusCode::RESOURCE_EXHAUSTED &&
                               status.error_message() == "Too many requests. Try again later.")
                               ++refused;
                           doneSignal.notify_all();
                       });
    }
    {
        std::unique_lock lock(doneMutex);
        // Of 1000 calls 550 take a ticket and stay pending, so 1000 - 550 = 450 complete now. The
        // time limit turns a missing completion into a failure instead of a hang.
        ASSERT_TRUE(doneSignal.wait_for(lock, std::chrono::seconds(60), [&] { return done == 450; }));
        EXPECT_EQ(refused, 450);
    }
    ASSERT_TRUE(Brix::Testing::WaitUntil([&] { return m_responder->ReceivedCount() == 550; }));
    const auto manager = std::dynamic_pointer_cast<Brix::NetworkGrpc::Server::CRequestCounterManager>(
        m_endpoint->proxy->GetRequestCounterManager());
    const std::string ticketName = "Brix.Common.Services.Replication.PublishLogRequest";
    // The count stands at the limit: pending calls keep their tickets, and refused calls have left
    // nothing in it.
    EXPECT_EQ(manager->GetCount(ticketName), 550);
    // A refused publish-log ticket bounces the static-object requests.
    EXPECT_EQ(CallRaw(m_agent, MethodNamed("/GetStaticObjects").path).status.error_code(),
              grpc::StatusCode::RESOURCE_EXHAUSTED);
    {
        std::lock_guard lock(m_responder->mutex);
        for (const auto& request : m_responder->received)
            m_responder->SendMessage(
                Respond<Message::Replication::CRpcPublishLogResponse>(RequestIdOf(request), "ok"));
    }
    std::unique_lock lock(doneMutex);
    ASSERT_TRUE(doneSignal.wait_for(lock, std::chrono::seconds(60), [&] { return done == kCalls; }));
    // Unchanged from the first check, so the remaining 550 completions were not refusals.
    EXPECT_EQ(refused, 450);
    lock.unlock();
    // Tickets may come back shortly after the replies have left, so the count is polled.
    ASSERT_TRUE(Brix::Testing::WaitUntil([&] { return manager->GetCount(ticketName) == 0; }));
}

TEST_F(ForwardingTest, StopWithCallsPendingReleasesEveryTicket)
{
    m_answer = [](const MessagePtr&) { return MessagePtr(); };
    Start(550);
    constexpr int kCalls = 6;
    std::vector<std::thread> clients;
    // Atomic because the client threads add to it concurrently.
    std::atomic<int> failed{0};
    for (int i = 0; i < kCalls; ++i)
        clients.emplace_back(
            [&]
            {
                if (!CallRaw(m_agent, MethodNamed("/PublishLog").path).status.ok())
                    ++failed;
            });
    // The stop must find the six calls pending, so the test waits until the responder holds their
    // requests.
    ASSERT_TRUE(Brix::Testing::WaitUntil([&] { return m_responder->ReceivedCount() == kCalls; }));
    const auto manager = std::dynamic_pointer_cast<Brix::NetworkGrpc::Server::CRequestCounterManager>(
        m_endpoint->proxy->GetRequestCounterManager());
    EXPECT_EQ(manager->GetCount("Brix.Common.Services.Replication.PublishLogRequest"), kCalls);
    m_server.Stop();
    m_endpoint->Stop(true);
    // The join also proves that the calls returned; CallRaw's deadline bounds the wait.
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(failed.load(), kCalls);
    // Read once without polling: after the stop the tickets must already be back.
    EXPECT_EQ(manager->GetCount("Brix.Common.Services.Replication.PublishLogRequest"), 0);
    // A response that comes after the stop finds nothing to deliver.
    std::lock_guard lock(m_responder->mutex);
    // Goes straight to the lister because the endpoint module has stopped.
    m_endpoint->lister->Dispatch(
        Respond<Message::Replication::CRpcPublishLogResponse>(RequestIdOf(m_responder->received[0]), "late"));
}

TEST_F(ForwardingTest, MalformedPayloadIsAnsweredWithAnError)
{
    m_answer = [](const MessagePtr& request)
    { return Respond<Message::Replication::CRpcPublishLogResponse>(RequestIdOf(request), "ok"); };
    Start();
    // A set high bit says that another byte of the number follows. Here the fourth byte still has
    // it set and the body ends, so the first field tag is incomplete.
    const auto reply = CallRaw(m_agent, MethodNamed("/PublishLog").path, "\xff\xff\xff\xff");
    EXPECT_EQ(reply.status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    // Parsing comes before posting, so the bad request does not reach the bus.
    EXPECT_EQ(m_responder->ReceivedCount(), 0u);
    EXPECT_TRUE(CallRaw(m_agent, MethodNamed("/PublishLog").path).status.ok());
}

TEST_F(ForwardingTest, MalformedBodiesAreRefusedAndLeaveNothingBehind)
{
    m_answer = [](const MessagePtr&) { return MessagePtr(); };
    Start();
    const std::string healthCheck = "/Brix.Common.Services.HealthCheck.ServerHealthcheck/ServerHealthcheck";
    // Two kinds of body that no request message parses, each with up to 512
    // random bytes after its head: 0xff opens a field tag of wire type 7,
    // which does not exist; 0x7a opens field 15 as bytes whose length
    // (2^27) runs past the end of the body.
    std::mt19937 random(55);
    // Even indexes get the first head and odd ones the second. The fixed seed repeats the same
    // bodies in every run, and CallMany asks for one body at a time, so the generator needs no
    // lock.
    const auto malformed = [&](int i)
    {
        // 0x7a is 15 * 8 + 2, field 15 with wire type 2. In the length, the three 0x80 bytes add
        // nothing but shift the final 0x40 by 21 bits: 64 * 2^21 = 2^27.
        std::string body = i % 2 == 0 ? std::string("\xff") : std::string("\x7a\x80\x80\x80\x40", 5);
        // The remainder is between 0 and 512, so a body may also consist of its head alone.
        for (auto n = random() % 513; n > 0; --n)
            body.push_back(static_cast<char>(random()));
        return body;
    };
    const auto healthy = [](int) { return std::string(); };
    // Fills caches and pools with calls that succeed before the heap is measured, so that their
    // growth is not mistaken for a leak.
    EXPECT_EQ(CallMany(m_anonymous, healthCheck, 10000, healthy), (CallCodes{{grpc::StatusCode::OK, 10000}}));
    const auto warm = LiveHeapBytes();
    // These two forwarded methods are open without a certificate, so their bodies get as far as
    // the parser.
    for (const auto& suffix : {"/EnrollEntity", "/GenerateDeviceFingerprintSalt"})
        for (int round = 0; round < 5; ++round)
        {
            SCOPED_TRACE(std::string(suffix) + " round " + std::to_string(round));
            // Comparing the whole map also excludes other outcomes: a single call with a different
            // code would add a key and lower the count.
            EXPECT_EQ(CallMany(m_anonymous, MethodNamed(suffix).path, 10000, malformed),
                      (CallCodes{{grpc::StatusCode::INVALID_ARGUMENT, 10000}}));
            EXPECT_TRUE(CallRaw(m_anonymous, healthCheck).status.ok());
            // Whatever a refused call leaves behind adds up over 10,000 calls;
            // the margin covers the allocator's and gRPC's caches.
            EXPECT_LT(LiveHeapBytes() - warm, 32 << 20);
        }
    EXPECT_EQ(m_responder->ReceivedCount(), 0u);
    // CallMany gives codes without texts, so one more call checks the message.
    const auto reply = CallRaw(m_anonymous, MethodNamed("/EnrollEntity").path, "\xff");
    EXPECT_EQ(reply.status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_EQ(reply.status.error_message(), "Unable to parse request");
}

TEST_F(ForwardingTest, StreamingMethodIsNotServed)
{
    m_answer = [](const MessagePtr&) { return MessagePtr(); };
    Start();
    // Uses the channel with a certificate, so a missing certificate cannot be the reason for the
    // refusal.
    const auto reply =
        CallRaw(m_agent,
                "/Brix.Common.Services.Replication.GetStaticObjectsDataStreaming/GetStaticObjectsDataStream");
    EXPECT_EQ(reply.status.error_code(), grpc::StatusCode::UNIMPLEMENTED);
}

}  // namespace
