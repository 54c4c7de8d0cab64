/*
 * Runs the access-list work that needs a hierarchy modifier and the staff lock together: the full
 * reload of rights into both hierarchies, and the making of a user context whose user is also
 * added to the modifier. The change callback is stored outside these frames, under its own mutex.
 */
#include <memory>
#include <mutex>
#include <utility>

#include "database/hierarchy/HierarchyMap.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/mappers/securitymanagement/SecurityUser.h"
#include "kernel/module/security/UserContext.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CSecurityManagementMapper::InitializeAcl()
{
    RunFrame({.modifierOperation = "ACL initialization", .staffLock = true},
             [&](FrameContext& context)
             {
                 context.modifier->MarkSecurityChanged();
                 ReloadAccessRights(*context.modifier, *context.staff, context.work);
             });
}

void CSecurityManagementMapper::SetAclChangedCallback(std::function<void()> callback)
{
    // Each modification's access list builder copies it into the working
    // copy, which calls it after the new lists are in place.
    std::lock_guard guard(m_accessHierarchy->changeCallbackMutex);
    m_accessHierarchy->changeCallback = std::move(callback);
}

void CSecurityManagementMapper::CreateUserContext(const std::string& userUuid, UserContextPtr& context)
{
    RunFrame({.modifierOperation = "Create user context by user uuid", .staffLock = true},
             [&](FrameContext& frame)
             {
                 // The context is built first and handed out last, so when building it or adding
                 // the user throws, the caller's pointer keeps its old value.
                 auto made = MakeUserContext(userUuid, "User: " + userUuid, false, false);
                 frame.modifier->AddAclUser(userUuid);
                 context = std::move(made);
             });
}

// Only builds the objects and opens no frame; adding the uuid with AddAclUser is left to the
// caller.
CSecurityManagementMapper::UserContextPtr CSecurityManagementMapper::MakeUserContext(
    const std::string& uuid, const std::string& name, bool domainUser, bool twoFactorEnabled) const
{
    return std::make_shared<Brix::Common::Security::CUserContext>(
        std::make_shared<CUser>(uuid, name, m_userSecurity, domainUser, twoFactorEnabled));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
