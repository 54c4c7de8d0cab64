#pragma once
// The device enrolment handler over the shared enrolment database, with the
// real storages, caches, report data retriever and event publisher. The
// publisher posts through a host module on a real bus, where a recorder
// module keeps every new-computer message and event-log record. The
// monotonic clock of the handler is the test's own.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Services/Authentication/cloning_validation.pb.h"
#include "Services/Authentication/credential.pb.h"
#include "Services/Authentication/entity.pb.h"
#include "Services/Authentication/hardware.pb.h"
#include "Services/Authentication/rpc_enrollment.pb.h"
#include "kernel/testing/TestModule.h"
#include "kernel/testing/TestResources.h"
#include "messages/catalogue/StaticGroups.h"
#include "messages/logs/EventLogReceived.h"
#include "security/authentication/testing/EnrollmentDatabase.h"

namespace Brix::Authentication::Server
{
class CDeviceEnrollmentHandler;
class CStorageFactory;
class IStaticGroupsStorage;
}  // namespace Brix::Authentication::Server

namespace Brix::Common::DataDefinition::Authentication
{
class ComputerMasterSettings;
}

namespace Brix::Testing
{

using Brix::Common::Services::Authentication::AgentFingerprint;
using Brix::Common::Services::Authentication::CloningValidation;
using Brix::Common::Services::Authentication::Credential;
using Brix::Common::Services::Authentication::DeviceEntity;
using Brix::Common::Services::Authentication::DeviceFingerprint;
using Brix::Common::Services::Authentication::Hardware;
using Brix::Common::Services::Authentication::RPCEnrollmentRequest;
using Brix::Common::Services::Authentication::RPCEnrollmentResponse;

/// Keeps the new-computer messages and event-log records that reach it.
class CEnrollmentRecorder : public Brix::Common::Module::CCommonModule
{
public:
    CEnrollmentRecorder();
    ~CEnrollmentRecorder() override;
    std::string GetName() const override { return "EnrollmentRecorder"; }

    // Messages reach the recorder on its own thread: each accessor first
    // waits (ten seconds at most) until at least `atLeast` have arrived.

    std::vector<std::shared_ptr<const Brix::Common::Message::StaticGroups::CNewComputerDetected>>
    NewComputers(std::size_t atLeast = 0);
    /// The event-log records of the log type, in arrival order.
    std::vector<std::shared_ptr<const Brix::Common::Message::Logs::CEventLogReceived>> Events(
        std::int32_t logType, std::size_t atLeast = 0);

protected:
    void OnInitialize(const Brix::Common::Kernel::CResourceCollectionPtr& resources) override;

private:
    class CInbox;
    template <class Message>
    std::vector<std::shared_ptr<const Message>> Received(const std::function<bool(const Message&)>& wanted,
                                                         std::size_t atLeast);
    std::shared_ptr<CInbox> m_inbox;
};

class CloningEnrollmentTest : public EnrollmentDatabaseTest
{
protected:
    // The log types of the enrolment events.
    static constexpr std::int32_t kIdentityRecovered = 216;
    static constexpr std::int32_t kCloningTicketCreated = 217;

    void SetUp() override;
    void TearDown() override;

    /// Stores a device for the computer on the fingerprint's hardware with a
    /// new shared password; returns its credential as the agent presents it.
    Credential EnrolDevice(const std::string& computer, const DeviceFingerprint& fingerprint);
    /// Makes the enrolled device a master image with these settings.
    void MakeMasterImage(
        const std::string& computer,
        const Brix::Common::DataDefinition::Authentication::ComputerMasterSettings& settings);

    /// Runs one device enrolment through the handler.
    RPCEnrollmentResponse Enrol(const Credential& credential, const DeviceFingerprint& fingerprint,
                                const std::string& ticket = {}, const std::string& enrollmentId = {},
                                const AgentFingerprint& agent = {});

    DeviceEntity StoredDevice(const std::string& uuid);
    /// The stored ticket; fails the test when it is missing.
    CloningValidation StoredTicket(const std::string& uuid);
    /// Gives the stored ticket an answer, as the console's answer does.
    void AnswerTicket(const std::string& uuid, int answer);
    /// The hardware the fingerprint is recognised as; empty when none.
    std::string HardwareOf(const DeviceFingerprint& fingerprint);
    std::string Rows(const std::string& sql) { return Database().Rows(sql); }

    /// The static group that an initial-static-group token names.
    static std::string GroupOfToken(const std::string& token);

    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    TestResources resources;
    std::shared_ptr<CTestModule> host;
    std::shared_ptr<CEnrollmentRecorder> recorder;
    std::shared_ptr<Brix::Authentication::Server::CStorageFactory> storages;
    std::shared_ptr<Brix::Authentication::Server::IStaticGroupsStorage> staticGroups;
    std::shared_ptr<Brix::Authentication::Server::CDeviceEnrollmentHandler> handler;
};

}  // namespace Brix::Testing
