// Placeholders until the operations of this group are built.
#include <stdexcept>

#include "database/mappers/securitymanagement/SecurityManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// Answers the server identification, two-factor credential, sign-in and password calls of
// CSecurityManagementMapper by throwing a std::logic_error whose text names the method called.
// Each body is that single throw, so no argument is read and no reference parameter is changed
// before control returns to the caller's handler. The parameters stay unnamed because nothing uses
// them, which also avoids unused-parameter warnings. The methods share no state, so the order of
// calls makes no difference.
std::string CSecurityManagementMapper::GetServerIdentificator(const std::string&)
{
    throw std::logic_error("CSecurityManagementMapper::GetServerIdentificator is not built yet");
}

// The three strings are non-const references and keep what the caller put in them. Strings that
// are empty after a caught exception therefore say nothing about whether credentials are stored.
void CSecurityManagementMapper::ReadTwoFactorCredentials(std::string&, std::string&, std::string&)
{
    throw std::logic_error("CSecurityManagementMapper::ReadTwoFactorCredentials is not built yet");
}

void CSecurityManagementMapper::StoreTwoFactorCredentials(const std::string&, const std::string&,
                                                          const std::string&)
{
    throw std::logic_error("CSecurityManagementMapper::StoreTwoFactorCredentials is not built yet");
}

// Control leaves before the user context is assigned, so a pointer that was null on entry is still
// null in the caller's handler.
void CSecurityManagementMapper::AuthenticateNativeUser(CSecurityManagementMapper::IAuditLog*,
                                                       const std::string&, const std::string&,
                                                       const CSecurityManagementMapper::UserPtr&,
                                                       CSecurityManagementMapper::TwoFactorHolder&,
                                                       const CSecurityManagementMapper::TwoFactorPrepare&,
                                                       UserContextPtr&)
{
    throw std::logic_error("CSecurityManagementMapper::AuthenticateNativeUser is not built yet");
}

void CSecurityManagementMapper::UpdateAuthenticatedDomainUser(
    CSecurityManagementMapper::IAuditLog*, const std::string&, const std::string&,
    const std::vector<std::string>&, const CSecurityManagementMapper::UserPtr&,
    CSecurityManagementMapper::TwoFactorHolder&, const CSecurityManagementMapper::TwoFactorPrepare&,
    UserContextPtr&)
{
    throw std::logic_error("CSecurityManagementMapper::UpdateAuthenticatedDomainUser is not built yet");
}

void CSecurityManagementMapper::ChangeNativeUserPassword(
    CSecurityManagementMapper::IAuditLog*, const std::string&,
    const CSecurityManagementMapper::StaticObjectIdentification&, const std::string&, const std::string&,
    const std::string&, CSecurityManagementMapper::TwoFactorHolder&,
    const CSecurityManagementMapper::TwoFactorPrepare&,
    CSecurityManagementMapper::StaticObjectIdentification&)
{
    throw std::logic_error("CSecurityManagementMapper::ChangeNativeUserPassword is not built yet");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
