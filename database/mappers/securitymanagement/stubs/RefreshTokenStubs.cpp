// Placeholders until the operations of this group are built.
#include <stdexcept>

#include "database/mappers/securitymanagement/SecurityManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// Answers the calls that write, read, delete and clean up refresh tokens by throwing a
// std::logic_error that names the method. Token data and digests are not examined, and nothing is
// kept between calls, so a write has no influence on a later read.
void CSecurityManagementMapper::WriteRefreshToken(CSecurityManagementMapper::IAuditLog*,
                                                  const Brix::Common::Database::RefreshTokenData&)
{
    throw std::logic_error("CSecurityManagementMapper::WriteRefreshToken is not built yet");
}

void CSecurityManagementMapper::DeleteRefreshToken(CSecurityManagementMapper::IAuditLog*, const std::string&,
                                                   const CSecurityManagementMapper::TokenDigest&)
{
    throw std::logic_error("CSecurityManagementMapper::DeleteRefreshToken is not built yet");
}

// Neither true nor false comes back, so the exception cannot be mistaken for a token that was not
// found. Token data and user context remain as passed.
bool CSecurityManagementMapper::ReadRefreshToken(CSecurityManagementMapper::IAuditLog*,
                                                 const CSecurityManagementMapper::TokenDigest&,
                                                 Brix::Common::Database::RefreshTokenData&, UserContextPtr&)
{
    throw std::logic_error("CSecurityManagementMapper::ReadRefreshToken is not built yet");
}

std::vector<Brix::Common::Database::RefreshTokenData> CSecurityManagementMapper::ReadRefreshTokens(
    const std::string&)
{
    throw std::logic_error("CSecurityManagementMapper::ReadRefreshTokens is not built yet");
}

// The exception comes for any time passed in. If this runs on a thread of its own, it must be
// caught there, since one that escapes a std::thread function ends the process.
void CSecurityManagementMapper::CleanOutdatedSecurityTokens(const CSecurityManagementMapper::UTCTime&)
{
    throw std::logic_error("CSecurityManagementMapper::CleanOutdatedSecurityTokens is not built yet");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
