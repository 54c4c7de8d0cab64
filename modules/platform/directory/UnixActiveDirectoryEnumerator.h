#pragma once
// The directory enumerator of Windows domains: containers, computers,
// persons and security groups through `ldapsearch` with a Kerberos ticket.

#include <memory>
#include <string>
#include <vector>

#include "infrastructure/utilities/integrations/directory/ActiveDirectoryEnumerator.h"
#include "modules/platform/directory/LdapSearchCommand.h"
#include "modules/platform/directory/PrivateCredentialCache.h"

namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
{

class CUnixActiveDirectoryEnumerator : public CActiveDirectoryEnumerator
{
public:
    /// `globalCatalog` must be false ("CActiveDirectoryEnumerator: Global
    /// catalog is not supported"). With an empty `credentialCache` the
    /// enumerator obtains a ticket with `kinit` (password on its standard
    /// input) into a private cache of its own; a given cache is used as it is.
    /// An empty `namingContext` receives the root entry's
    /// "defaultNamingContext". `useLdaps` holds only when QUOR_ENABLE_LDAPS is
    /// set. Errors of `kinit`: CLocalizedException 88 (not on PATH), 90
    /// ("CUnixActiveDirectoryEnumerator: 'kinit' failed with N, stdout:..."),
    /// std::runtime_error "CUnixActiveDirectoryEnumerator: Executing 'kinit'
    /// failed" (signal or time-out).
    CUnixActiveDirectoryEnumerator(bool globalCatalog, const std::wstring& userName,
                                   const std::wstring& password, const std::wstring& server,
                                   std::wstring& namingContext, bool useLdaps,
                                   const std::string& credentialCache);
    /// Discards the ticket cache with `kdestroy`; never throws.
    ~CUnixActiveDirectoryEnumerator() override;

    void EnumerateNodes(std::vector<CActiveDirectoryNodePtr>& nodes, bool subtree) override;
    void EnumerateComputers(std::vector<CActiveDirectoryComputerPtr>& computers, bool subtree,
                            const std::vector<std::wstring>& excludedSuffixes, bool enabledOnly) override;
    void EnumeratePersons(const std::vector<std::wstring>& attributes,
                          std::vector<CActiveDirectoryPersonPtr>& persons, bool subtree) override;
    void EnumerateGroups(std::vector<CActiveDirectoryGroup>& groups, bool subtree) override;
    bool ListsGroups() const override { return true; }

    /// The user of class user whose sAMAccountName is `accountName` (escaped
    /// for the filter): sets `securityIdentifier` while it is empty, appends
    /// every non-empty memberOf value; true when `securityIdentifier` is not
    /// empty afterwards.
    bool FindUser(const std::string& accountName, std::string& securityIdentifier,
                  std::vector<std::string>& memberOf);

    void SearchLdap(const std::string& filter, bool subtree, const std::vector<std::string>& attributes,
                    std::vector<LdapRecord>& records) const;
    const LdapSearchSettings& GetSearchSettings() const { return m_search.Settings(); }

private:
    void ObtainTicket(const std::string& userName, const std::string& password);
    void FindNamingContext(std::wstring& namingContext);

    std::unique_ptr<CPrivateCredentialCache> m_ownCache;
    CLdapSearchCommand m_search;
};

}  // namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
