// The daily check of the server's own peer certificate, in a test kernel on
// the test database: one server certificate, judged at different moments.
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <memory>
#include <string>

#include "DataDefinition/Settings/server_settings_proto.pb.h"
#include "database/interfaces/DatabaseResource.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/security/SecurityManagementMapper.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/crypto/XorScrambler.h"
#include "kernel/resources/ServerConfigurationResourceImpl.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/StatusCapture.h"
#include "kernel/testing/TestInstallConfiguration.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/Scheduler.h"
#include "messages/catalogue/Security.h"
#include "messages/logs/StatusLogReceived.h"
#include "pki/certauthority/CertificationAuthorityManager.h"
#include "pki/usermanager/CertificatedUserManager.h"
#include "security/ServerSecurityModule.h"
#include "security/testing/SecurityKernel.h"
#include "security/tests/TestCertificateFactory.h"

namespace
{

namespace pt = boost::posix_time;
namespace Msg = Brix::Common::Message;
namespace CA = Brix::Common::Library::CertificationAuthority;
using Brix::Testing::CSecurityKernel;
using Brix::Testing::WaitUntil;
using MessagePtr = std::shared_ptr<Brix::Common::Kernel::IMessage>;

// Protects the server certificate's private data; the second test stores a different phrase to
// make reading it fail.
constexpr const char* kServerPassword = "server pass phrase";

// Counts whole seconds since 1970 and applies no time zone, so the argument must be in UTC.
// Midnight on 2 January 1970 gives 86400.
std::time_t ToTimeT(const pt::ptime& time)
{
    return static_cast<std::time_t>((time - pt::ptime(boost::gregorian::date(1970, 1, 1))).total_seconds());
}

// Holds one authority and one server certificate issued by it. The certificate stays the same
// throughout; RunCheck moves the module's clock instead, so expiry can be tested without waiting
// or issuing new certificates.
class PeerCertificateExpiryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The status logger is set through a static call, not per kernel, and has to be in place
        // before the kernel starts reporting.
        Brix::Common::TraceLog::LoggersModuleState::SetLogger(m_status);
        const auto now = pt::second_clock::universal_time();
        auto manager = CA::CreateCertificationAuthorityManager();
        Brix::Testing::CTestCertificateFactory factory(*manager);
        // The authority's period encloses the server certificate's: it begins 48 hours back
        // against 1 hour, and lasts about 20 years against 365 days. A check one day after the
        // server certificate's end therefore fails because of that certificate, not its issuer.
        m_authority = factory.MakeAuthority("Expiry Test Authority", now - pt::hours(48),
                                            now + pt::hours(24 * 365 * 20));
        m_server = factory.MakePeer(m_authority, "expiry test server", {"localhost", "127.0.0.1"},
                                    now - pt::hours(1), now + pt::hours(24 * 365), kServerPassword);
        // Written straight to the database by connection string, before the kernel starts.
        Brix::Testing::WriteServerCertificate(m_kernel.ConnectionString(), m_server);

        // Asks for the sleep events to be recorded as well; the second test reads them back from
        // the asker.
        m_kernel.watched.push_back(Msg::Scheduler::CRegisterSleepEvent::GetClassType());
        m_kernel.Start();

        // The store trusts the authority once it is a stored authority.
        auto& mapper = dynamic_cast<Brix::Common::Database::ISecurityManagementMapper&>(
            *m_kernel.DatabaseResource()->GetMapper(
                Brix::Common::Database::ISecurityManagementMapper::kMapperType));
        Brix::Testing::CTestCertificateFactory::Store(mapper, CSecurityKernel::kAdministrator, m_authority);
        // Makes the store read its authorities again; what it loaded earlier would not include the
        // one just added.
        m_kernel.module->GetCertificateStore()->InvalidateCertificateStores();
    }

    // The logger would otherwise stay installed after the test and keep receiving entries from
    // whatever runs next.
    void TearDown() override
    {
        Brix::Common::TraceLog::LoggersModuleState::SetLogger(
            std::make_shared<Products::Common::Brix::TraceLog::CNullStatusLogger>());
    }

    // The status logs of log type `type` received so far.
    std::vector<std::shared_ptr<Msg::Logs::CStatusLogReceived>> StatusLogs(std::int32_t type)
    {
        // The messages carry the delta form of the log type, so the plain number has to be
        // translated before comparing.
        const auto wanted = Brix::Common::Logs::GetLogTypeRegistry().GetDeltaLogType(type);
        std::vector<std::shared_ptr<Msg::Logs::CStatusLogReceived>> logs;
        for (const auto& message : m_kernel.asker->Received(Msg::Logs::CStatusLogReceived::GetClassType()))
        {
            auto log = std::dynamic_pointer_cast<Msg::Logs::CStatusLogReceived>(message);
            if (log && log->GetSymbolType() == wanted)
                logs.push_back(log);
        }
        return logs;
    }

    // Posts a check over `days` judged at `at` and waits for its two status logs.
    void RunCheck(std::int32_t days, const pt::ptime& at)
    {
        // Without this the logs of the previous case would end the wait at once.
        m_kernel.asker->ClearReceived();
        const std::time_t moment = ToTimeT(at);
        // The moment is captured by value because the module keeps the clock after this method has
        // returned.
        m_kernel.module->SetPeerCertificateClock([moment] { return moment; });
        auto check = std::make_shared<Msg::Security::CCheckPeerCertificateExpiration>();
        check->SetDays(days);
        check->SetReadOnly();
        m_kernel.Post(check, m_kernel.ContextOf(CSecurityKernel::kAdministrator));
        // The check is posted without waiting for an answer, so the two logs are the sign that it
        // ran. A failed ASSERT leaves only this method; the calling test goes on, which is why it
        // asserts the log counts again.
        ASSERT_TRUE(WaitUntil([&] { return !StatusLogs(10013).empty() && !StatusLogs(10044).empty(); }));
    }

    // Shared with the logger registration, and declared before the kernel so that it outlives it.
    std::shared_ptr<Brix::Testing::CStatusCapture> m_status =
        std::make_shared<Brix::Testing::CStatusCapture>();
    Brix::Testing::CLogCapture m_log;
    CSecurityKernel m_kernel;
    Brix::Testing::TestAuthority m_authority;
    Brix::Testing::TestPeer m_server;
};

// One moment and look-ahead with everything the check should report for them: the first four texts
// and numbers drive or match the status page, the last four the rows of the two status logs.
struct ExpiryCase
{
    const char* name;
    // When the check runs, relative to the end of the certificate.
    pt::time_duration beforeEnd;
    // How far ahead the check looks. With 10 days left, 90 gives the renewal warning, while 5
    // reports the certificate as still valid.
    std::int32_t days;
    const char* validity;
    // Also measures how much to cut off the section's front before searching the trace log.
    const char* sectionStart;
    const char* advice;
    std::int64_t certificateStatus;
    std::uint32_t severity;
    std::int64_t status;
    // Repeats certificateStatus when the check finds a problem and is -1 when it does not.
    std::int64_t problem;
};

TEST_F(PeerCertificateExpiryTest, ReportsTheCertificateStatusOnThePageTheTraceLogAndTheStatusLogs)
{
    const ExpiryCase cases[] = {
        {"ends in 10 days", pt::hours(24 * 10), 90, "is valid but will be expired in 90 days", "Error\n",
         "\nYou have to renew peer certificate for next time period", 0x07100000000001F2, 5,
         0x0710000000000220, 0x07100000000001F2},
        {"ends in 100 days", pt::hours(24 * 100), 90, "is still valid for next 90 days", "OK\n", "",
         0x07100000000001F1, 1, 0x071000000000021E, -1},
        {"ended a day ago", -pt::hours(24), 90, "is invalid now (", "Error\n",
         "\nPeer certificate may be valid but can not be verified on this machine"
         "\nCheck time validity and presence of issuing certification authority",
         0x07100000000001F5, 5, 0x0710000000000220, 0x07100000000001F5},
        {"ends in 10 days, 5 days ahead", pt::hours(24 * 10), 5, "is still valid for next 5 days", "OK\n", "",
         0x07100000000001F1, 1, 0x071000000000021E, -1},
    };
    // Relies on a newly made test configuration giving the same instance ID as the one the kernel
    // runs with.
    const std::string instance = Brix::Testing::CTestInstallConfiguration().GetProductInstanceID();
    const std::string start = "Server peer certificate with subject '";
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A negative beforeEnd lands after the end: subtracting -24 hours gives one day past
        // notAfter.
        const pt::ptime at = m_server.notAfter - test.beforeEnd;
        RunCheck(test.days, at);

        const std::string section = m_status->Entry("Peer certificate");
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(section.rfind(std::string(test.sectionStart) + start, 0), 0u) << section;
        // The number in the validity text is the look-ahead, not the time left: 10 days before the
        // end, a 90-day check still says "in 90 days".
        EXPECT_NE(section.find("' with serial number '" + m_server.serialNumber + "' " + test.validity),
                  std::string::npos)
            << section;
        const std::string advice = test.advice;
        EXPECT_EQ(section.substr(section.size() - advice.size()), advice) << section;
        EXPECT_TRUE(m_log.Contains("Checking server peer certificate expiration in " +
                                   std::to_string(test.days) + " days"));
        // The trace log has the section's message without status and advice.
        const std::size_t head = std::string(test.sectionStart).size();
        // The sizes are unsigned, so the subtraction below would wrap round for a section shorter
        // than its two ends, such as an empty one.
        if (section.size() >= head + advice.size())
        {
            // For "OK\n" with no advice this searches for everything from index 3 on; for
            // "Error\n" it starts at index 6 and stops before the advice.
            EXPECT_TRUE(m_log.Contains(section.substr(head, section.size() - head - advice.size())));
        }

        const auto certificateLogs = StatusLogs(10013);
        // One log per check holds because RunCheck clears the asker for each case.
        ASSERT_EQ(certificateLogs.size(), 1u);
        EXPECT_NO_THROW(certificateLogs[0]->Validate());
        const auto certificate = certificateLogs[0]->GetSymbolContainer()->GetRow(0);
        EXPECT_EQ(certificate->GetInt64(86), 1);
        EXPECT_EQ(certificate->GetUuid(80).uuid(), instance);
        // Expected from the moment given to RunCheck, not from the real time.
        EXPECT_EQ(certificate->GetTime(87).year(), at.date().year());
        EXPECT_EQ(certificate->GetString(91), m_server.serialNumber);
        EXPECT_EQ(certificate->GetTime(93).year(), m_server.notAfter.date().year());
        EXPECT_EQ(certificate->GetTime(93).day(), m_server.notAfter.date().day());
        EXPECT_EQ(certificate->GetResourceId(94), test.certificateStatus);
        EXPECT_EQ(certificate->GetResourceId(95), 0x0710000000000224);

        const auto productLogs = StatusLogs(10044);
        ASSERT_EQ(productLogs.size(), 1u);
        EXPECT_NO_THROW(productLogs[0]->Validate());
        const auto product = productLogs[0]->GetSymbolContainer()->GetRow(0);
        EXPECT_EQ(product->GetInt64(241), test.severity);
        EXPECT_EQ(product->GetUuid(235).uuid(), instance);
        EXPECT_EQ(product->GetInt64(244), 0);
        EXPECT_EQ(product->GetResourceId(245), 0x0710000000000224);
        EXPECT_EQ(product->GetResourceId(246), 0x071000000000022B);
        EXPECT_EQ(product->GetResourceId(247), test.status);
        EXPECT_EQ(product->GetResourceId(248), test.problem);
    }
}

// Makes the certificate unreadable and shows that the daily chain goes on regardless, while no
// status log is sent.
TEST_F(PeerCertificateExpiryTest, EveryCheckRegistersTheNextOneADayLaterAlsoWhenTheCertificateCannotBeRead)
{
    auto settings = m_kernel.serverConfiguration->GetServerSettings();
    // The setting holds the scrambled form, so the wrong phrase is scrambled too; that way the
    // failure comes from opening the certificate, not from unscrambling. The change is made on a
    // copy and takes effect only when saved.
    settings.mutable_network()->mutable_signingcertificate()->set_password(
        Brix::Common::Library::XorScrambleString("not the pass phrase", false));
    ASSERT_TRUE(m_kernel.serverConfiguration->SaveServerSettings(settings));

    // Drops sleep events registered earlier, so the single one counted below belongs to this
    // check.
    m_kernel.asker->ClearReceived();
    auto check = std::make_shared<Msg::Security::CCheckPeerCertificateExpiration>();
    // Deliberately unlike the 90 expected in the next check, which shows that the follow-up does
    // not inherit the posted value.
    check->SetDays(30);
    check->SetReadOnly();
    m_kernel.Post(check, m_kernel.ContextOf(CSecurityKernel::kAdministrator));

    const auto sleepType = Msg::Scheduler::CRegisterSleepEvent::GetClassType();
    ASSERT_TRUE(WaitUntil([&] { return !m_kernel.asker->Received(sleepType).empty(); }));
    // Waiting for the failed read as well makes the final check for absent status logs meaningful;
    // the sleep event alone does not show that the certificate was tried.
    ASSERT_TRUE(WaitUntil([&] { return m_log.Contains("ParsePkcs12"); }));
    const auto sleeps = m_kernel.asker->Received(sleepType);
    ASSERT_EQ(sleeps.size(), 1u);
    const auto sleep = std::dynamic_pointer_cast<Msg::Scheduler::CRegisterSleepEvent>(sleeps[0]);
    ASSERT_TRUE(sleep);
    // One day in seconds: 24 * 60 * 60 = 86400.
    EXPECT_EQ(sleep->GetSleepTime(), 86400u);
    const auto next =
        std::dynamic_pointer_cast<const Msg::Security::CCheckPeerCertificateExpiration>(sleep->GetUserData());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->GetDays(), 90);
    EXPECT_TRUE(next->IsReadOnly());
    EXPECT_TRUE(m_kernel.asker->Received(Msg::Logs::CStatusLogReceived::GetClassType()).empty());
}

}  // namespace
