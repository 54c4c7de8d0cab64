/*
 * Carries a user's registration into the two-factor object, runs its removal and copies the
 * outcome back into the record in memory.
 */
#include "database/mappers/securitymanagement/TwoFactorRegistration.h"

#include "database/mappers/security/SecurityUserRecord.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void RemoveTwoFactorRegistrationThrough(CSecurityManagementMapper::ITwoFactorAuthentication& twoFactor,
                                        CSecurityUserRecord& user)
{
    // Set before Remove, since the object may still hold the values of a user handled earlier.
    twoFactor.login = user.login;
    twoFactor.locked = user.twoFactorAuthIsLocked ? 1 : 0;
    twoFactor.appLink = user.twoFactorAuthAppLink;
    twoFactor.state = user.twoFactorAuthState;
    twoFactor.Remove();
    user.twoFactorAuthIsLocked = twoFactor.locked != 0;
    user.twoFactorAuthAppLink = twoFactor.appLink;
    user.twoFactorAuthState = twoFactor.state;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
