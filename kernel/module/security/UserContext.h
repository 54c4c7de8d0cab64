#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "kernel/module/security/User.h"

namespace Brix::Common::Security
{

/// The security context of one user (or none): who acts and what that user
/// may do. Each thread has a current context; the bus carries the sender's
/// context with every message and the receiving inbox thread makes it
/// current before the handler runs.
///
/// User queries hold the context's mutex for the whole call into the user, so
/// a user must not call back into its own context.
class CUserContext
{
public:
    explicit CUserContext(std::shared_ptr<IUser> user = nullptr);

    CUserContext(const CUserContext&) = delete;
    CUserContext& operator=(const CUserContext&) = delete;

    /// The calling thread's current context; a new context without a user
    /// when the thread has none, so never empty.
    static std::shared_ptr<CUserContext> GetCurrent();
    /// Makes `context` the thread's current one; an empty pointer is accepted
    /// and the next GetCurrent makes a fresh empty context.
    static void SetCurrent(const std::shared_ptr<CUserContext>& context);
    static bool IsCurrentUserAuthorized(const std::string& objectUuid, AccessType accessType);
    /// Throws CSecurityException when the current user may not do it.
    static void CheckCurrentUserAccess(const std::string& objectUuid, AccessType accessType);

    std::shared_ptr<IUser> GetUser() const { return m_user; }
    /// Sets the locale once; a second, different non-empty locale throws
    /// "Cannot reset the locale. It can be set only once".
    void SetLocale(const std::string& locale);
    std::string GetLocale() const { return m_locale; }

    bool IsAuthorized(const std::string& objectUuid, AccessType accessType) const;
    bool IsUserPrivileged() const;
    bool IsUserInvalidated() const;
    std::string GetUserName() const;
    std::string GetUserUuid() const;
    std::string GetUserAccessRightsJson() const;
    /// Returns when the user may do it; throws CSecurityException otherwise.
    void CheckAccess(const std::string& objectUuid, AccessType accessType) const;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<IUser> m_user;
    std::string m_locale;
};

using CUserContextPtr = std::shared_ptr<CUserContext>;

}  // namespace Brix::Common::Security
