#pragma once

#include <string>
#include <vector>

#include "kernel/module/security/User.h"

namespace Brix::Common::Security
{

/// The built-in user under whose identity the server acts on its own:
/// module threads while the modules start and stop, and the kernel's audit
/// entries. It may do everything.
class CSystemUser : public IUser
{
public:
    static constexpr const char* Uuid = "00000000-0000-0000-7002-000000000001";
    static constexpr const char* Name = "system-user";

    CSystemUser();

    std::string GetName() const override { return Name; }
    std::string GetUuid() const override { return Uuid; }
    bool IsAuthorized(const std::string& objectUuid, AccessType accessType) const override;
    void GetAccessRights(std::vector<AccessRight>& rights) const override;
    bool IsPrivileged() const override { return true; }
    /// Throws "GetAccessRightsMatrix is not implemented".
    std::vector<std::vector<bool>> GetAccessRightsMatrix() const override;
    bool IsInvalidated() const override { return false; }
    bool IsDomainUser() const override { return false; }
    std::string GetAccessRightsJson() const override;

private:
    std::vector<AccessRight> m_accessRights;
};

}  // namespace Brix::Common::Security
