#pragma once
// What the certificate handlers of the security module share: their audit
// values, the acting user, the time conversion of certificate validities
// and the store refresh after a change of trust.

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "DataDefinition/Common/utctime_protobuf.pb.h"

namespace Brix::Common::Library::CertificateUserManager
{
class CCertificatedUserManager;
}

namespace Brix::Security::Server
{

/// Audit domains and actions of the certificate requests.
namespace CertificateAudit
{
constexpr std::uint64_t kDomainPeerCertificate = 0x0710000000000458;
constexpr std::uint64_t kDomainRevocation = 0x0710000000000459;
constexpr std::uint64_t kDomainAuthority = 0x071000000000045A;
constexpr std::uint64_t kActionCreate = 0x0710000000000447;
constexpr std::uint64_t kActionModify = 0x0710000000000449;
constexpr std::uint64_t kActionRemove = 0x071000000000044B;
}  // namespace CertificateAudit

/// The UUID text of the calling thread's user.
std::string ActingUserUuid();

/// The posix time (UTC) of a validity time: the date is checked day of
/// month, month, year, then the day within its month, with the date
/// library's errors; absent hour, minute and second count as 0.
boost::posix_time::ptime UtcTimeToPtime(const Brix::Common::DataDefinition::Common::UTCTime& time);

/// Reloads the store's authorities and revocations from the database.
void RefreshCertificateStore(Brix::Common::Library::CertificateUserManager::CCertificatedUserManager& store);

std::vector<std::uint8_t> ToBytes(const std::string& text);

}  // namespace Brix::Security::Server
