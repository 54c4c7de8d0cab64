#pragma once
// The daily check of the server's own peer certificate: whether it and the
// authorities that signed it stay valid for the coming days. The outcome goes
// to the trace log, the status page section "Peer certificate" and two status
// logs on the bus (the certificate's status and the product's status).

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Brix::Common::Kernel
{
class IMessage;
class IServerConfigurationResource;
}  // namespace Brix::Common::Kernel

namespace Brix::Common::Library::CertificationAuthority
{
class CCertificationAuthorityManager;
}

namespace Brix::Common::Library::CertificateUserManager
{
class CCertificatedUserManager;
struct ExpirationDetails;
}  // namespace Brix::Common::Library::CertificateUserManager

namespace Brix::Security::Server
{

/// How one outcome of the store's expiration check is reported.
struct PeerCertificateExpiryReport
{
    /// The trace-log line.
    std::string message;
    /// The text of the status page section.
    std::string section;
    /// Status symbol of the certificate status log (-1: not determined).
    std::int64_t certificateStatus = -1;
    /// Severity, status and problem of the product status log.
    std::uint32_t severity = 5;
    std::int64_t status = 0;
    std::int64_t problem = -1;
    /// False for a result kind the check does not know.
    bool known = false;
};

/// The report of result `kind` of the store's check over `days` days for the
/// certificate described by `details`; `reason` is the store's text.
PeerCertificateExpiryReport ComposeExpiryReport(
    std::int32_t kind, const Brix::Common::Library::CertificateUserManager::ExpirationDetails& details,
    bool obsoleteSignature, std::int32_t days, const std::string& reason);

class CPeerCertificateExpiryCheck
{
public:
    /// Seconds since 1970 (UTC): the moment the certificate is judged at.
    using Clock = std::function<std::time_t()>;
    using Sender = std::function<void(const std::shared_ptr<Brix::Common::Kernel::IMessage>&)>;

    /// The days every scheduled check looks ahead.
    static constexpr std::int32_t kDays = 90;
    /// Seconds between one check and the next.
    static constexpr std::uint32_t kInterval = 86400;
    /// The status page section.
    static constexpr const char* kSection = "Peer certificate";

    /// `send` posts a message on the bus.
    explicit CPeerCertificateExpiryCheck(Sender send);

    /// Replaces the system clock; an empty clock restores it.
    void SetClock(Clock clock);

    /// One check over `days` days: registers the next check first, then
    /// judges the server certificate of `configuration` and reports the
    /// outcome. Reading and parsing the certificate may throw; the next check
    /// is registered by then.
    void Run(std::int32_t days, const Brix::Common::Kernel::IServerConfigurationResource& configuration,
             Brix::Common::Library::CertificationAuthority::CCertificationAuthorityManager& authorities,
             Brix::Common::Library::CertificateUserManager::CCertificatedUserManager& store,
             const std::string& productInstanceId) const;

private:
    std::time_t Now() const;
    void RegisterNextCheck() const;
    void PostStatusLogs(const PeerCertificateExpiryReport& report,
                        const Brix::Common::Library::CertificateUserManager::ExpirationDetails& details,
                        const std::string& productInstanceId, std::time_t now) const;

    /// Sends a status log record; a record nobody takes is logged and dropped.
    void SendStatusLog(const std::shared_ptr<Brix::Common::Kernel::IMessage>& log) const;

    Sender m_send;
    mutable std::mutex m_clockMutex;
    Clock m_clock;
};

}  // namespace Brix::Security::Server
