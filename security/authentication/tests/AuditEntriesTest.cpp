/*
 * Checks how changes to devices are written to the audit log, first the detail texts alone and
 * then whole entries sent over the bus. The detail functions are pure and are compared with
 * literal strings. For the entries, the fixture starts a recording module and a sending module,
 * and the bridge posts through the sender. CDeviceAuditLog collects a change and writes its entry
 * when it goes out of scope, so each test lets it end before Entry() waits for the recorder.
 * Whether SetSucceeded() was called by then decides between success and failure.
 */
#include "security/authentication/AuditEntries.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "kernel/module/security/SystemUser.h"
#include "kernel/module/security/UserContext.h"
#include "kernel/testing/ModuleStop.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "kernel/testing/TestModule.h"
#include "kernel/testing/TestResources.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/logs/EventLogReceived.h"
#include "network/agentserver/testing/ResponderModule.h"
#include "security/authentication/AuthenticationModuleBridge.h"

namespace Brix::Testing
{
namespace
{

namespace Server = Brix::Authentication::Server;
namespace AuditSymbols = Brix::Common::Module::AuditSymbols;
using Brix::Common::Message::Logs::CEventLogReceived;
using Brix::Common::Security::CSystemUser;
using Brix::Common::Security::CUserContext;

constexpr const char* kDevice = "3f2e1d0c-9b8a-4c7d-8e6f-5a4b3c2d1e0f";

// A backslash goes before each semicolon, hash or backslash inside a computer name, because
// semicolons separate the arguments and a hash starts a resource id. So a;b#c becomes a\;b\#c. The
// id of a cloning answer is written in decimal after an unescaped hash: 0x0710000000000797 becomes
// #508906757892867991. An empty name keeps its place, so the separators stay the same in number.
TEST(AuditEntriesTest, DetailsNameTheChangeAndTheEscapedComputerName)
{
    const struct
    {
        std::string detail;
        std::string expected;
    } cases[] = {
        {Server::MasterSettingsAuditDetail(true, "pc-1"), "ICU(4294979849;pc-1)"},
        {Server::MasterSettingsAuditDetail(false, "pc-1"), "ICU(4294979856;pc-1)"},
        {Server::HardwareReliabilityAuditDetail("a;b#c"), "ICU(4294979857;a\\;b\\#c)"},
        {Server::HardwareReliabilityAuditDetail("back\\slash;"), "ICU(4294979857;back\\\\slash\\;)"},
        {Server::MasterSettingsAuditDetail(true, ""), "ICU(4294979849;)"},
        {Server::CloningAnswerAuditDetail("pc#2", 0x0710000000000797),
         "ICU(4294979858;pc\\#2;#508906757892867991)"},
        {Server::CloningAnswerAuditDetail("", 0x07100000000008D0), "ICU(4294979858;;#508906757892868304)"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.detail, c.expected);
    }
}

// The facade's audit log on the real bus: a recorder stands in for the log
// intake.
class DeviceAuditLogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The recorder takes this one message type only, so its count is the number of audit
        // entries.
        recorder = std::make_shared<CResponderModule>(
            std::vector<Brix::Common::Kernel::MessageType>{CEventLogReceived::GetClassType()});
        recorder->answer = [](const auto&) { return nullptr; };
        sender = std::make_shared<CTestModule>("AuthenticationModule");
        recorder->Initialize(resources.collection);
        sender->Initialize(resources.collection);
        recorder->Start();
        sender->Start();
        module = Bridge();
        // The entry names the current user, which is why a system user is set here and compared
        // later with the User symbol. TearDown clears it again so that it does not leak into other
        // tests.
        CUserContext::SetCurrent(std::make_shared<CUserContext>(std::make_shared<CSystemUser>()));
    }
    void TearDown() override
    {
        CUserContext::SetCurrent(nullptr);
        StopAndRelease(sender);
        StopAndRelease(recorder);
    }

    // Waits for the first entry and then expects exactly one. These checks do not stop the test,
    // so the result is null when nothing arrived or the message has another type, and callers must
    // assert on it before reading.
    std::shared_ptr<CEventLogReceived> Entry()
    {
        EXPECT_TRUE(WaitUntil([&] { return recorder->ReceivedCount() >= 1; }));
        std::lock_guard lock(recorder->mutex);
        EXPECT_EQ(recorder->received.size(), 1u);
        return recorder->received.empty()
                   ? nullptr
                   : std::dynamic_pointer_cast<CEventLogReceived>(recorder->received[0]);
    }

    // The bridge gets a bare pointer to the sender, so the sender must exist before this is called
    // and must outlive each use of the bridge.
    std::shared_ptr<Brix::Authentication::Common::IAuthenticationModule> Bridge()
    {
        return std::make_shared<Brix::Authentication::Common::CAuthenticationModuleBridge>(
            sender.get(), nullptr, std::make_shared<CTestInstallConfiguration>(), nullptr);
    }

    TestResources resources;
    std::shared_ptr<CResponderModule> recorder;
    std::shared_ptr<CTestModule> sender;
    std::shared_ptr<Brix::Authentication::Common::IAuthenticationModule> module;
};

TEST_F(DeviceAuditLogTest, SucceededChangeIsWrittenAsSuccess)
{
    {
        // The inner block ends the audit object, and with it writes the entry, before Entry()
        // starts to wait.
        Server::CDeviceAuditLog audit(*module);
        audit.Add(kDevice, Server::HardwareReliabilityAuditDetail("a;b#c"));
        audit.SetSucceeded();
    }
    const auto entry = Entry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetSymbolType(), Brix::Common::Logs::LogTypeColumns::AUDIT_EVENT::LogType);
    const auto& symbols = *entry->GetSymbolContainer();
    EXPECT_EQ(symbols.GetResourceId(AuditSymbols::Domain), 0x0710000000000452);
    EXPECT_EQ(symbols.GetResourceId(AuditSymbols::Action), 0x0710000000000449);
    EXPECT_EQ(symbols.GetUuid(AuditSymbols::Target).uuid(), kDevice);
    EXPECT_EQ(symbols.GetString(AuditSymbols::Detail), "ICU(4294979857;a\\;b\\#c)");
    EXPECT_EQ(symbols.GetResourceId(AuditSymbols::Result), 0x071000000000045F);
    EXPECT_EQ(symbols.GetInt64(AuditSymbols::Severity), 1);
    EXPECT_EQ(symbols.GetUuid(AuditSymbols::SourceUuid).uuid(), kInstanceId);
    EXPECT_EQ(symbols.GetUuid(AuditSymbols::User).uuid(), CSystemUser::Uuid);
    EXPECT_TRUE(symbols.Contains(AuditSymbols::Occurred));
}

TEST_F(DeviceAuditLogTest, ChangeThatThrowsIsStillAuditedAsFailure)
{
    // The exception leaves the lambda before any SetSucceeded(), so unwinding destroys the audit
    // object in its initial, failed state. The entry then carries result 0x0710000000000460 and
    // severity 4, against 0x071000000000045F and 1 after a success.
    const auto change = [&]
    {
        Server::CDeviceAuditLog audit(*module);
        audit.Add(kDevice, Server::MasterSettingsAuditDetail(true, "pc-1"));
        throw std::runtime_error("storage failed");
    };
    EXPECT_THROW(change(), std::runtime_error);

    const auto entry = Entry();
    ASSERT_NE(entry, nullptr);
    const auto& symbols = *entry->GetSymbolContainer();
    EXPECT_EQ(symbols.GetString(AuditSymbols::Detail), "ICU(4294979849;pc-1)");
    EXPECT_EQ(symbols.GetResourceId(AuditSymbols::Result), 0x0710000000000460);
    EXPECT_EQ(symbols.GetInt64(AuditSymbols::Severity), 4);
}

}  // namespace
}  // namespace Brix::Testing
