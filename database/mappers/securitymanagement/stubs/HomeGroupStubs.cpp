// Placeholders until the operations of this group are built.
#include <stdexcept>

#include "database/mappers/securitymanagement/SecurityManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// Answers the calls for two-factor settings, home groups and user state by throwing a
// std::logic_error that names the method. The member callback is not invoked, and an absent
// optional number is treated no differently from one that holds 0. Output references keep their
// content, and no call prepares anything for another.
void CSecurityManagementMapper::ModifyTwoFactorAuthentication(
    CSecurityManagementMapper::IAuditLog*, const std::string&, bool, const CSecurityManagementMapper::Uuid&,
    bool, bool, const CSecurityManagementMapper::MemberCallback&, CSecurityManagementMapper::TwoFactorHolder&,
    const CSecurityManagementMapper::TwoFactorPrepare&, const std::optional<std::int32_t>&)
{
    throw std::logic_error("CSecurityManagementMapper::ModifyTwoFactorAuthentication is not built yet");
}

// Two uuids of the same type follow each other, so swapping them compiles and has to be caught by
// reading the call.
void CSecurityManagementMapper::ModifyHomeGroup(CSecurityManagementMapper::IAuditLog*, const std::string&,
                                                bool, const CSecurityManagementMapper::Uuid&,
                                                const CSecurityManagementMapper::Uuid&,
                                                CSecurityManagementMapper::StaticObjectIdentification&)
{
    throw std::logic_error("CSecurityManagementMapper::ModifyHomeGroup is not built yet");
}

// Both outputs stay untouched. A default state seen after a caught exception is the caller's own
// and must not be passed on to SetUserState as a loaded one.
void CSecurityManagementMapper::GetUserState(const std::string&, const CSecurityManagementMapper::Uuid&,
                                             CSecurityManagementMapper::StaticObjectIdentification&,
                                             CSecurityManagementMapper::ConsoleUserState&)
{
    throw std::logic_error("CSecurityManagementMapper::GetUserState is not built yet");
}

void CSecurityManagementMapper::SetUserState(const std::string&,
                                             const CSecurityManagementMapper::StaticObjectIdentification&,
                                             const CSecurityManagementMapper::ConsoleUserState&,
                                             CSecurityManagementMapper::StaticObjectIdentification&)
{
    throw std::logic_error("CSecurityManagementMapper::SetUserState is not built yet");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
