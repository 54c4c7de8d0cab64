#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/mappers/UserSecurity.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "kernel/module/security/User.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A console user as a security context holds him: his uuid, name and the
/// flags of his log-in. Every access question goes to the mapper's user
/// security (both hierarchies), so the answers follow the access lists as
/// they are rebuilt. Never changes after construction and holds no lock.
class CSecurityManagementMapper::CUser : public Brix::Common::Security::IUser
{
public:
    using AccessRight = Brix::Common::Security::AccessRight;

    CUser(std::string uuid, std::string name, std::shared_ptr<CUserSecurity> userSecurity, bool domainUser,
          bool twoFactorEnabled);

    std::string GetName() const override { return m_name; }
    std::string GetUuid() const override { return m_uuid; }
    /// Access type 0 asks for read, 1 for use, 2 for write.
    bool IsAuthorized(const std::string& objectUuid,
                      Brix::Common::Security::AccessType accessType) const override;
    /// The direct rights without the effective ones.
    void GetAccessRights(std::vector<AccessRight>& rights) const override;
    bool IsPrivileged() const override { return false; }
    /// Throws "GetAccessRightsMatrix is not implemented".
    std::vector<std::vector<bool>> GetAccessRightsMatrix() const override;
    /// True once the user security no longer knows the user.
    bool IsInvalidated() const override;
    bool IsDomainUser() const override { return m_domainUser; }
    /// The name: the rights are not written to log lines.
    std::string GetAccessRightsJson() const override { return m_name; }

    bool IsTwoFactorEnabled() const { return m_twoFactorEnabled; }
    /// The user's directly granted rights, each (permission set, object,
    /// flags) once, as one right per flag with the home group of the object
    /// (the no-home-group uuid when there is none); `withEffective` and the
    /// three lists pass through to the user security.
    void GetDirectAccessRights(std::vector<AccessRight>& rights, bool withEffective,
                               std::vector<std::string>& effectiveGroups,
                               std::vector<std::string>& effectiveAccessTypes,
                               std::vector<CUserSecurity::CEffectiveRight>& effectiveRights) const;

private:
    std::string m_uuid;
    std::string m_name;
    std::shared_ptr<CUserSecurity> m_userSecurity;
    bool m_domainUser;
    bool m_twoFactorEnabled;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
