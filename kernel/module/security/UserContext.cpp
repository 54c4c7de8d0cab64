/*
 * Keeps one current security context per thread and answers questions about the user in it. The
 * static checks fetch the thread's context and pass the question on to it, and it asks its user
 * under the mutex. A context without a user is valid and answers on the strict side: not
 * authorised, not privileged, invalidated.
 */
#include "kernel/module/security/UserContext.h"

#include <stdexcept>

#include "kernel/module/SecurityException.h"

namespace Brix::Common::Security
{

namespace
{

// The thread's current context; released when replaced and when the thread
// ends.
thread_local std::shared_ptr<CUserContext> t_current;

}  // namespace

CUserContext::CUserContext(std::shared_ptr<IUser> user) : m_user(std::move(user)) {}

std::shared_ptr<CUserContext> CUserContext::GetCurrent()
{
    if (!t_current)
    {
        // The new context is stored as well as returned, so later calls on this thread get the
        // same object until SetCurrent replaces it.
        t_current = std::make_shared<CUserContext>();
    }
    return t_current;
}

void CUserContext::SetCurrent(const std::shared_ptr<CUserContext>& context)
{
    t_current = context;
}

bool CUserContext::IsCurrentUserAuthorized(const std::string& objectUuid, AccessType accessType)
{
    return GetCurrent()->IsAuthorized(objectUuid, accessType);
}

void CUserContext::CheckCurrentUserAccess(const std::string& objectUuid, AccessType accessType)
{
    GetCurrent()->CheckAccess(objectUuid, accessType);
}

void CUserContext::SetLocale(const std::string& locale)
{
    if (!m_locale.empty())
    {
        throw std::runtime_error("Cannot reset the locale. It can be set only once");
    }
    m_locale = locale;
}

bool CUserContext::IsAuthorized(const std::string& objectUuid, AccessType accessType) const
{
    std::lock_guard lock(m_mutex);
    return m_user && m_user->IsAuthorized(objectUuid, accessType);
}

bool CUserContext::IsUserPrivileged() const
{
    std::lock_guard lock(m_mutex);
    return m_user && m_user->IsPrivileged();
}

bool CUserContext::IsUserInvalidated() const
{
    std::lock_guard lock(m_mutex);
    // No user counts as invalidated, the opposite default to the other two flags.
    return !m_user || m_user->IsInvalidated();
}

std::string CUserContext::GetUserName() const
{
    std::lock_guard lock(m_mutex);
    return m_user ? m_user->GetName() : "null";
}

std::string CUserContext::GetUserUuid() const
{
    std::lock_guard lock(m_mutex);
    // Without a user the UUID is empty, while name and rights read "null" for log lines.
    return m_user ? m_user->GetUuid() : std::string();
}

std::string CUserContext::GetUserAccessRightsJson() const
{
    std::lock_guard lock(m_mutex);
    return m_user ? m_user->GetAccessRightsJson() : "null";
}

void CUserContext::CheckAccess(const std::string& objectUuid, AccessType accessType) const
{
    // The user is asked directly here, because calling this class's own IsAuthorized would lock
    // the non-recursive mutex a second time.
    std::lock_guard lock(m_mutex);
    if (!m_user)
    {
        throw CSecurityException("CUserContext: User is null");
    }
    if (m_user->IsAuthorized(objectUuid, accessType))
    {
        return;
    }
    throw CSecurityException("CUserContext: Operation (" + objectUuid + ", " + std::to_string(accessType) +
                             ") was not authorized for user '" + m_user->GetName() + "' (" +
                             m_user->GetUuid() + ")");
}

}  // namespace Brix::Common::Security
