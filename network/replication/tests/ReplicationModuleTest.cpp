// The Replication module in a kernel of its own against an installed
// MariaDB database, reached through the agent endpoint over loopback TLS, with
// a responder that answers the session-token lookups from a table.
#include <gmock/gmock.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cstdlib>

#include "DataDefinition/Logs/queuelogitem_proto.pb.h"
#include "Services/OpenXDRIngress/open_xdr_ingress.grpc.pb.h"
#include "Services/Replication/rpc_publish_log.grpc.pb.h"
#include "Services/ServerInfo/rpc_get_server_info.grpc.pb.h"
#include "database/etl/utils/DisabledLogsFilter.h"
#include "database/logqueue/LogMapper.h"
#include "database/logs/SymbolContainer.h"
#include "database/mappers/ReplicationVersionManagerMapper.h"
#include "database/odbc/OtlConnect.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ResultRows.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/StatusLogger.h"
#include "infrastructure/utilities/replication/LogFilter.h"
#include "infrastructure/utilities/replication/ObjectHasher.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/interfaces/PrometheusMetrics.h"
#include "kernel/metrics/Registry.h"
#include "kernel/module/UtcTime.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/Logs.h"
#include "messages/catalogue/Replication.h"
#include "messages/catalogue/ServerInfo.h"
#include "messages/logs/EventLogPersisted.h"
#include "messages/logs/StatusLogReceived.h"
#include "network/agentserver/testing/AgentEndpointServer.h"
#include "network/agentserver/testing/ResponderModule.h"
#include "network/replication/ReplicationModule.h"
#include "network/replication/ReplicationRequestProcessor.h"
#include "network/replication/testing/ReplicationKernel.h"

namespace Brix::Testing
{
namespace
{

namespace Auth = Brix::Common::Services::Authentication;
namespace Rep = Brix::Common::Services::Replication;
namespace Ingress = Brix::Common::Microservices::OpenXDRIngress;
namespace Msg = Brix::Common::Message;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using MessagePtr = std::shared_ptr<Brix::Common::Kernel::IMessage>;

// An event log type with a source computer column, and a type to disable.
constexpr std::int32_t kHistoryType = 96;
// Symbol that holds the source computer's uuid in a log's container; the publish test reads it
// back to see which computer a row was stored under.
constexpr std::int32_t kSourceSymbol = 1738;
// Must stay the same number as the text given to QUOR_LOG_BLACKLIST in the publish test, which is
// written out there as "93".
constexpr std::int32_t kBlacklisted = 93;

// Keeps only the latest text of each scope, since a second status for the same scope overwrites
// the first. The mutex is needed because tests poll Text while the running module may be writing.
class CRecordingStatus : public Products::Common::Brix::TraceLog::IStatusLogger
{
public:
    void AddStatusLog(const std::string& text, const std::string& scope) override
    {
        std::lock_guard lock(mutex);
        texts[scope] = text;
    }
    std::string Text(const std::string& scope)
    {
        std::lock_guard lock(mutex);
        // An unknown scope yields an empty string, because operator[] inserts one. The statistics
        // test relies on this when it waits for the text to become non-empty.
        return texts[scope];
    }
    std::mutex mutex;
    std::map<std::string, std::string> texts;
};

class CMetrics : public Brix::Common::Kernel::IPrometheusMetricsResource
{
public:
    Brix::Common::Kernel::ResourceType GetResourceType() const override
    {
        return Brix::Common::Kernel::ResourceType::Metrics;
    }
    std::shared_ptr<prometheus::Registry> GetRegistry() const override { return registry; }
    // Created together with the resource and shared with the module, so a test can collect from
    // the same registry that the module fills.
    std::shared_ptr<prometheus::Registry> registry = std::make_shared<prometheus::Registry>();
};

Auth::SessionTokenClaims Token(const std::string& value)
{
    Auth::SessionTokenClaims claims;
    claims.set_token_value(value);
    return claims;
}

Brix::Common::DataDefinition::Replication::ReplicationLog Log(std::int32_t type, std::int32_t severity,
                                                              const std::string& source)
{
    return TestReplicationLog(type, severity, source);
}

// One installed database serves the whole suite, while the kernel, the endpoint, the status logger
// and the device uuid are new for each test. SetUp prepares the kernel but does not start it; each
// test calls Start itself, after it has set the environment variables or replaced the
// collaborators it needs.
class ReplicationModuleTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Owned through a raw static pointer until TearDownTestSuite deletes it, so the schema is
        // installed once and not before every test.
        s_database = new CPooledScratchDatabase("brixreplmod");
        otl_connect connection;
        connection.rlogon(s_database->Cs().c_str(), 0);
        Brix::Testing::InstallFromTemplate(connection);
        connection.logoff();
    }
    static void TearDownTestSuite() { delete s_database; }

    void SetUp() override
    {
        // The database outlives a single test, so rows left by an earlier one must go first. A
        // queue row would upset the row counts, and a leftover local peer uuid could make the next
        // start fail.
        for (const char* table : {"tbl_log_queue", "tbl_replication_id_list", "tbl_replication_local_peer",
                                  "tbl_replication_log_filter"})
            ExecuteOn(s_database->Cs(), std::string("DELETE FROM ") + table);
        // The status logger is global to the process. The old one is kept here and put back in
        // TearDown, so the recorder does not stay installed after the test.
        m_previousStatus = Brix::Common::TraceLog::LoggersModuleState::GetStatusLogger();
        Brix::Common::TraceLog::LoggersModuleState::SetLogger(m_status);
        // A random computer for each test, so nothing remembered about one device can influence
        // the next test.
        m_device = boost::uuids::to_string(boost::uuids::random_generator()());
        m_kernel = std::make_unique<CReplicationKernel>(s_database->Pool());
        // The table the responder answers from: token-A belongs to this test's device. Tests that
        // want a refusal send some other token text.
        m_kernel->tokens = {{"token-A", m_device}};
        m_kernel->resources.collection->AddResource(m_metrics, true);
    }

    void TearDown() override
    {
        // The endpoint works on the kernel's resource collection, so it goes before the kernel.
        // The logger is restored only after both are gone.
        m_endpoint.reset();
        m_kernel.reset();
        Brix::Common::TraceLog::LoggersModuleState::SetLogger(m_previousStatus);
        // Unset here and not in the tests, because TearDown also runs after a fatal assertion has
        // ended a test early.
        unsetenv("QUOR_LOG_BLACKLIST");
        unsetenv("QUOR_REPLICATION_MAX_UNPROCESSED_LOGS");
    }

    // Starts the module first and then the endpoint on top of it. If the module's start throws, no
    // endpoint or channel is created. The short default interval lets the persist thread write
    // soon; a test that wants to rule that thread out passes a long one.
    void Start(std::chrono::milliseconds persistInterval = std::chrono::milliseconds(20))
    {
        m_kernel->Start(persistInterval);
        m_endpoint = std::make_unique<CAgentEndpointServer>(m_kernel->resources.collection);
        m_channel = m_endpoint->AgentChannel();
    }

    // Stub, request and response types are all deduced from the method pointer, so one helper
    // serves each of the services. A refusal such as BUSY is an ordinary answer with a successful
    // gRPC status; only a transport or server error fails the expectation, and then a default
    // response is returned.
    template <class Stub, class Request, class Response>
    Response Call(grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Response*),
                  const Request& request)
    {
        Stub stub(m_channel);
        grpc::ClientContext context;
        // Bounds a handler that never answers: the call fails after 20 seconds and does not hang
        // the test run.
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
        // Without this, a call made before the channel is connected could fail at once as
        // unavailable; with it the call waits, up to the deadline.
        context.set_wait_for_ready(true);
        Response response;
        const auto status = (stub.*method)(&context, request, &response);
        EXPECT_TRUE(status.ok()) << status.error_message();
        return response;
    }

    Rep::PublishLogResponse Publish(
        const std::vector<Brix::Common::DataDefinition::Replication::ReplicationLog>& logs,
        const std::string& token = "token-A")
    {
        Rep::PublishLogRequest request;
        *request.mutable_session_token() = Token(token);
        for (const auto& log : logs)
            *request.add_logs() = log;
        return Call(&Rep::PublishLog::Stub::PublishLog, request);
    }

    // Asks as the device of token-A whether the given id is the one the server expects next. The
    // answer carries that expected id and whether a full keyframe is preferred.
    Rep::CheckReplicationConsistencyResponse Check(std::int64_t expected)
    {
        Rep::CheckReplicationConsistencyRequest request;
        *request.mutable_session_token() = Token("token-A");
        request.set_expectedlastreplicationid(expected);
        return Call(&Rep::PublishLog::Stub::CheckReplicationConsistency, request);
    }

    // The queue rows of a topic, in order, parsed as log items.
    std::vector<Brix::Common::DataDefinition::Logs::QueueLogItems> QueuedItems()
    {
        return QueuedLogItems(s_database->Cs());
    }

    // The message has no response, so the helper waits for the trace line that the module writes
    // on a state change. Each call must therefore cause such a line, or it fails on the timeout.
    // The assertions leave only this helper, not the calling test.
    void SendPerformanceState(std::int64_t state)
    {
        auto symbols = std::make_shared<Brix::Common::Logs::CSymbolContainer>();
        // The state is sent as that of this very server, by using the product instance id from the
        // install configuration.
        symbols->AddUuid(2473,
                         std::string(m_kernel->resources.collection
                                         ->GetResourceAs<Brix::Common::Kernel::IInstallConfigurationResource>(
                                             Brix::Common::Kernel::ResourceType::InstallConfiguration)
                                         ->GetProductInstanceID()));
        symbols->AddInt64(2496, state);
        auto message = std::make_shared<Msg::Logs::CEventLogPersisted>(131, symbols);
        // 10316 is the last of the asynchronous types in the module's bindings, so this checks
        // that the message will be routed to it.
        ASSERT_EQ(static_cast<int>(message->GetType()), 10316);
        // Counted before sending; taken afterwards, the count could already include the new line
        // and the wait would never be satisfied.
        const auto sent = m_capture.Count("Server state changed to");
        m_kernel->asker->SendMessage(message);
        ASSERT_TRUE(WaitUntil([&] { return m_capture.Count("Server state changed to") > sent; }));
    }

    static CPooledScratchDatabase* s_database;
    // GoogleTest builds a new fixture object for each test, and this member exists before SetUp
    // runs, so start-up lines are captured as well.
    CLogCapture m_capture;
    std::shared_ptr<CRecordingStatus> m_status = std::make_shared<CRecordingStatus>();
    std::shared_ptr<Products::Common::Brix::TraceLog::IStatusLogger> m_previousStatus;
    std::shared_ptr<CMetrics> m_metrics = std::make_shared<CMetrics>();
    std::unique_ptr<CReplicationKernel> m_kernel;
    std::unique_ptr<CAgentEndpointServer> m_endpoint;
    std::shared_ptr<grpc::Channel> m_channel;
    std::string m_device;
};

CPooledScratchDatabase* ReplicationModuleTest::s_database = nullptr;

TEST_F(ReplicationModuleTest, ServerInfoLogFilterAndConsistency)
{
    Start();
    // The 13 bindings: synchronous types ascending, then asynchronous ones.
    std::vector<Brix::Common::Kernel::MessageType> types;
    // The order matters in the comparison below: eight synchronous types from 547 to 724, then
    // five asynchronous ones from 189 to 10316.
    m_kernel->module->GetRequestProcessor()->GetRegisteredMessageTypes(types);
    std::vector<int> numbers(types.begin(), types.end());
    EXPECT_EQ(numbers, (std::vector<int>{547, 549, 551, 618, 620, 689, 722, 724, 189, 553, 619, 662, 10316}));
    Brix::Common::Services::ServerInfo::GetServerInfoRequest info;
    *info.mutable_session_token() = Token("token-A");
    const auto server = Call(&Brix::Common::Services::ServerInfo::GetServerInfo::Stub::GetServerInfo, info);
    EXPECT_EQ(server.status().status(), Rep::ResponseStatus::OK);
    EXPECT_EQ(server.server_app_id(), "com.varn.apps.business.brix.server.linux");
    EXPECT_EQ(server.server_version(), "13.1.550.0");

    Rep::GetLogFilterRequest filter;
    *filter.mutable_session_token() = Token("token-A");
    const auto full = Call(&Rep::PublishLog::Stub::GetLogFilter, filter);
    EXPECT_EQ(full.status().status(), Rep::ResponseStatus::OK);
    EXPECT_GT(full.log_filter().log_filters_size(), 0);
    // Read directly from the version manager, to compare with what the endpoint does. A SHA-256 in
    // hex is 64 characters.
    const std::string hash = m_kernel->versions->GetLogFilter("")->GetHash();
    EXPECT_EQ(hash.size(), 64u);
    // A client that already holds the current filter names its hash and gets an answer without the
    // filter.
    filter.mutable_if_changed_hash()->set_hash_sha256(hash);
    EXPECT_FALSE(Call(&Rep::PublishLog::Stub::GetLogFilter, filter).has_log_filter());
    std::string upper = hash;
    // The comparison is on the exact text: the same digest in upper case counts as a different
    // one, and the full filter is sent again.
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    filter.mutable_if_changed_hash()->set_hash_sha256(upper);
    EXPECT_TRUE(Call(&Rep::PublishLog::Stub::GetLogFilter, filter).has_log_filter());

    // The id tables are empty and the device is new, so 5 cannot match. The answer proposes a
    // keyframe and names the id to continue from, and sending that id back in the next check
    // counts as in sync.
    const auto unknown = Check(5);
    EXPECT_TRUE(unknown.preferkeyframe());
    const auto inSync = Check(unknown.nexttransactionid());
    EXPECT_FALSE(inSync.preferkeyframe());
    EXPECT_EQ(inSync.status().status(), Rep::ResponseStatus::OK);

    // A refresh request makes the server want a keyframe from this device again, even though the
    // id it reports next still matches.
    auto refresh = std::make_shared<Msg::Logs::CRefreshAgentStateRequest>();
    refresh->GetComputerUuid().set_uuid(m_device);
    m_kernel->asker->SendRequestAs<Msg::Logs::CRefreshAgentStateResponse>(refresh, 10);
    EXPECT_TRUE(Check(inSync.nexttransactionid()).preferkeyframe());

    // The token reaches the trace log only as its digest.
    for (const auto& line : m_capture.Lines())
        EXPECT_EQ(line.find("token-A"), std::string::npos) << line;
    // Shows that the token was traced at all; without this the search above would also pass on a
    // log that never mentioned it.
    EXPECT_TRUE(m_capture.Contains(Brix::Common::Replication::CObjectHasher::ComputeSHA256Hex("token-A")));
}

TEST_F(ReplicationModuleTest, RequestChecksRefuseWithTheTokenStatus)
{
    Start();
    const struct
    {
        // No value means the session token field is left out of the request altogether.
        std::optional<std::string> token;
        Rep::ResponseStatus::StatusCode status;
        Auth::TokenStatus authentication;
    } cases[] = {{std::nullopt, Rep::ResponseStatus::AUTHENTICATION_FAILURE, Auth::TOKEN_INVALID},
                 {"revoked", Rep::ResponseStatus::AUTHENTICATION_FAILURE, Auth::TOKEN_REVOKED},
                 {"expired", Rep::ResponseStatus::AUTHENTICATION_FAILURE, Auth::TOKEN_EXPIRED},
                 {"no-computer", Rep::ResponseStatus::AUTHENTICATION_FAILURE, Auth::TOKEN_INVALID}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.token.value_or("none"));
        // Lookups are counted around each call. A request without a token is refused without
        // asking the authentication responder, while each given token costs exactly one lookup.
        const auto asked = m_kernel->authentication->ReceivedCount();
        Brix::Common::Services::ServerInfo::GetServerInfoRequest request;
        if (c.token)
            *request.mutable_session_token() = Token(*c.token);
        const auto answer =
            Call(&Brix::Common::Services::ServerInfo::GetServerInfo::Stub::GetServerInfo, request);
        EXPECT_EQ(answer.status().status(), c.status);
        EXPECT_EQ(answer.status().authentication_status(), c.authentication);
        // A refused answer must not carry the server's details along with its error status.
        EXPECT_TRUE(answer.server_app_id().empty());
        EXPECT_EQ(m_kernel->authentication->ReceivedCount(), asked + (c.token ? 1 : 0));
    }
    // The client sees the same TOKEN_INVALID as for an absent token; only this trace line tells
    // the two cases apart, and it names the token by its digest.
    EXPECT_TRUE(m_capture.Contains("VerifyDeviceAuthenticationToken: Verification of authentication token: " +
                                   Brix::Common::Replication::CObjectHasher::ComputeSHA256Hex("no-computer") +
                                   " failed because of missing DeviceEntityClaims"));

    // A request that waited more than 30 seconds is BUSY before its token is looked at.
    auto old = std::make_shared<Msg::ServerInfo::CRpcGetServerInfoRequest>();
    // 31 seconds is just past the limit of 30. The message goes straight to the module, because
    // the test has to choose the received time itself.
    old->SetReceivedTime(Brix::Common::Module::ToUtcTime(std::time(nullptr) - 31));
    *old->GetRequest().mutable_session_token() = Token("token-A");
    const auto asked = m_kernel->authentication->ReceivedCount();
    const auto busy = m_kernel->asker->SendRequestAs<Msg::ServerInfo::CRpcGetServerInfoResponse>(old, 10);
    EXPECT_EQ(std::as_const(*busy).GetResponse().status().status(), Rep::ResponseStatus::BUSY);
    // The unset authentication status and the unchanged lookup count both show that the age check
    // came first.
    EXPECT_EQ(std::as_const(*busy).GetResponse().status().authentication_status(), Auth::STATUS_UNSPECIFIED);
    EXPECT_EQ(m_kernel->authentication->ReceivedCount(), asked);
    EXPECT_TRUE(m_capture.Contains("RpcGetServerInfoHandler: Token validation failure"));
}

TEST_F(ReplicationModuleTest, PublishedLogsAreStoredUnderTheTokensComputerBeforeTheAnswer)
{
    setenv("QUOR_LOG_BLACKLIST", "93", 1);
    // The filter's clock is this variable, so the test decides when time passes and need not wait.
    std::int64_t filterNow = 1'000'000'000'000LL;
    m_kernel->disabledLogs =
        std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils::CETLDisabledLogsFilter>(
            m_status, [&] { return filterNow; });
    Start();
    // The logs claim to come from this computer, which is not the one the token belongs to.
    const std::string other = boost::uuids::to_string(boost::uuids::random_generator()());
    // Of these eight logs one survives. 9999 is an unknown type, 93 is blacklisted through the
    // environment, and 6, 163, 223, 205 and 206 are types that only the server may write. The
    // request as a whole still answers OK.
    const auto answer = Publish({Log(kHistoryType, 4, other), Log(9999, 4, other),
                                 Log(kBlacklisted, 4, other), Log(6, 4, other), Log(163, 4, other),
                                 Log(223, 4, other), Log(205, 4, other), Log(206, 4, other)});
    EXPECT_EQ(answer.status().status(), Rep::ResponseStatus::OK);
    // The answer came after the commit: the row is there now.
    const auto rows = QueuedItems();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].logs_size(), 1);
    const Brix::Common::Logs::CSymbolContainer stored(rows[0].logs(0).log_data());
    // The source column holds the token's device and not the uuid the log was sent with, so an
    // agent cannot write logs in another computer's name.
    EXPECT_EQ(stored.GetUuid(kSourceSymbol).uuid(), m_device);
    EXPECT_EQ(m_capture.Count("RpcPublishLogHandler: Received log of unknown type 9999"), 1);
    EXPECT_EQ(m_capture.Count("RpcPublishLogHandler: Refused log types that only the server writes "
                              "(COMPUTER_CONNECTED_EVENT, THREATSMUTE2_EVENT, THREATSMUTEBRIXTOORVATH_EVENT, "
                              "THREATSMUTEORVATHTOBRIX_EVENT, THREATSMUTEGROUP_EVENT) from computer " +
                              m_device),
              1);
    // With the clock moved on, the next publish brings the filter's summary up to date, even
    // though it has no logs. It counts the one blacklisted log; the refused server-only types are
    // not counted as disabled.
    filterNow += 15'000'000'000LL;
    Publish({});
    const std::string disabled = m_status->Text("Disabled Logs");
    EXPECT_THAT(disabled, testing::HasSubstr("THREAT_EVENT: 1 logs disabled"));
    EXPECT_THAT(disabled, testing::Not(testing::HasSubstr("COMPUTER_CONNECTED_EVENT:")));

    // An agent's message without a required field, which no generated
    // client would send, arrives as the endpoint parses it.
    auto broken = std::make_shared<Msg::Replication::CRpcPublishLogRequest>();
    // A current time, so that the request gets past the age check and reaches the integrity check.
    broken->SetReceivedTime(Brix::Common::Module::ToUtcTime(std::time(nullptr)));
    *broken->GetRequest().mutable_session_token() = Token("token-A");
    *broken->GetRequest().add_logs() = Log(kHistoryType, 4, other);
    // Only type and severity are set on this second log. The first one is complete, yet it is not
    // stored either: one broken log refuses the whole request, and the queue still has its single
    // row.
    auto* incomplete = broken->GetRequest().add_logs();
    incomplete->set_log_type(kHistoryType);
    incomplete->set_log_severity(4);
    const auto refused = m_kernel->asker->SendRequestAs<Msg::Replication::CRpcPublishLogResponse>(broken, 10);
    EXPECT_EQ(std::as_const(*refused).GetResponse().status().status(), Rep::ResponseStatus::INTERNAL_ERROR);
    EXPECT_TRUE(
        m_capture.Contains("RpcPublishLogHandler: Failed to process request with error: Log DTO integrity "
                           "check failure"));
    EXPECT_EQ(QueuedItems().size(), 1u);
}

TEST_F(ReplicationModuleTest, AFullBatchPersistsAtOnceAndAFailedWriteAnswersInternalError)
{
    // The persist thread waits an hour: only the handler's own persist writes.
    Start(std::chrono::hours(1));
    // Exactly the threshold number of logs, the smallest batch that the handler is expected to
    // write by itself.
    std::vector<Brix::Common::DataDefinition::Replication::ReplicationLog> logs(
        Brix::Replication::CReplicationModule::kPersistThreshold, Log(kHistoryType, 4, m_device));
    EXPECT_EQ(Publish(logs).status().status(), Rep::ResponseStatus::OK);
    std::size_t stored = 0;
    // Logs are summed over the rows, because how many of them share one queue row is not what is
    // tested here.
    for (const auto& row : QueuedItems())
        stored += static_cast<std::size_t>(row.logs_size());
    EXPECT_EQ(stored, logs.size());

    // Makes the database reject each insert, so the same batch that was just accepted now fails
    // only in the write.
    ExecuteOn(s_database->Cs(),
              "CREATE TRIGGER log_queue_refuse BEFORE INSERT ON tbl_log_queue FOR EACH ROW "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'queue refused'");
    const auto failed = Publish(logs);
    // Dropped before the expectations are looked at, because the database is shared and a
    // remaining trigger would break later tests.
    ExecuteOn(s_database->Cs(), "DROP TRIGGER log_queue_refuse");
    EXPECT_EQ(failed.status().status(), Rep::ResponseStatus::INTERNAL_ERROR);
    EXPECT_EQ(m_capture.Count("PersistLogs failed with: "), 1);
}

TEST_F(ReplicationModuleTest, LogIngressRowsCarryNoTokenAndNoPendingLogs)
{
    Start();
    Publish({Log(kHistoryType, 4, m_device)});
    // Taken after one ordinary log is stored, so the later comparison shows that the ingress row
    // adds nothing to the count.
    const auto pending = m_kernel->logMapper->GetNumberOfPendingLogs();
    Ingress::SendECSLogsRequest request;
    *request.mutable_session_token() = Token("token-A");
    request.add_ecs_logs("first record");
    request.add_ecs_logs("second record");
    const auto answer = Call(&Ingress::OpenXDRIngress::Stub::SendECSLogs, request);
    EXPECT_EQ(answer.status().status(), Rep::ResponseStatus::OK);

    otl_connect connection;
    connection.rlogon(s_database->Cs().c_str(), 0);
    // The blob is binary, so it is fetched as hex text and turned back into bytes before it is
    // parsed.
    const auto rows =
        ResultRows(connection, "SELECT HEX(log_blob) FROM tbl_log_queue WHERE topic = 'ecs_logs'");
    connection.logoff();
    ASSERT_EQ(rows.size(), 1u);
    Ingress::SendECSLogsRequest stored;
    ASSERT_TRUE(stored.ParseFromString(Brix::Common::Replication::CObjectHasher::HexToBinary(rows[0].at(0))));
    // The request is stored with both records but stripped of its session token, so no credential
    // ends up in the queue table.
    EXPECT_FALSE(stored.has_session_token());
    EXPECT_EQ(stored.ecs_logs_size(), 2);
    EXPECT_EQ(m_kernel->logMapper->GetNumberOfPendingLogs(), pending);
    std::int64_t last = 0, items = 0;
    bool end = false;
    // Reading the queue from id 0 finds one item, the published log. The ingress row lies in the
    // same table under its own topic and is passed over.
    const auto batch = m_kernel->logMapper->GetLogItemsFromQueue(last, items, end);
    EXPECT_EQ(items, 1);

    ExecuteOn(s_database->Cs(),
              "CREATE TRIGGER log_queue_refuse BEFORE INSERT ON tbl_log_queue FOR EACH ROW "
              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'queue refused'");
    const auto refused = Call(&Ingress::OpenXDRIngress::Stub::SendECSLogs, request);
    ExecuteOn(s_database->Cs(), "DROP TRIGGER log_queue_refuse");
    EXPECT_EQ(refused.status().status(), Rep::ResponseStatus::INTERNAL_ERROR);
}

TEST_F(ReplicationModuleTest, PerformanceStateLimitsKeyframeSuggestions)
{
    Start();
    // In this state keyframe suggestions are rationed by time. The first check is OK, one made 600
    // later on the kernel's clock is BUSY, and one 1800 after the first is OK again.
    SendPerformanceState(0x0710000000000251LL);
    EXPECT_EQ(Check(-1).status().status(), Rep::ResponseStatus::OK);
    m_kernel->now += 600;
    EXPECT_EQ(Check(-1).status().status(), Rep::ResponseStatus::BUSY);
    m_kernel->now += 1200;
    EXPECT_EQ(Check(-1).status().status(), Rep::ResponseStatus::OK);
    // In this state the check is refused, but the answer still names the next transaction id.
    SendPerformanceState(0x0710000000000252LL);
    const auto overloaded = Check(-1);
    EXPECT_EQ(overloaded.status().status(), Rep::ResponseStatus::BUSY);
    EXPECT_NE(overloaded.nexttransactionid(), 0);
    // The clock has not moved since the last OK, which in the first state would be too soon. The
    // OK here shows that this state does not ration.
    SendPerformanceState(0x0710000000000250LL);
    EXPECT_EQ(Check(-1).status().status(), Rep::ResponseStatus::OK);

    // One status log of this server per event: severity and status value.
    ASSERT_TRUE(WaitUntil([&] { return m_kernel->asker->StatusLogs().size() == 3; }));
    // In the order the states were sent: the one ending in 251 gives severity 3, 252 gives 5 and
    // 250 gives 1.
    const std::pair<std::uint32_t, std::int64_t> expected[] = {
        {3, 0x071000000000021FLL}, {5, 0x0710000000000220LL}, {1, 0x071000000000021ELL}};
    const auto logs = m_kernel->asker->StatusLogs();
    for (std::size_t i = 0; i < 3; ++i)
    {
        // Casting to a reference throws if a message of another type was recorded, so a wrong
        // entry fails the test and is not read as a status log.
        const auto& log = dynamic_cast<const Msg::Logs::CStatusLogReceived&>(*logs[i]);
        const auto row = log.GetSymbolContainer()->GetRow(0);
        EXPECT_EQ(row->GetInt64(241), expected[i].first);
        EXPECT_EQ(row->GetInt64(247), expected[i].second);
        EXPECT_EQ(row->GetUuid(235).uuid(), m_kernel->module->GetProductInstanceId());
    }
}

TEST_F(ReplicationModuleTest, StatisticsAndMetricsAfterATick)
{
    Start();
    Publish({Log(kHistoryType, 4, m_device)});
    // Sent by hand so the test need not wait for the module's own tick. The message has no answer,
    // hence the wait for the text.
    m_kernel->asker->SendMessage(std::make_shared<Msg::Replication::CReplicationFlushStatistics>());
    ASSERT_TRUE(WaitUntil([&] { return !m_status->Text("Replication Statistics").empty(); }));
    EXPECT_THAT(m_status->Text("Replication Statistics"),
                testing::HasSubstr("Number of succesful logs replications: 1"));
    EXPECT_THAT(m_status->Text("Received logs"), testing::HasSubstr("Received in last minute: 1"));
    // Each outcome has to appear as a label, although only a success has happened, so the metric
    // shows zero counts too.
    std::set<std::string> labels;
    for (const auto& family : m_metrics->registry->Collect())
        if (family.name == "quor_replication_count")
            for (const auto& metric : family.metrics)
                for (const auto& label : metric.labels)
                    labels.insert(label.value);
    EXPECT_EQ(labels, (std::set<std::string>{"SUCCESS", "THROTTLED", "TIMEOUTED", "CANCELED",
                                             "INTERNAL_ERROR", "UNKNOWN"}));
}

TEST_F(ReplicationModuleTest, ADatabaseOfAnotherServerStopsTheStart)
{
    const std::string configured = m_kernel->resources.collection
                                       ->GetResourceAs<Brix::Common::Kernel::IInstallConfigurationResource>(
                                           Brix::Common::Kernel::ResourceType::InstallConfiguration)
                                       ->GetProductInstanceID();
    // The same UUID in upper case without dashes is the same server.
    std::string other = configured;
    other.erase(std::remove(other.begin(), other.end(), '-'), other.end());
    std::transform(other.begin(), other.end(), other.begin(), ::toupper);
    // UNHEX stores 16 raw bytes, so case and dashes are gone and the server must compare uuids and
    // not their text.
    ExecuteOn(s_database->Cs(),
              "INSERT INTO tbl_replication_local_peer (local_uuid) VALUES (UNHEX('" + other + "'))");
    Start();
    m_endpoint.reset();
    m_kernel->StopModule();

    // Thirty-two hex digits, that is sixteen bytes of 0xAB, which the trace line below shows as a
    // dashed uuid.
    ExecuteOn(s_database->Cs(), "UPDATE tbl_replication_local_peer SET local_uuid = UNHEX(REPEAT('ab', 16))");
    // Start throws while starting the module, before it creates an endpoint, so m_endpoint stays
    // empty as it was reset above.
    EXPECT_THAT([&] { Start(); },
                testing::ThrowsMessage<std::runtime_error>(
                    "CReplicationModuleBase: Peer uuid stored in database does not match peer "
                    "uuid stored in install configuration"));
    EXPECT_TRUE(
        m_capture.Contains("'abababab-abab-abab-abab-abababababab' does not match peer uuid stored in "
                           "install configuration: '" +
                           configured + "'"));
    m_kernel->module.reset();
}

TEST_F(ReplicationModuleTest, ABacklogAboveTheMaximumRefusesPublishingAtOnce)
{
    // A maximum of -1 is exceeded even by an empty buffer, since 0 is greater than -1. Throttling
    // therefore holds from the start, without having to build up a backlog.
    setenv("QUOR_REPLICATION_MAX_UNPROCESSED_LOGS", "-1", 1);
    Start();
    const auto asked = m_kernel->authentication->ReceivedCount();
    // A revoked token would normally give AUTHENTICATION_FAILURE. BUSY with no lookup made shows
    // that throttling is decided before the token is examined.
    EXPECT_EQ(Publish({Log(kHistoryType, 4, m_device)}, "revoked").status().status(),
              Rep::ResponseStatus::BUSY);
    EXPECT_EQ(m_kernel->authentication->ReceivedCount(), asked);
    EXPECT_TRUE(QueuedItems().empty());
    EXPECT_EQ(m_capture.Count("because server is throttling"), 1);
    for (const auto& line : m_capture.Lines())
    {
        if (line.find("because server is throttling") != std::string::npos)
        {
            // Pins the exact text of the line, including the two spaces between the closing brace
            // and the reason.
            EXPECT_NE(line.find("}  because"), std::string::npos) << line;
        }
    }
    EXPECT_THAT(
        m_status->Text("Replication Throttling"),
        testing::HasSubstr("Current throttling state is: THROTTLED\nCurrent logs count in buffer is: 0. "
                           "Max limit is: -1"));
}

}  // namespace
}  // namespace Brix::Testing
