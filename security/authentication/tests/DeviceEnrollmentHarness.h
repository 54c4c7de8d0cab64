#pragma once

// The device enrolment handler over the real storages on the shared
// enrolment database, the real response cache and event publisher on a real
// bus, and a recording module that takes what enrolment posts: new
// computers, event-log records and agent-state refreshes (answered). Each
// test gets a new handler, so the settings loader reads the enrolment switch
// afresh.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Services/Authentication/rpc_enrollment.pb.h"
#include "kernel/module/CommonModule.h"
#include "kernel/module/MessageProcessor.h"
#include "kernel/testing/TestModule.h"
#include "kernel/testing/TestResources.h"
#include "messages/catalogue/StaticGroups.h"
#include "messages/logs/EventLogReceived.h"
#include "security/authentication/DeviceEnrollmentHandler.h"
#include "security/authentication/testing/EnrollmentDatabase.h"

namespace Brix::Common::Library::Random
{
class IRandomGenerator;
}

namespace Brix::Authentication::Server
{
class CStorageFactory;
class ICloneDeviceHwfCache;
class IReportDataRetriever;
class IStaticGroupsStorage;
}  // namespace Brix::Authentication::Server

namespace Brix::Testing::Enrollment
{

using namespace Brix::Testing::Devices;
using Brix::Authentication::Server::CDeviceEnrollmentHandler;
using Brix::Common::Services::Authentication::Credential;
using Brix::Common::Services::Authentication::DeviceEnrollmentFailureResult;
using Brix::Common::Services::Authentication::DeviceEnrollmentSuccessContext;
using Brix::Common::Services::Authentication::DeviceEntity;
using Brix::Common::Services::Authentication::DeviceFingerprint;
using Brix::Common::Services::Authentication::Hardware;
using Brix::Common::Services::Authentication::RPCEnrollmentRequest;
using Brix::Common::Services::Authentication::RPCEnrollmentResponse;

/// The log types of the enrolment's event records.
inline constexpr std::int32_t kNewComputerEnrolledLog = 215;
inline constexpr std::int32_t kIdentityRecoveredLog = 216;
inline constexpr std::int32_t kCloningTicketCreatedLog = 217;

/// The host the simulated agent connects from.
inline const std::string kAgentHost = "agent-host.example";

/// Takes every message enrolment posts, in order, on one inbox; answers
/// agent-state refreshes.
class CEnrollmentRecorder : public Brix::Common::Module::CCommonModule,
                            public Brix::Common::Module::IMessageProcessor
{
public:
    ~CEnrollmentRecorder() override;
    std::string GetName() const override { return "EnrollmentRecorder"; }
    void ProcessMessage(const std::shared_ptr<Brix::Common::Kernel::IMessage>& message) override;

    std::vector<std::shared_ptr<const Brix::Common::Message::StaticGroups::CNewComputerDetected>>
    NewComputers();
    /// The event records, by their log type.
    std::vector<std::int32_t> EventLogTypes();
    std::vector<std::shared_ptr<const Brix::Common::Message::Logs::CEventLogReceived>> Events();
    std::vector<std::string> RefreshedComputers();
    /// Waits until every message posted before the call has been taken.
    void Drain(Brix::Common::Module::CCommonModule& sender);

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr&) override;

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Brix::Common::Kernel::IMessage>> m_received;
    int m_marks = 0;
};

class DeviceEnrollmentTest : public EnrollmentDatabaseTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// A new handler over the storages; with a generator of its own when
    /// given one.
    void MakeHandler(std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> random = nullptr);
    /// Switches device enrolment off in the stored settings; takes effect for
    /// the next handler made.
    void SwitchEnrollmentOff();

    /// The agent's request: the device's uuid with the authenticators of
    /// `credential` (none when it has none), the fingerprint, and the
    /// enrolment id.
    static RPCEnrollmentRequest Request(const std::string& uuid, const DeviceFingerprint& fingerprint,
                                        const Credential& credential = {},
                                        const std::string& enrollmentId = {});
    /// The request answered by the handler, from kAgentHost; fails the test
    /// when the handler does not take it.
    RPCEnrollmentResponse Enrol(const RPCEnrollmentRequest& request);
    /// Enrols a seeded computer that has no device yet; returns the
    /// credential it got.
    Credential Register(const std::string& computer, const DeviceFingerprint& fingerprint);

    /// The device or hardware as stored; fails the test when missing.
    DeviceEntity StoredDevice(const std::string& uuid);
    Hardware StoredHardware(const std::string& uuid);
    bool DeviceExists(const std::string& uuid);
    /// Waits until everything enrolment posted has reached the recorder.
    void Drain();

    static std::string ErrorTypeName(const RPCEnrollmentResponse& response);

    TestResources resources;
    std::shared_ptr<Brix::Testing::CTestModule> sender;
    std::shared_ptr<CEnrollmentRecorder> recorder;
    std::shared_ptr<Brix::Authentication::Server::CStorageFactory> factory;
    std::shared_ptr<Brix::Authentication::Server::IStaticGroupsStorage> staticGroups;
    std::shared_ptr<Brix::Authentication::Server::IEnrollmentResponseCache> responseCache;
    std::shared_ptr<Brix::Authentication::Server::ICloneDeviceHwfCache> cloneCache;
    std::shared_ptr<Brix::Authentication::Server::IReportDataRetriever> reportRetriever;
    std::shared_ptr<CDeviceEnrollmentHandler> handler;
    /// The monotonic time of the handler and the cloned-device cache; tests
    /// move it.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
};

/// A well-formed fingerprint with too few identifiers off the blacklist to
/// tell the machine apart: the default serial number, the blank BIOS uuid,
/// two disks and no network adapter.
DeviceFingerprint Blacklisted(const std::string& name);
/// The fingerprint marked as missing its BIOS uuid.
DeviceFingerprint Malformed(DeviceFingerprint fingerprint);

/// A random generator whose UUIDs are the given ones in turn (the last one
/// repeated); everything else is random.
std::shared_ptr<Brix::Common::Library::Random::IRandomGenerator> FixedUuids(std::vector<std::string> uuids);

}  // namespace Brix::Testing::Enrollment
