#pragma once
// A console user of the tests' own, with a name, a uuid text and a flag that
// withdraws its authorisation.
#include <string>
#include <utility>
#include <vector>

#include "kernel/module/security/User.h"

namespace Brix::Testing
{

class CTestUser : public Brix::Common::Security::IUser
{
public:
    CTestUser(std::string name, std::string uuid) : m_name(std::move(name)), m_uuid(std::move(uuid)) {}

    std::string GetName() const override { return m_name; }
    std::string GetUuid() const override { return m_uuid; }
    bool IsAuthorized(const std::string&, Brix::Common::Security::AccessType) const override { return false; }
    void GetAccessRights(std::vector<Brix::Common::Security::AccessRight>& rights) const override
    {
        rights.clear();
    }
    bool IsPrivileged() const override { return false; }
    std::vector<std::vector<bool>> GetAccessRightsMatrix() const override { return {}; }
    bool IsInvalidated() const override { return invalidated; }
    bool IsDomainUser() const override { return false; }
    std::string GetAccessRightsJson() const override { return "{}"; }

    bool invalidated = false;

private:
    std::string m_name;
    std::string m_uuid;
};

}  // namespace Brix::Testing
