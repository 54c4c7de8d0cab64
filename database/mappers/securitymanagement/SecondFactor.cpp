/*
 * Runs a user's stored two-factor registration through the holder's object. The values are copied
 * into the object, Authenticate works on them there, and a reported change is copied back and
 * stored on the caller's work. The caller keeps the commit.
 */
#include "database/mappers/securitymanagement/SecondFactor.h"

#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>

#include "database/mappers/security/SecurityUserRecord.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "kernel/module/security/User.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

bool RunSecondFactor(CTransactionWork& work, CSecurityUserRecord& user,
                     const Brix::Common::Database::ISecurityManagementMapper::TwoFactorHolder& holder,
                     const Brix::Common::Database::ISecurityManagementMapper::UserPtr& current)
{
    if (!user.twoFactorAuthEnabled)
        return true;
    if (!holder)
        throw std::logic_error("RunSecondFactor: no two-factor object for the user's type");
    auto& factor = *holder;
    factor.login = user.login;
    factor.phone = user.phone;
    factor.locked = user.twoFactorAuthIsLocked ? 1 : 0;
    factor.appLink = user.twoFactorAuthAppLink;
    factor.state = user.twoFactorAuthState;

    const std::string userUuid = boost::uuids::to_string(user.uuid);
    if (current && current->GetUuid() == userUuid)
        return true;

    bool passed = false;
    // Two separate answers: the return value asks for the registration to be stored, while
    // `passed` is the outcome. A factor that is still pending can therefore save its new state.
    if (factor.Authenticate(passed))
    {
        user.phone = factor.phone;
        user.twoFactorAuthIsLocked = factor.locked != 0;
        user.twoFactorAuthAppLink = factor.appLink;
        user.twoFactorAuthState = factor.state;
        // Must precede Store, whose registered change would otherwise face the access check.
        CSecurityManagementMapper::ClearAccessCheck(work);
        user.Store(work, userUuid, -1);
    }
    return passed;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
