/*
 * Checks how long the server's peer certificate stays valid and reports the result to the logs.
 * Run books the next check, opens the configured certificate, lets the certificate store judge it,
 * and hands the verdict to ComposeExpiryReport. That function alone decides wording, status
 * symbols and severity; Run then writes the text to the security and status logs, and
 * PostStatusLogs sends two structured records. Both the booking and the records leave through the
 * sender given to the constructor. The replaceable clock is guarded by a mutex.
 */
#include "security/PeerCertificateExpiryCheck.h"

#include <spdlog/spdlog.h>

#include <utility>
#include <vector>

#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/logging/StatusLogger.h"
#include "infrastructure/utilities/base64/Base64.h"
#include "kernel/interfaces/ServerConfiguration.h"
#include "kernel/module/UtcTime.h"
#include "messages/catalogue/Scheduler.h"
#include "messages/catalogue/Security.h"
#include "messages/logs/StatusLogReceived.h"
#include "pki/certauthority/CertificationAuthorityManager.h"
#include "pki/usermanager/CertificatedUserManager.h"
#include "security/SecurityLog.h"

namespace Brix::Security::Server
{

namespace
{

namespace TraceLog = Brix::Common::TraceLog;
namespace UserManager = Brix::Common::Library::CertificateUserManager;
namespace Msg = Brix::Common::Message;
using UserManager::CCertificatedUserManager;

// Log types of the two status logs.
constexpr std::int32_t kCertificateStatusLog = 10013;
constexpr std::int32_t kProductStatusLog = 10044;

// Status symbols.
constexpr std::int64_t kStatusValid = 0x07100000000001F1;
// Serves twice: as the certificate's status and as the problem named in the product record, where
// it goes with a warning.
constexpr std::int64_t kStatusValidObsoleteSignature = 0x07100000000008D4;
constexpr std::int64_t kStatusExpiring = 0x07100000000001F2;
constexpr std::int64_t kStatusAuthorityExpiring = 0x07100000000001F3;
constexpr std::int64_t kStatusBecomesInvalid = 0x07100000000001F4;
constexpr std::int64_t kStatusInvalid = 0x07100000000001F5;
// No symbol at all. The same number is the problem value of a report that has no problem.
constexpr std::int64_t kStatusUnknown = -1;

// The product status log's constant values and its status symbols.
constexpr std::int64_t kProductServer = 0x0710000000000224;
constexpr std::int64_t kSubProductPeerCertificate = 0x071000000000022B;
constexpr std::int64_t kProductOk = 0x071000000000021E;
constexpr std::int64_t kProductWarning = 0x071000000000021F;
constexpr std::int64_t kProductError = 0x0710000000000220;

// Starts with a line break because it is appended directly to the finished message.
const char* const kRenewAdvice = "\nYou have to renew peer certificate for next time period";

// Copies field by field, with no time zone conversion and no range check.
Brix::Common::DataDefinition::Common::UTCTime ToMessageTime(const UserManager::UtcTime& time)
{
    Brix::Common::DataDefinition::Common::UTCTime converted;
    converted.set_year(time.Year);
    converted.set_month(time.Month);
    converted.set_day(time.Day);
    converted.set_hour(time.Hour);
    converted.set_minute(time.Minute);
    converted.set_second(time.Second);
    return converted;
}

}  // namespace

// Builds the whole report from its arguments, without touching logs or the clock. The message is
// begun here and finished by the case for the kind. For example, kValid with 30 days and an
// obsolete signature ends in "is signed with obsolete signature algorithm and it is still valid
// for next 30 days", has a section starting with "OK", and gets severity 3.
PeerCertificateExpiryReport ComposeExpiryReport(std::int32_t kind,
                                                const UserManager::ExpirationDetails& details,
                                                bool obsoleteSignature, std::int32_t days,
                                                const std::string& reason)
{
    PeerCertificateExpiryReport report;
    report.message = "Server peer certificate with subject '" + details.Subject + "' issued by '" +
                     details.Issuer + "' with serial number '" + details.Serial + "' ";
    // Ends in "it " because each known case goes on with "is"; a new case must do the same to keep
    // the sentence whole.
    if (obsoleteSignature)
        report.message += "is signed with obsolete signature algorithm and it ";
    const std::string period = std::to_string(days) + " days";
    // Assumed for all kinds; only the default case takes it back.
    report.known = true;
    switch (kind)
    {
        case CCertificatedUserManager::kValid:
            report.message += "is still valid for next " + period;
            // The section copies the message, so the message must be complete before this line.
            // The other known cases follow the same order.
            report.section = "OK\n" + report.message;
            report.certificateStatus = obsoleteSignature ? kStatusValidObsoleteSignature : kStatusValid;
            break;
        // The only case that puts the reason into the message, and the only known one that leaves
        // out the period, since the certificate already fails today.
        case CCertificatedUserManager::kNotValidNow:
            report.message += "is invalid now (" + reason + ")";
            report.section = "Error\n" + report.message +
                             "\nPeer certificate may be valid but can not be verified on this machine"
                             "\nCheck time validity and presence of issuing certification authority";
            report.certificateStatus = kStatusInvalid;
            break;
        case CCertificatedUserManager::kNotValidAtHorizon:
            report.message += "is valid but will be invalid in " + period;
            report.section = "Error\n" + report.message +
                             "\nYou have to set new valid peer certificate issued by valid certification "
                             "authority";
            report.certificateStatus = kStatusBecomesInvalid;
            break;
        // Here the certificate itself runs out, so renewing it is enough; the next case concerns
        // its signing authorities and therefore asks for a certificate from another valid
        // authority.
        case CCertificatedUserManager::kLeafExpiresBeforeHorizon:
            report.message += "is valid but will be expired in " + period;
            report.section = "Error\n" + report.message + kRenewAdvice;
            report.certificateStatus = kStatusExpiring;
            break;
        case CCertificatedUserManager::kAuthorityExpiresBeforeHorizon:
            report.message += "is valid but signing authorities will expire in " + period;
            report.section = "Error\n" + report.message +
                             "\nYou have to set new peer certificate issued by valid certification authority"
                             "\nCheck time validity of issuing certification authority";
            report.certificateStatus = kStatusAuthorityExpiring;
            break;
        // The message stays an unfinished sentence here, so it must not be shown. Run tests the
        // known flag and logs a fixed text instead.
        default:
            report.known = false;
            report.section = "Error: Peer certificate expiration can not be determined";
            report.certificateStatus = kStatusUnknown;
            break;
    }
    // Grades the product status as 1, 3 or 5. An obsolete signature lowers the grade only of a
    // valid certificate: one that is also about to expire gets severity 5 with the expiry as its
    // problem, and the signature is mentioned only in the message.
    if (kind == CCertificatedUserManager::kValid && !obsoleteSignature)
    {
        report.severity = 1;
        report.status = kProductOk;
        report.problem = -1;
    }
    else if (kind == CCertificatedUserManager::kValid)
    {
        report.severity = 3;
        report.status = kProductWarning;
        report.problem = kStatusValidObsoleteSignature;
    }
    else
    {
        report.severity = 5;
        report.status = kProductError;
        // For an unknown kind this is -1, the same as for a good certificate, so readers must go
        // by the status and not by the problem alone.
        report.problem = report.certificateStatus;
    }
    return report;
}

CPeerCertificateExpiryCheck::CPeerCertificateExpiryCheck(Sender send) : m_send(std::move(send)) {}

// An empty clock brings back the system time. The lock keeps the exchange from overlapping a call
// of Now on another thread.
void CPeerCertificateExpiryCheck::SetClock(Clock clock)
{
    std::lock_guard lock(m_clockMutex);
    m_clock = std::move(clock);
}

std::time_t CPeerCertificateExpiryCheck::Now() const
{
    std::lock_guard lock(m_clockMutex);
    // The clock is called with the lock held, so it cannot be replaced while it runs.
    return m_clock ? m_clock() : std::time(nullptr);
}

// Wraps the next check request in a sleep event as its user data, to be handed back when the
// interval has passed. It asks for kDays, whatever number of days the present run was given.
void CPeerCertificateExpiryCheck::RegisterNextCheck() const
{
    auto next = std::make_shared<Msg::Security::CCheckPeerCertificateExpiration>();
    next->SetDays(kDays);
    next->SetReadOnly();
    auto sleep = std::make_shared<Msg::Scheduler::CRegisterSleepEvent>();
    sleep->SetSleepTime(kInterval);
    sleep->SetUserData(next);
    sleep->SetReadOnly();
    m_send(sleep);
}

// Performs one check from start to end. The days argument is the horizon: it goes to the store for
// the judgement and into the report's wording, so both speak of the same period.
void CPeerCertificateExpiryCheck::Run(
    std::int32_t days, const Brix::Common::Kernel::IServerConfigurationResource& configuration,
    Brix::Common::Library::CertificationAuthority::CCertificationAuthorityManager& authorities,
    CCertificatedUserManager& store, const std::string& productInstanceId) const
{
    // Comes first so that an exception further down, such as from an unreadable certificate, does
    // not end the series of checks. Each call books one more check.
    RegisterNextCheck();
    const auto logger = SecurityLog();
    logger->info("Checking server peer certificate expiration in {} days", days);

    const auto setting = configuration.GetServerCertificate();
    // Stays empty when no certificate is configured; decoding is skipped, and the empty blob is
    // still passed on below.
    std::string blob;
    if (!setting.blob.empty())
        blob = Brix::Common::Library::DecodeBase64(setting.blob);
    std::string der, subject, issuer, serial, alternativeNames;
    boost::posix_time::ptime notBefore, notAfter;
    std::vector<std::string> candidates;
    bool obsoleteSignature = false;
    // Opens the PKCS#12 container with its password. Of the many outputs, only the certificate
    // bytes, the candidates and the signature flag are used afterwards; the names and serial in
    // the report come from the details the store fills in.
    authorities.GetPkcs12CertificateInfo(blob, setting.password, der, subject, issuer, serial,
                                         alternativeNames, notBefore, notAfter, candidates,
                                         obsoleteSignature);
    // Certificates that came with the container take precedence; the authority manager is asked
    // for a chain only if there were none.
    if (candidates.empty())
        authorities.FillCertificateChain(candidates);

    // Read once, so that the judgement and both status records refer to the same moment.
    const std::time_t now = Now();
    UserManager::ExpirationDetails details;
    std::string reason;
    // The authority manager delivers certificates as strings, while the store expects byte
    // vectors.
    std::vector<std::vector<std::uint8_t>> candidateBytes;
    candidateBytes.reserve(candidates.size());
    for (const auto& candidate : candidates)
        candidateBytes.emplace_back(candidate.begin(), candidate.end());
    const std::int32_t kind = store.CheckExpiration(std::vector<std::uint8_t>(der.begin(), der.end()),
                                                    candidateBytes, days, details, reason, now);

    const PeerCertificateExpiryReport report =
        ComposeExpiryReport(kind, details, obsoleteSignature, days, reason);
    // A reason given for a valid certificate is not part of the message, so it gets a line of its
    // own; for kNotValidNow the message already contains it.
    if (report.known)
    {
        if (kind == CCertificatedUserManager::kValid && !reason.empty())
            logger->info("{}", reason);
        logger->info("{}", report.message);
    }
    else
    {
        logger->error("Unknown peer certificate expiration result");
    }
    // Done for an unknown result too, whose section says that the expiration cannot be determined.
    TraceLog::LoggersModuleState::GetStatusLogger()->AddStatusLog(report.section, kSection);
    PostStatusLogs(report, details, productInstanceId, now);

    // The level is tested first to avoid fetching and describing each root certificate when nobody
    // would see the lines.
    if (logger->should_log(spdlog::level::debug))
    {
        for (const auto& root : store.GetTrustedCertificates())
            logger->debug("TrustedRootCertificate: {}", CCertificatedUserManager::DescribeCertificate(root));
    }
}

// Sends one record about the certificate and one about the product's state. With an obsolete
// signature on a valid certificate, column 94 of the first holds kStatusValidObsoleteSignature,
// while the second has severity 3 in column 241 and the same symbol in column 248.
void CPeerCertificateExpiryCheck::PostStatusLogs(const PeerCertificateExpiryReport& report,
                                                 const UserManager::ExpirationDetails& details,
                                                 const std::string& productInstanceId, std::time_t now) const
{
    const auto occurred = Brix::Common::Module::ToUtcTime(now);

    // Status symbols are resource identifiers of the symbol catalogue.
    auto certificate =
        std::make_shared<Msg::Logs::CStatusLogReceived>(Msg::Logs::BusLogType{kCertificateStatusLog});
    auto row = certificate->GetSymbolContainer()->AddNewRow();
    row->AddInt64(86, 1);
    row->AddUuid(80, productInstanceId);
    row->AddTime(87, occurred);
    row->AddString(89, details.Subject);
    row->AddString(90, details.Issuer);
    row->AddString(91, details.Serial);
    row->AddTime(92, ToMessageTime(details.NotBefore));
    row->AddTime(93, ToMessageTime(details.NotAfter));
    row->AddResourceId(94, report.certificateStatus);
    row->AddResourceId(95, kProductServer);
    // Set only after the row is filled and before the record is handed to the sender.
    certificate->SetReadOnly();
    // A failed send is absorbed in SendStatusLog, so the product record below is still attempted.
    SendStatusLog(certificate);

    auto product = std::make_shared<Msg::Logs::CStatusLogReceived>(Msg::Logs::BusLogType{kProductStatusLog});
    auto productRow = product->GetSymbolContainer()->AddNewRow();
    productRow->AddUInt32(241, report.severity);
    productRow->AddUuid(235, productInstanceId);
    productRow->AddTime(242, occurred);
    productRow->AddInt64(244, 0);
    productRow->AddResourceId(245, kProductServer);
    productRow->AddResourceId(246, kSubProductPeerCertificate);
    productRow->AddResourceId(247, report.status);
    // Holds -1 instead of a symbol when there is no problem or the result is unknown.
    productRow->AddResourceId(248, report.problem);
    product->SetReadOnly();
    SendStatusLog(product);
}

// Turns a std::exception from the sender into a warning. RegisterNextCheck calls the sender
// directly, so a failure there does reach the caller of Run.
void CPeerCertificateExpiryCheck::SendStatusLog(
    const std::shared_ptr<Brix::Common::Kernel::IMessage>& log) const
{
    try
    {
        m_send(log);
    }
    catch (const std::exception& e)
    {
        // Before the log intake subscribes (early start-up, a server without
        // it) nobody takes the record; the check itself is not affected.
        SecurityLog()->warn("Status log record was not sent: {}", e.what());
    }
}

}  // namespace Brix::Security::Server
