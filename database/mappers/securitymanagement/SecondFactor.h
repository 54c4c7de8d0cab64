#pragma once

#include "database/security/SecurityManagementMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransactionWork;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CSecurityUserRecord;

/// The second factor of a log-in or an own password change. A user without
/// two-factor authentication passes. Otherwise the user's registration is
/// copied into the holder's object; a `current` user of the same uuid (a
/// session the caller already holds for this log-in) passes without asking
/// it, else the object checks the factor, and a changed registration is
/// copied back and stored in the user's own name. True when the factor
/// passed, false while it is pending.
bool RunSecondFactor(CTransactionWork& work, CSecurityUserRecord& user,
                     const Brix::Common::Database::ISecurityManagementMapper::TwoFactorHolder& holder,
                     const Brix::Common::Database::ISecurityManagementMapper::UserPtr& current);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
