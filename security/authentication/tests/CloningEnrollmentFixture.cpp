/*
 * Runs device enrolments through the real handler and reads back what they leave behind: devices,
 * hardware, cloning tickets and messages on the bus. SetUp puts a host module, through which the
 * handler's messages go out, and a recorder module on the same resources, then builds the handler
 * on the database's storages. Enrol calls the handler directly on the test's thread, while the
 * recorder gathers messages on its own. The two sides share only the recorder's inbox, which is
 * guarded by a mutex, and the message accessors wait on it for an expected number. TearDown lets
 * go of the handler before it stops the modules.
 */
#include "security/authentication/tests/CloningEnrollmentFixture.h"

#include <functional>
#include <map>
#include <mutex>

#include "DataDefinition/Authentication/computer_master_settings_proto.pb.h"
#include "database/security/CredentialStorage.h"
#include "database/security/DeviceStorage.h"
#include "infrastructure/utilities/base64/Base64.h"
#include "kernel/module/MessageProcessor.h"
#include "kernel/testing/ModuleStop.h"
#include "kernel/testing/TestConfiguration.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "kernel/testing/WaitUntil.h"
#include "security/authentication/AuthenticationModuleBridge.h"
#include "security/authentication/CloneDeviceHwfCache.h"
#include "security/authentication/DeviceEnrollmentHandler.h"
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

namespace Brix::Testing
{

using namespace Brix::Authentication::Server;
using Brix::Common::Kernel::IMessage;
using Brix::Common::Message::Logs::CEventLogReceived;
using Brix::Common::Message::StaticGroups::CNewComputerDetected;
using Brix::Common::Services::Authentication::EntityIdentification;

// Collects messages of both subscribed types in one list, in arrival order. The processing thread
// appends while a test thread searches, so both must hold the mutex.
class CEnrollmentRecorder::CInbox : public Brix::Common::Module::IMessageProcessor
{
public:
    void ProcessMessage(const std::shared_ptr<IMessage>& message) override
    {
        std::lock_guard lock(mutex);
        received.push_back(message);
    }
    std::mutex mutex;
    std::vector<std::shared_ptr<IMessage>> received;
};

CEnrollmentRecorder::CEnrollmentRecorder() : m_inbox(std::make_shared<CInbox>()) {}

// The body runs while m_inbox still exists. A stop left to the base class's destructor would come
// after this class's members are gone.
CEnrollmentRecorder::~CEnrollmentRecorder()
{
    Stop(true);
}

// Subscribes as part of Initialize, which SetUp calls before it builds the handler, so no
// enrolment can post a message ahead of the subscription.
void CEnrollmentRecorder::OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&)
{
    SubscribeWithProcessor({CNewComputerDetected::GetClassType(), CEventLogReceived::GetClassType()},
                           m_inbox);
}

// Polls the inbox until enough messages of the type pass the filter. The outcome of the wait is
// not reported, so after a timeout the caller gets a shorter list and must check its size. With
// atLeast 0 the first poll already succeeds and returns whatever has arrived, possibly nothing.
template <class Message>
std::vector<std::shared_ptr<const Message>> CEnrollmentRecorder::Received(
    const std::function<bool(const Message&)>& wanted, std::size_t atLeast)
{
    std::vector<std::shared_ptr<const Message>> found;
    WaitUntil(
        [&]
        {
            // Locked inside the condition, so the mutex is free between polls and the recorder's
            // thread can add messages.
            std::lock_guard lock(m_inbox->mutex);
            // Each poll walks the whole inbox again. Without clearing, messages found by an
            // earlier poll would be counted twice and could end the wait too soon.
            found.clear();
            for (const auto& message : m_inbox->received)
                if (auto typed = std::dynamic_pointer_cast<const Message>(message); typed && wanted(*typed))
                    found.push_back(typed);
            return found.size() >= atLeast;
        });
    return found;
}

std::vector<std::shared_ptr<const CNewComputerDetected>> CEnrollmentRecorder::NewComputers(
    std::size_t atLeast)
{
    return Received<CNewComputerDetected>([](const CNewComputerDetected&) { return true; }, atLeast);
}

std::vector<std::shared_ptr<const CEventLogReceived>> CEnrollmentRecorder::Events(std::int32_t logType,
                                                                                  std::size_t atLeast)
{
    return Received<CEventLogReceived>(
        [logType](const CEventLogReceived& event) { return event.GetSymbolType() == logType; }, atLeast);
}

void CloningEnrollmentTest::SetUp()
{
    EnrollmentDatabaseTest::SetUp();
    host = std::make_shared<CTestModule>("AuthenticationModule");
    recorder = std::make_shared<CEnrollmentRecorder>();
    // Both modules are initialised before either one starts, so the recorder's subscriptions are
    // in place when the bus traffic begins.
    host->Initialize(resources.collection);
    recorder->Initialize(resources.collection);
    host->Start();
    recorder->Start();

    const auto install = std::make_shared<CTestInstallConfiguration>();
    auto bridge = std::make_shared<Brix::Authentication::Common::CAuthenticationModuleBridge>(
        host.get(), std::make_shared<CTestConfiguration>(), install, nullptr);
    // Requests go out in the host's name; no module answers reports here, so
    // the retriever falls back to the device storage.
    auto channel = std::make_shared<CMessageChannel>([bridge](const std::shared_ptr<IMessage>& message)
                                                     { bridge->SendMessage(message); },
                                                     nullptr, host->GetReplyProcessor());

    storages = std::make_shared<CStorageFactory>(Database().Resource());
    staticGroups =
        std::dynamic_pointer_cast<IStaticGroupsStorage>(storages->GetStorage(StorageKind::StaticGroups));
    auto settings = std::dynamic_pointer_cast<ISettingsLoader>(storages->GetStorage(StorageKind::Settings));
    auto comparer = std::make_shared<Brix::Authentication::Common::CFingerprintComparer>(
        std::make_shared<Brix::Authentication::Common::CBlacklistStorage>());
    // No clock is passed here, unlike to the handler below, so moving the test's now does not age
    // this cache's records.
    auto cloneCache =
        std::make_shared<CCloneDeviceHwfCache>(5, std::chrono::hours(1), Database().Devices(), comparer);
    auto publisher = std::make_shared<CEventPublisher>(install->GetProductInstanceID(), bridge,
                                                       std::make_shared<CDeviceInfoProvider>(staticGroups));
    // The clock function captures the fixture and reads now at each call, so a test moves the
    // handler's time by assigning to now.
    handler = std::make_shared<CDeviceEnrollmentHandler>(
        channel, Database().Devices(), Database().Credentials(), staticGroups, settings, publisher,
        std::make_shared<CEnrollmentResponseCache>(10000, 3600u), cloneCache,
        std::make_shared<ReportDataRetriever>(channel, Database().Devices()), nullptr,
        [this] { return now; });
}

void CloningEnrollmentTest::TearDown()
{
    // The bridge was given the host as a raw pointer and is kept alive through the handler's
    // channel and publisher, so the handler has to go before the host.
    handler.reset();
    StopAndRelease(recorder);
    StopAndRelease(host);
}

// GenerateCredentials yields two forms: the returned one is stored with the device, the one
// written to the out-parameter goes back to the caller for later Enrol calls.
Credential CloningEnrollmentTest::EnrolDevice(const std::string& computer,
                                              const DeviceFingerprint& fingerprint)
{
    EntityIdentification entity;
    entity.set_type(Brix::Common::Services::Authentication::DEVICE);
    entity.mutable_uuid()->set_uuid(computer);
    Credential credential;
    const auto stored = Database().Credentials()->GenerateCredentials(entity, credential);
    DeviceEntity device;
    device.mutable_uuid()->set_uuid(computer);
    Hardware hardware;
    Database().Devices()->AddDevice(device, hardware, fingerprint, {}, stored);
    return credential;
}

void CloningEnrollmentTest::MakeMasterImage(
    const std::string& computer,
    const Brix::Common::DataDefinition::Authentication::ComputerMasterSettings& settings)
{
    Database().Devices()->MarkDeviceAsMasterImage(Devices::kWriter, computer, settings);
}

RPCEnrollmentResponse CloningEnrollmentTest::Enrol(const Credential& credential,
                                                   const DeviceFingerprint& fingerprint,
                                                   const std::string& ticket, const std::string& enrollmentId,
                                                   const AgentFingerprint& agent)
{
    // The enrolment id and agent fingerprint are set even when they are defaults. A handler that
    // reports failure fails the test, but the response is still returned for further checks.
    RPCEnrollmentRequest request;
    request.set_enrollment_id(enrollmentId);
    *request.mutable_request()->mutable_credential() = credential;
    auto& device = *request.mutable_request()->mutable_device_request();
    *device.mutable_fingerprint() = fingerprint;
    *device.mutable_agent_fingerprint() = agent;
    // Without a ticket the field must stay untouched, because calling the mutable accessor would
    // already mark the validation as present, with an empty uuid.
    if (!ticket.empty())
        device.mutable_clonning_validation()->mutable_uuid()->set_uuid(ticket);
    Brix::Common::DataDefinition::Network::Connection connection;
    connection.set_host("clone-host");
    RPCEnrollmentResponse response;
    EXPECT_TRUE(handler->HandleEnrollment(request, connection, response));
    return response;
}

// A missing device marks the test as failed but does not stop it; the caller then goes on with an
// empty entity.
DeviceEntity CloningEnrollmentTest::StoredDevice(const std::string& uuid)
{
    DeviceEntity device;
    EXPECT_TRUE(Database().Devices()->GetDevice(uuid, device)) << uuid;
    return device;
}

CloningValidation CloningEnrollmentTest::StoredTicket(const std::string& uuid)
{
    CloningValidation ticket;
    EXPECT_TRUE(Database().Devices()->GetValidation(uuid, ticket)) << uuid;
    return ticket;
}

// Reads the ticket, changes only its answer and writes the whole record back, so the other fields
// keep their stored values. No user is named in this path.
void CloningEnrollmentTest::AnswerTicket(const std::string& uuid, int answer)
{
    CloningValidation ticket = StoredTicket(uuid);
    ticket.set_answer(static_cast<Brix::Common::DataDefinition::Authentication::CloningTicketAnswer>(answer));
    Database().Devices()->UpdateValidation(ticket);
}

std::string CloningEnrollmentTest::HardwareOf(const DeviceFingerprint& fingerprint)
{
    Hardware hardware;
    return Database().Devices()->FindHardware(fingerprint, hardware) ? hardware.uuid().uuid() : std::string();
}

// A uuid in text form has 32 hex digits and 4 hyphens, hence 36 characters. A shorter decoded
// token gives a shorter result, not an exception.
std::string CloningEnrollmentTest::GroupOfToken(const std::string& token)
{
    // The token carries the group's uuid text ahead of its nonce and MAC.
    return Brix::Common::Library::DecodeBase64(token).substr(0, 36);
}

}  // namespace Brix::Testing
