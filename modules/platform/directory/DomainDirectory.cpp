// The domain directory of a login: the Active Directory enumerator reading
// the realm's KDC host with the login's Kerberos ticket.
#include "infrastructure/utilities/WideText.h"
#include "modules/platform/directory/DomainLogin.h"
#include "modules/platform/directory/UnixActiveDirectoryEnumerator.h"

namespace Brix::Common::Library::DomainLogin::Unix
{

namespace
{

using Brix::Common::Library::ActiveDirectory::CActiveDirectoryGroup;
using Brix::Common::Library::ActiveDirectory::Platform::Unix::CUnixActiveDirectoryEnumerator;

class CActiveDirectoryDomainDirectory : public IDomainDirectory
{
public:
    CActiveDirectoryDomainDirectory(const std::string& kdc, const std::string& credentialCache)
        : m_enumerator(false, L"", L"", Utf8ToWideLenient(kdc), m_namingContext, true, credentialCache)
    {
    }

    bool FindUser(const std::string& account, std::string& userSid,
                  std::vector<std::string>& groupNames) override
    {
        userSid.clear();
        groupNames.clear();
        return m_enumerator.FindUser(account, userSid, groupNames);
    }
    std::vector<CActiveDirectoryGroup> EnumerateGroups() override
    {
        std::vector<CActiveDirectoryGroup> groups;
        m_enumerator.EnumerateGroups(groups, true);
        return groups;
    }

private:
    // Empty, so that the enumerator reads the directory's naming context.
    std::wstring m_namingContext;
    CUnixActiveDirectoryEnumerator m_enumerator;
};

}  // namespace

std::unique_ptr<IDomainDirectory> OpenActiveDirectory(const std::string& kdc,
                                                      const std::string& credentialCache)
{
    return std::make_unique<CActiveDirectoryDomainDirectory>(kdc, credentialCache);
}

}  // namespace Brix::Common::Library::DomainLogin::Unix
