/*
 * Runs the device enrolment handler directly, without an RPC layer, and collects on the bus what
 * it posts. A test builds a request, Enrol passes it to the handler, and the handler's messages
 * leave through the sender module and reach the recorder. They may arrive after the response is
 * back, so tests call Drain before they look at the recorder. MakeHandler can be called again
 * within a test: it replaces the handler, the storage factory and the cloned-device cache, while
 * the two modules and the response cache stay. The handler and the cloned-device cache read the
 * same `now`.
 */
#include "security/authentication/tests/DeviceEnrollmentHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "database/logs/SymbolContainer.h"
#include "database/mappers/interfaces/KeyValueAccessMapper.h"
#include "database/security/CredentialStorage.h"
#include "database/security/DeviceStorage.h"
#include "infrastructure/utilities/RandomGenerator.h"
#include "kernel/testing/ModuleStop.h"
#include "kernel/testing/PingMessages.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/Logs.h"
#include "security/authentication/AuthenticationModuleBridge.h"
#include "security/authentication/CloneDeviceHwfCache.h"
#include "security/authentication/DeviceInfoProvider.h"
#include "security/authentication/EnrollmentResponseCache.h"
#include "security/authentication/EventPublisher.h"
#include "security/authentication/MessageChannel.h"
#include "security/authentication/ReportDataRetriever.h"
#include "security/authentication/StorageFactory.h"
#include "security/authentication/interfaces/ISettingsLoader.h"
#include "security/authentication/interfaces/IStaticGroupsStorage.h"
#include "security/common/BlacklistStorage.h"
#include "security/common/FingerprintComparer.h"

namespace Brix::Testing::Enrollment
{

namespace Msg = Brix::Common::Message;
namespace Server = Brix::Authentication::Server;
using Brix::Common::Kernel::IMessage;

namespace
{

// The stored value that switches device enrolment off, and its key.
const std::string kEnrollmentSwitchKey = "GBMUHOJMNVDTNF-e89gyp13-0lzz-64z5-33wm-9z7np73z72fg";
const std::string kEnrollmentOff = "5f1b9e0a-73c2-4d8e-9a61-0b2f7c4e83d5";

// Plays back UUIDs given as text through the generator interface, which hands out raw bytes. The
// letter case of the text is therefore lost here, and whoever formats the bytes decides on the
// case again.
class CFixedUuidGenerator : public Brix::Common::Library::Random::CRandomGenerator
{
public:
    explicit CFixedUuidGenerator(std::vector<std::string> uuids) : m_uuids(std::move(uuids)) {}

    std::array<uint8_t, 16> GenerateUuid() override
    {
        // The index stops at the last entry, so with two UUIDs the calls use entries 0, 1, 1, 1
        // and so on. An empty list throws std::out_of_range: size() - 1 wraps to the largest
        // value, the minimum is m_next, and at(0) fails.
        const std::string& text = m_uuids.at(std::min(m_next, m_uuids.size() - 1));
        ++m_next;
        std::array<uint8_t, 16> bytes{};
        std::size_t at = 0;
        // Two characters make one byte, and the test i + 1 < size keeps a lone last character from
        // being read as a pair. The 36 characters of a UUID hold 4 dashes and 32 hex digits, which
        // fill the 16 bytes exactly. A shorter text leaves the remaining bytes zero.
        for (std::size_t i = 0; i + 1 < text.size() && at < bytes.size(); ++i)
        {
            if (text[i] == '-')
                continue;
            // "ABCDEF01-2345..." gives 0xAB from i = 0, then 0xCD from i = 2. The extra ++i below
            // skips the second digit of the pair; a dash moves on by one character only.
            // Characters that are not hex make std::stoi throw.
            bytes[at++] = static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16));
            ++i;
        }
        return bytes;
    }

private:
    std::vector<std::string> m_uuids;
    std::size_t m_next = 0;
};

}  // namespace

std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> FixedUuids(std::vector<std::string> uuids)
{
    return std::make_shared<CFixedUuidGenerator>(std::move(uuids));
}

// Starts from a complete Machine fingerprint and weakens it, so fields not touched here, such as
// the disks and the name, stay as Machine made them. The uuid is stored as a Digest, the form in
// which the tests also read a serial number back.
DeviceFingerprint Blacklisted(const std::string& name)
{
    DeviceFingerprint fingerprint = WithSerial(Machine(name), "To be filled by O.E.M.");
    fingerprint.mutable_bios_data()->set_uuid(Digest("00000000-0000-0000-0000-000000000000"));
    fingerprint.clear_networ_adapter_data();
    return fingerprint;
}

// Works on its own copy, so the caller's fingerprint is unchanged. The BIOS uuid itself is left in
// place; only the list of malformed fields gets an entry, and that mark is what the registration
// tests rely on.
DeviceFingerprint Malformed(DeviceFingerprint fingerprint)
{
    fingerprint.mutable_bios_data()->add_malformed_data(DeviceFingerprint::BIOS_UUID);
    return fingerprint;
}

// ---- Recorder ----

CEnrollmentRecorder::~CEnrollmentRecorder()
{
    // Stopping has to happen here, while m_mutex and m_received still exist. By the time a base
    // class destructor runs they are gone, and a message delivered then would touch destroyed
    // members.
    Stop(true);
}

void CEnrollmentRecorder::OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&)
{
    // The processor pointer has an empty deleter, so the subscription does not own the recorder:
    // an owning pointer made from `this` would delete it a second time. The recorder must
    // therefore outlive its subscription. kNoticeType is subscribed along with the enrolment
    // messages so that the marks sent by Drain go through the same inbox.
    SubscribeWithProcessor({Msg::StaticGroups::CNewComputerDetected::GetClassType(),
                            Msg::Logs::CEventLogReceived::GetClassType(),
                            Msg::Logs::CRefreshAgentStateRequest::GetClassType(), kNoticeType},
                           std::shared_ptr<Brix::Common::Module::IMessageProcessor>(this, [](auto*) {}));
}

void CEnrollmentRecorder::ProcessMessage(const std::shared_ptr<IMessage>& message)
{
    std::lock_guard lock(m_mutex);
    // A notice is only a mark for Drain. It is counted and not stored, so it never shows up among
    // the recorded messages.
    if (message->GetType() == kNoticeType)
    {
        ++m_marks;
        return;
    }
    m_received.push_back(message);
    if (const auto refresh = std::dynamic_pointer_cast<Msg::Logs::CRefreshAgentStateRequest>(message))
    {
        auto answer = std::make_shared<Msg::Logs::CRefreshAgentStateResponse>();
        // The request id is what ties the answer to the request that waits for it on the sender's
        // side, where SetUp registers this response type. The recorder does not subscribe to the
        // response type, so its own answer is not recorded.
        answer->SetRequestId(refresh->GetRequestId());
        SendMessage(answer);
    }
}

// Returns a snapshot taken under the lock, in order of arrival. Messages that come in later are
// not in it, so call Drain first when the test expects or rules out a message.
std::vector<std::shared_ptr<const Msg::StaticGroups::CNewComputerDetected>>
CEnrollmentRecorder::NewComputers()
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<const Msg::StaticGroups::CNewComputerDetected>> found;
    for (const auto& message : m_received)
        if (auto detected = std::dynamic_pointer_cast<Msg::StaticGroups::CNewComputerDetected>(message))
            found.push_back(detected);
    return found;
}

std::vector<std::shared_ptr<const Msg::Logs::CEventLogReceived>> CEnrollmentRecorder::Events()
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<const Msg::Logs::CEventLogReceived>> found;
    for (const auto& message : m_received)
        if (auto event = std::dynamic_pointer_cast<Msg::Logs::CEventLogReceived>(message))
            found.push_back(event);
    return found;
}

// Takes no lock of its own because Events() takes it. std::mutex is not recursive, so holding it
// here as well would block this thread for good.
std::vector<std::int32_t> CEnrollmentRecorder::EventLogTypes()
{
    std::vector<std::int32_t> types;
    for (const auto& event : Events())
        types.push_back(event->GetSymbolType());
    return types;
}

// Lists one uuid per refresh request in order of arrival; a computer refreshed twice appears
// twice.
std::vector<std::string> CEnrollmentRecorder::RefreshedComputers()
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> found;
    for (const auto& message : m_received)
        if (auto refresh = std::dynamic_pointer_cast<Msg::Logs::CRefreshAgentStateRequest>(message))
            found.push_back(refresh->GetComputerUuid().uuid());
    return found;
}

// Sends a mark after the messages of interest and waits until the recorder has counted it. This
// works because the mark is sent by the module enrolment posts through and is taken from the same
// inbox in order, so earlier messages have been handled once it is counted.
void CEnrollmentRecorder::Drain(Brix::Common::Module::CCommonModule& sender)
{
    int expected = 0;
    {
        std::lock_guard lock(m_mutex);
        // The target is fixed before the notice is sent. With 2 marks so far it is 3; read after
        // the send, the count might already be 3 and the wait for a fourth mark would time out.
        // The lock is released before sending, since ProcessMessage needs it.
        expected = m_marks + 1;
    }
    sender.SendMessage(std::make_shared<CNotice>());
    // ASSERT_TRUE leaves only Drain when the wait fails. The calling test is marked as failed but
    // goes on with whatever has been recorded.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            std::lock_guard lock(m_mutex);
            return m_marks >= expected;
        }));
}

// ---- Fixture ----

void DeviceEnrollmentTest::SetUp()
{
    EnrollmentDatabaseTest::SetUp();
    recorder = std::make_shared<CEnrollmentRecorder>();
    sender = std::make_shared<CTestModule>("AuthenticationModule");
    // Names the reply the sender expects for its refresh requests; the recorder is the one that
    // sends it.
    sender->responseTypes = {Msg::Logs::CRefreshAgentStateResponse::GetClassType()};
    recorder->Initialize(resources.collection);
    sender->Initialize(resources.collection);
    recorder->Start();
    sender->Start();
    // Made once per test and not in MakeHandler, so a handler made later in the same test still
    // sees the responses cached for the earlier one.
    responseCache = std::make_shared<Server::CEnrollmentResponseCache>(
        Server::CEnrollmentResponseCache::kDefaultSize,
        Server::CEnrollmentResponseCache::kDefaultExpirySeconds);
    MakeHandler();
}

void DeviceEnrollmentTest::TearDown()
{
    // The handler is released before the sender, because its channel and bridge reach the sender
    // through a raw pointer. The recorder goes last, so it is still there while the sender stops.
    handler.reset();
    StopAndRelease(sender);
    StopAndRelease(recorder);
}

void DeviceEnrollmentTest::MakeHandler(
    std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> random)
{
    // A new factory gives a new settings loader, which is how a changed enrolment switch becomes
    // visible. The `staticGroups` member is replaced too, so tests read the same storage object
    // the handler uses.
    factory = std::make_shared<Server::CStorageFactory>(Database().Resource());
    staticGroups = std::dynamic_pointer_cast<Server::IStaticGroupsStorage>(
        factory->GetStorage(Server::StorageKind::StaticGroups));
    const auto settings = std::dynamic_pointer_cast<Server::ISettingsLoader>(
        factory->GetStorage(Server::StorageKind::Settings));
    // A failed cast ends MakeHandler here, before a handler is built. In SetUp `handler` then
    // stays null; in a later call the previous handler stays in place.
    ASSERT_NE(staticGroups, nullptr);
    ASSERT_NE(settings, nullptr);

    // A raw pointer, so the callbacks built below do not keep the sender alive. The sender
    // therefore has to outlive their use.
    auto* module = sender.get();
    const auto bridge = std::make_shared<Brix::Authentication::Common::CAuthenticationModuleBridge>(
        module, nullptr, nullptr, nullptr);
    const auto publisher = std::make_shared<Server::CEventPublisher>(
        kServer, bridge, std::make_shared<Server::CDeviceInfoProvider>(staticGroups));
    const auto channel = std::make_shared<Server::CMessageChannel>(
        [module](const std::shared_ptr<IMessage>& message) { module->SendMessage(message); }, nullptr,
        sender->GetReplyProcessor());
    // The clock lambda reads `now` at each call, not once at construction. A test that moves `now`
    // thus moves this cache and the handler together, without waiting in real time.
    cloneCache = std::make_shared<Server::CCloneDeviceHwfCache>(
        5, std::chrono::hours(1), Database().Devices(),
        std::make_shared<Brix::Authentication::Common::CFingerprintComparer>(
            std::make_shared<Brix::Authentication::Common::CBlacklistStorage>()),
        [this] { return now; });
    reportRetriever = std::make_shared<Server::ReportDataRetriever>(channel, Database().Devices());
    handler = std::make_shared<CDeviceEnrollmentHandler>(
        channel, Database().Devices(), Database().Credentials(), staticGroups, settings, publisher,
        responseCache, cloneCache, reportRetriever, std::move(random), [this] { return now; });
}

void DeviceEnrollmentTest::SwitchEnrollmentOff()
{
    Database().KeyValues()->SetValue(kEnrollmentSwitchKey, kEnrollmentOff);
}

RPCEnrollmentRequest DeviceEnrollmentTest::Request(const std::string& uuid,
                                                   const DeviceFingerprint& fingerprint,
                                                   const Credential& credential,
                                                   const std::string& enrollmentId)
{
    RPCEnrollmentRequest request;
    request.set_enrollment_id(enrollmentId);
    auto& presented = *request.mutable_request()->mutable_credential();
    // The whole credential is copied first and its entity id overwritten afterwards. That order
    // lets a test present the authenticators of one device under the uuid of another; the other
    // way round, the copy would replace the uuid asked for.
    presented = credential;
    presented.mutable_entity_id()->set_type(Brix::Common::Services::Authentication::DEVICE);
    presented.mutable_entity_id()->mutable_uuid()->set_uuid(uuid);
    auto& device = *request.mutable_request()->mutable_device_request();
    *device.mutable_fingerprint() = fingerprint;
    device.mutable_agent_fingerprint()->set_version("1.0");
    return request;
}

// The check is not fatal: if the handler declines the request, the test is marked as failed and
// the response is returned as the handler left it.
RPCEnrollmentResponse DeviceEnrollmentTest::Enrol(const RPCEnrollmentRequest& request)
{
    Brix::Common::DataDefinition::Network::Connection connection;
    connection.set_host(kAgentHost);
    RPCEnrollmentResponse response;
    EXPECT_TRUE(handler->HandleEnrollment(request, connection, response));
    return response;
}

// Checks only the result type, so a registration reported as SUCCESS with malformed hardware
// passes as well. After a failure the credential returned is an empty one, since protobuf getters
// give default values for messages that are not set.
Credential DeviceEnrollmentTest::Register(const std::string& computer, const DeviceFingerprint& fingerprint)
{
    const auto response = Enrol(Request(computer, fingerprint));
    EXPECT_EQ(response.result_type(), Brix::Common::Services::Authentication::SUCCESS)
        << response.ShortDebugString();
    return response.success_response().enrollment_result().credential();
}

DeviceEntity DeviceEnrollmentTest::StoredDevice(const std::string& uuid)
{
    DeviceEntity device;
    EXPECT_TRUE(Database().Devices()->GetDevice(uuid, device)) << uuid;
    return device;
}

Hardware DeviceEnrollmentTest::StoredHardware(const std::string& uuid)
{
    Hardware hardware;
    EXPECT_TRUE(Database().Devices()->GetHardware(uuid, hardware)) << uuid;
    return hardware;
}

// Unlike StoredDevice, a missing device is a normal answer here and does not fail the test.
bool DeviceEnrollmentTest::DeviceExists(const std::string& uuid)
{
    DeviceEntity device;
    return Database().Devices()->GetDevice(uuid, device);
}

void DeviceEnrollmentTest::Drain()
{
    recorder->Drain(*sender);
}

// Condenses a response into one string that a test can compare: "SUCCESS/" plus the fingerprint
// status, as in "SUCCESS/OK", or the bare name of the device error, as in
// "DEVICE_REGISTRATION_PENDING".
std::string DeviceEnrollmentTest::ErrorTypeName(const RPCEnrollmentResponse& response)
{
    if (response.result_type() == Brix::Common::Services::Authentication::SUCCESS)
        return "SUCCESS/" + DeviceEnrollmentSuccessContext::DeviceFingerprintStatus_Name(
                                response.success_response()
                                    .enrollment_result()
                                    .device_result_context()
                                    .hardware_fingerprint_status());
    // Neither a success nor a failure. A failure that carries no device result does not end here:
    // it gets the name of the default error type.
    if (!response.has_failure_response())
        return "none";
    return DeviceEnrollmentFailureResult::ErrorType_Name(
        response.failure_response().enrollment_result().device_failure_result().error_type());
}

}  // namespace Brix::Testing::Enrollment
