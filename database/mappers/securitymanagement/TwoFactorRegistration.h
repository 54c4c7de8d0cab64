#pragma once

#include "database/mappers/securitymanagement/SecurityManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CSecurityUserRecord;

/// Hands the user's registration (login, lock, app link, state) to the
/// two-factor object, has it removed and takes back the lock, app link and
/// state the object left. The record is not stored.
void RemoveTwoFactorRegistrationThrough(CSecurityManagementMapper::ITwoFactorAuthentication& twoFactor,
                                        CSecurityUserRecord& user);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
