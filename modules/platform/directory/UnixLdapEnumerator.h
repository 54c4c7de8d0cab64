#pragma once
// The directory enumerator of plain LDAP servers: containers, computers and
// persons through `ldapsearch`.

#include <memory>
#include <string>
#include <vector>

#include "infrastructure/utilities/integrations/directory/ActiveDirectoryEnumerator.h"
#include "modules/platform/directory/LdapSearchCommand.h"
#include "modules/platform/directory/PrivateCredentialCache.h"

namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
{

class CUnixLdapEnumerator : public CActiveDirectoryEnumerator
{
public:
    /// With an empty `searchBase` the base (and, with a server host-name
    /// attribute and an empty `server`, the server) is read from the root
    /// entry and written back. `useLdaps` holds only when QUOR_ENABLE_LDAPS is
    /// set. A GSSAPI bind (`useSimpleAuthentication` false) keeps its ticket
    /// in a private credential cache removed with the enumerator.
    CUnixLdapEnumerator(const std::wstring& userName, const std::wstring& password, std::wstring& server,
                        std::wstring& searchBase, bool useProtocolVersion3, bool useSimpleAuthentication,
                        const std::wstring& domainDistinguishedNameAttribute,
                        const std::wstring& serverHostNameAttribute, const std::wstring& nodesFilter,
                        const std::wstring& nodeDisplayNameAttribute, const std::wstring& objectFilter,
                        const std::wstring& computerDisplayNameAttribute,
                        const std::wstring& computerHostNameAttribute,
                        const std::wstring& computerHostNameRegex, bool useLdaps);

    void EnumerateNodes(std::vector<CActiveDirectoryNodePtr>& nodes, bool subtree) override;
    /// `enabledOnly` is not used: plain LDAP knows no account-control flag.
    void EnumerateComputers(std::vector<CActiveDirectoryComputerPtr>& computers, bool subtree,
                            const std::vector<std::wstring>& excludedSuffixes, bool enabledOnly) override;
    void EnumeratePersons(const std::vector<std::wstring>& attributes,
                          std::vector<CActiveDirectoryPersonPtr>& persons, bool subtree) override;

    void SearchLdap(const std::string& filter, bool subtree, const std::vector<std::string>& attributes,
                    std::vector<LdapRecord>& records) const;
    const LdapSearchSettings& GetSearchSettings() const { return m_search.Settings(); }

private:
    void DiscoverBase(std::wstring& server, std::wstring& searchBase);

    std::unique_ptr<CPrivateCredentialCache> m_cache;
    CLdapSearchCommand m_search;
    std::string m_domainDistinguishedNameAttribute;
    std::string m_serverHostNameAttribute;
    std::string m_nodesFilter;
    std::string m_nodeDisplayNameAttribute;
    std::string m_objectFilter;
    std::string m_computerDisplayNameAttribute;
    std::string m_computerHostNameAttribute;
    std::string m_computerHostNameRegex;
};

}  // namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
