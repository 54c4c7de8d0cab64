#pragma once
// The security module's link to the Windows domain that the server's host has
// joined: checks domain users through the domain login and lists the domain's
// security groups with their SIDs through the winbind client `wbinfo`.

#include <memory>
#include <string>
#include <vector>

#include "modules/platform/directory/DomainLogin.h"

namespace Brix::Common::Message::Security
{
class CSecurityGroup;
}

namespace Brix::Security::Server::Platform
{

/// Owned by the security module, called from one handler at a time; the
/// module replaces it by a new one after some operations. Its tool runs block
/// the calling thread, each at most for the tool time-out
/// (Tools::SetToolTimeout), after which the tool is killed and the run fails.
class CDomainUsersManager
{
public:
    explicit CDomainUsersManager(
        std::unique_ptr<Brix::Common::Library::DomainLogin::CDomainLogin> domainLogin);
    virtual ~CDomainUsersManager();
    CDomainUsersManager(const CDomainUsersManager&) = delete;
    CDomainUsersManager& operator=(const CDomainUsersManager&) = delete;

    /// Empties `groups`, then fills it with the domain's security groups in
    /// the order the domain lists them, each read-only. A group whose SID
    /// cannot be found is left out. Throws CLocalizedException (0x100000108)
    /// when the listing fails; the groups found until then stay in `groups`.
    virtual void ListSecurityGroups(
        std::vector<std::shared_ptr<Brix::Common::Message::Security::CSecurityGroup>>& groups) = 0;

    /// Checks a domain user through the domain login: on success keeps its
    /// parameter text (GetParameterText) and fills the user's identity and
    /// group texts; otherwise throws std::runtime_error with the login's
    /// reason.
    void AuthenticateDomainUser(const std::string& userName, const std::string& password,
                                std::string& identity, std::vector<std::string>& groups);
    /// The parameter text of the last successful authentication.
    const std::string& GetParameterText() const { return m_parameterText; }

protected:
    std::unique_ptr<Brix::Common::Library::DomainLogin::CDomainLogin> m_domainLogin;
    std::string m_parameterText;
};

namespace Unix
{

class CUnixDomainUsersManager : public CDomainUsersManager
{
public:
    /// With a new domain login of this platform.
    CUnixDomainUsersManager();
    explicit CUnixDomainUsersManager(
        std::unique_ptr<Brix::Common::Library::DomainLogin::CDomainLogin> domainLogin);

    void ListSecurityGroups(
        std::vector<std::shared_ptr<Brix::Common::Message::Security::CSecurityGroup>>& groups) override;

    /// The SID of a group: the first line of `wbinfo --name-to-sid` up to its
    /// first space, empty when the tool prints nothing. Throws
    /// std::runtime_error when the run fails.
    std::string ConvertNameToSid(const std::string& name);
};

}  // namespace Unix

/// The manager of this platform with a new domain login of empty caches.
std::unique_ptr<CDomainUsersManager> CreateDomainUsersManager();

}  // namespace Brix::Security::Server::Platform
