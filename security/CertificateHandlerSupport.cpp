/*
 * Thin bridges that let the handlers of the security module reach the current user context, the
 * scheduler's time conversion and the certificate store without depending on each of them; no
 * state is kept here.
 */
#include "security/CertificateHandlerSupport.h"

#include "automation/scheduler/TimeConversion.h"
#include "kernel/module/security/UserContext.h"
#include "pki/usermanager/CertificatedUserManager.h"
#include "security/SecurityLog.h"

namespace Brix::Security::Server
{

std::string ActingUserUuid()
{
    return Brix::Common::Security::CUserContext::GetCurrent()->GetUserUuid();
}

boost::posix_time::ptime UtcTimeToPtime(const Brix::Common::DataDefinition::Common::UTCTime& time)
{
    return Brix::Scheduler::UtcTimeToPtime(time);
}

void RefreshCertificateStore(Brix::Common::Library::CertificateUserManager::CCertificatedUserManager& store)
{
    SecurityLog()->info("Refreshing certificates store");
    store.InvalidateCertificateStores();
}

std::vector<std::uint8_t> ToBytes(const std::string& text)
{
    // Copied byte for byte, embedded zeros included, so binary DER held in a string survives.
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace Brix::Security::Server
