#pragma once
// Checks the password of a Windows-domain user through Kerberos and finds the
// security identifiers (SIDs) of the user and of every security group the
// user belongs to, directly or through nested groups.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "infrastructure/utilities/integrations/directory/ActiveDirectoryRecords.h"

namespace Brix::Common::Library::DomainLogin
{

/// The domain-login interface the security module's domain users manager
/// holds. Calls block until the tools they run have ended.
class CDomainLogin
{
public:
    virtual ~CDomainLogin() = default;

    /// True when the domain accepts `userName` (an account, optionally
    /// followed by "@" and a realm) with `password`; `userSid` and
    /// `groupSids` are then filled and `message` describes the parameters
    /// used. False with the reason in `message` otherwise. Errors that no
    /// result can carry (a tool that cannot be started) are thrown.
    virtual bool Login(const std::string& userName, const std::string& password, std::string& userSid,
                       std::vector<std::string>& groupSids, std::string& message) = 0;

    /// The domain-login object of this platform, with empty caches; owned by
    /// the caller.
    static CDomainLogin* Create();
};

namespace Unix
{

/// The domain's directory, read with the Kerberos ticket of a login.
class IDomainDirectory
{
public:
    virtual ~IDomainDirectory() = default;
    /// True when the account exists: its SID and the distinguished names of
    /// its direct groups are filled. Search failures throw.
    virtual bool FindUser(const std::string& account, std::string& userSid,
                          std::vector<std::string>& groupNames) = 0;
    /// Every security group of the directory's whole tree. Search failures
    /// throw.
    virtual std::vector<Brix::Common::Library::ActiveDirectory::CActiveDirectoryGroup> EnumerateGroups() = 0;
};

/// Opens the directory of a realm: the KDC text as written in the Kerberos
/// configuration, the credential cache ("FILE:" and a path) holding the
/// ticket. Throws when it cannot.
using DomainDirectoryFactory = std::function<std::unique_ptr<IDomainDirectory>(
    const std::string& kdc, const std::string& credentialCache)>;

/// The directory over the Active Directory enumerator, reading with the
/// ticket in the credential cache over LDAPS where that is enabled.
std::unique_ptr<IDomainDirectory> OpenActiveDirectory(const std::string& kdc,
                                                      const std::string& credentialCache);

struct DomainLoginSettings
{
    /// Kerberos configuration files, the first one that opens is read.
    std::vector<std::string> kerberosConfigurationFiles{"/etc/krb5.conf", "/etc/krb5/krb5.conf"};
};

/// The Linux domain login: `kinit` proves the password into a credential
/// cache of the login's own, the directory of the realm's KDC gives the SIDs
/// with that ticket, and `wbinfo` stands in when that fails. Every tool run is
/// bounded by the tool time-out (Tools::SetToolTimeout) and counts as failed
/// when killed.
class CUnixDomainLogin : public CDomainLogin
{
public:
    /// Realm -> group distinguished name -> group SID.
    using GroupSidCache = std::map<std::string, std::unordered_map<std::string, std::string>>;
    /// Realm -> group distinguished name -> a group it is a member of, in the
    /// order the directory listed them.
    using GroupParentCache = std::map<std::string, std::multimap<std::string, std::string>>;

    CUnixDomainLogin();
    /// An empty `openDirectory` opens the Active Directory (OpenActiveDirectory).
    explicit CUnixDomainLogin(DomainLoginSettings settings, DomainDirectoryFactory openDirectory = {});

    /// Logins on one object run one at a time: they share the group caches.
    bool Login(const std::string& userName, const std::string& password, std::string& userSid,
               std::vector<std::string>& groupSids, std::string& message) override;

    /// The SID `wbinfo --name-to-sid` gives for the account (its first output
    /// line up to the first space); `sid` is left as it was when the tool
    /// prints nothing.
    bool ConvertNameToSid(const std::string& account, std::string& sid, std::string& message);
    /// Appends every line of `wbinfo --user-domgroups` to `groupSids`.
    bool ConvertDomainUserSidToGroupsSids(const std::string& userSid, std::vector<std::string>& groupSids,
                                          std::string& message);
    /// Reads the default realm and the first KDC of every realm from a
    /// Kerberos configuration file; false, with nothing changed, when the
    /// file cannot be opened.
    static bool ReadKerberosConfiguration(const std::string& path, std::string& defaultRealm,
                                          std::map<std::string, std::string>& kdcs);

    const GroupSidCache& GetGroupSidCache() const { return m_groupSids; }
    const GroupParentCache& GetGroupParentCache() const { return m_groupParents; }

private:
    /// Steps after `kinit` accepted the password: directory lookup and group
    /// walk. Throws on any failure, which sends the login to `wbinfo`.
    void ReadDirectory(const std::string& account, const std::string& realm,
                       const std::string& credentialCache, std::string& userSid,
                       std::vector<std::string>& groupSids, std::string& summary);

    DomainLoginSettings m_settings;
    DomainDirectoryFactory m_openDirectory;
    std::mutex m_mutex;
    GroupSidCache m_groupSids;
    GroupParentCache m_groupParents;
};

}  // namespace Unix

}  // namespace Brix::Common::Library::DomainLogin
