#include "modules/platform/directory/DomainLogin.h"

#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <deque>
#include <set>
#include <stdexcept>
#include <system_error>

#include "infrastructure/logging/LoggersModuleState.h"

extern char** environ;

namespace Brix::Common::Library::DomainLogin
{

CDomainLogin* CDomainLogin::Create()
{
    return new Unix::CUnixDomainLogin();
}

namespace Unix
{

namespace
{

using Brix::Common::TraceLog::LoggerScope;
using Brix::Common::TraceLog::LoggersModuleState;

constexpr const char* kBadDelimiter = "User name has bad format. Bad use of '@' delimiter in user name";
constexpr const char* kBadFirstCharacter = "User name has bad format. A user name must not begin with '-'";
constexpr const char* kBadPassword = "Password has bad format. A password must not hold a line end";
constexpr const char* kSeparator = "; ";

// The login is usable before the trace log is set up (tools, tests); its
// lines are then not written anywhere.
std::shared_ptr<spdlog::logger> Logger()
{
    try
    {
        return LoggersModuleState::GetLoggerForScope(LoggerScope::Common);
    }
    catch (const std::runtime_error&)
    {
        return nullptr;
    }
}

std::string Join(const std::vector<std::string>& texts)
{
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i)
    {
        joined += (i == 0 ? "" : kSeparator) + texts[i];
    }
    return joined;
}

std::string LinesEachEnded(const std::string& text)
{
    std::string lines;
    for (const auto& line : SplitToolLines(text))
    {
        lines += line;
        lines += '\n';
    }
    return lines;
}

// A Kerberos credential cache of one login: a file in a folder of its own
// that only the server's account may enter, removed with the folder when the
// login ends, so that no other login and no other account sees the ticket.
class CPrivateCredentialCache
{
public:
    explicit CPrivateCredentialCache(const std::filesystem::path& parent)
    {
        const auto base = parent.empty() ? std::filesystem::temp_directory_path() : parent;
        std::string pattern = (base / "brix-login-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            throw std::system_error(errno, std::system_category(),
                                    "mkdtemp(3) of the credential cache failed");
        }
        m_folder = pattern;
    }
    ~CPrivateCredentialCache()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    CPrivateCredentialCache(const CPrivateCredentialCache&) = delete;
    CPrivateCredentialCache& operator=(const CPrivateCredentialCache&) = delete;

    /// The cache's name for the Kerberos tools ("FILE:" and its path).
    std::string Name() const { return "FILE:" + (m_folder / "krb5cc").string(); }

private:
    std::filesystem::path m_folder;
};

// The server's environment with KRB5CCNAME naming `cache`.
std::vector<std::string> EnvironmentWithCache(const std::string& cache)
{
    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    {
        const std::string text = *entry;
        if (text.rfind("KRB5CCNAME=", 0) != 0)
        {
            environment.push_back(text);
        }
    }
    environment.push_back("KRB5CCNAME=" + cache);
    return environment;
}

// A wbinfo run: no standard input, an empty environment.
ToolResult RunWbinfo(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout)
{
    ToolRequest request;
    request.path = FindToolOnPath("wbinfo");
    request.arguments = arguments;
    request.environment = std::vector<std::string>{};
    request.timeout = timeout;
    auto result = RunTool(request);
    if (result.timedOut)
    {
        if (const auto logger = Logger())
        {
            logger->warn("CUnixDomainLogin - 'wbinfo {}' did not end within {} ms and was killed",
                         arguments[1], timeout.count());
        }
    }
    return result;
}

}  // namespace

CUnixDomainLogin::CUnixDomainLogin() : CUnixDomainLogin(DomainLoginSettings{}) {}

CUnixDomainLogin::CUnixDomainLogin(DomainLoginSettings settings, DomainDirectoryFactory openDirectory)
    : m_settings(std::move(settings)),
      m_openDirectory(openDirectory ? std::move(openDirectory) : DomainDirectoryFactory(OpenActiveDirectory))
{
}

bool CUnixDomainLogin::Login(const std::string& userName, const std::string& password, std::string& userSid,
                             std::vector<std::string>& groupSids, std::string& message)
{
    std::lock_guard lock(m_mutex);

    const auto at = userName.find('@');
    if (at != std::string::npos && at + 1 == userName.size())
    {
        message = kBadDelimiter;
        return false;
    }
    // A leading "-" would make the name an option of the tools.
    if (!userName.empty() && userName.front() == '-')
    {
        message = kBadFirstCharacter;
        return false;
    }
    // kinit reads the password up to the first line end: a password holding
    // one would be checked only up to there.
    if (password.find_first_of("\r\n") != std::string::npos)
    {
        message = kBadPassword;
        return false;
    }
    const std::string account = at == std::string::npos ? userName : userName.substr(0, at);
    const std::string realm = at == std::string::npos ? std::string() : userName.substr(at + 1);

    ToolRequest kinit;
    try
    {
        kinit.path = FindToolOnPath("kinit");
    }
    catch (const std::exception& e)
    {
        message = e.what();
        return false;
    }
    const CPrivateCredentialCache cache(m_settings.cacheParent);
    kinit.arguments = {"kinit", userName};
    kinit.input = password + "\n";
    kinit.environment = EnvironmentWithCache(cache.Name());
    kinit.timeout = m_settings.toolTimeout;
    const auto logger = Logger();
    if (logger)
    {
        logger->debug("CUnixDomainLogin::Login - checking the password of '{}' with kinit", userName);
    }
    const auto result = RunTool(kinit);
    kinit.input->assign(kinit.input->size(), '\0');
    if (result.EndedBySignal())
    {
        if (logger && result.timedOut)
        {
            logger->warn("CUnixDomainLogin::Login - 'kinit' did not end within {} ms and was killed",
                         m_settings.toolTimeout.count());
        }
        message = "Authenticate: Executing 'kinit' failed";
        return false;
    }
    if (result.ExitCode() != 0)
    {
        message = LinesEachEnded(result.error);
        return false;
    }

    try
    {
        std::string summary;
        ReadDirectory(account, realm, cache.Name(), userSid, groupSids, summary);
        message = summary;
        return true;
    }
    catch (const std::exception& directoryError)
    {
        if (logger)
        {
            logger->info("CUnixDomainLogin::Login - the directory gave no SIDs for '{}', asking winbind: {}",
                         userName, directoryError.what());
        }
        if (ConvertNameToSid(account, userSid, message))
        {
            groupSids.clear();
            if (ConvertDomainUserSidToGroupsSids(userSid, groupSids, message))
            {
                return true;
            }
        }
        message += ", LDAP failed with: ";
        message += directoryError.what();
        return false;
    }
}

void CUnixDomainLogin::ReadDirectory(const std::string& account, const std::string& givenRealm,
                                     const std::string& credentialCache, std::string& userSid,
                                     std::vector<std::string>& groupSids, std::string& summary)
{
    std::string defaultRealm;
    std::map<std::string, std::string> kdcs;
    bool read = false;
    for (const auto& file : m_settings.kerberosConfigurationFiles)
    {
        if (ReadKerberosConfiguration(file, defaultRealm, kdcs))
        {
            read = true;
            break;
        }
    }
    if (!read)
    {
        std::string files;
        for (const auto& file : m_settings.kerberosConfigurationFiles)
        {
            files += (files.empty() ? "" : " or ") + file;
        }
        throw std::runtime_error("Kerberos configuration file could not be opened (" + files + ").");
    }
    const std::string realm = givenRealm.empty() ? defaultRealm : givenRealm;
    const auto kdcEntry = kdcs.find(realm);
    if (kdcEntry == kdcs.end())
    {
        throw std::runtime_error("KDC for realm '" + realm + "' could not be found.");
    }
    const std::string& kdc = kdcEntry->second;
    summary = "Realm: " + realm + ", KDC: " + kdc;

    const auto directory = m_openDirectory(kdc, credentialCache);
    std::vector<std::string> directGroups;
    if (!directory->FindUser(account, userSid, directGroups))
    {
        throw std::runtime_error("User '" + account + "' was not found at KDC '" + kdc + "' for realm '" +
                                 realm + "'");
    }
    summary += ", User: " + account + ", SID: " + userSid + ", Member Of: [" + Join(directGroups) + "]";

    if (!m_groupSids.contains(realm) || !m_groupParents.contains(realm))
    {
        const auto groups = directory->EnumerateGroups();
        auto& sids = m_groupSids[realm];
        auto& parents = m_groupParents[realm];
        summary += ", All security groups: [";
        for (const auto& group : groups)
        {
            sids.emplace(group.distinguishedName, group.sid);
            summary += "(DN: " + group.distinguishedName + ", SID: " + group.sid + ", Member Of:";
            for (const auto& parent : group.memberOf)
            {
                parents.emplace(group.distinguishedName, parent);
                summary += " " + parent;
            }
            summary += ")";
        }
        summary += "]";
    }

    // Breadth-first over the direct groups and the groups they are members
    // of; every group counts once, at its first visit.
    const auto& sids = m_groupSids.at(realm);
    const auto& parents = m_groupParents.at(realm);
    groupSids.clear();
    std::deque<std::string> queue(directGroups.begin(), directGroups.end());
    std::set<std::string> visited;
    while (!queue.empty())
    {
        const std::string name = queue.front();
        queue.pop_front();
        if (!visited.insert(name).second)
        {
            continue;
        }
        if (const auto sid = sids.find(name); sid != sids.end())
        {
            groupSids.push_back(sid->second);
        }
        const auto [first, last] = parents.equal_range(name);
        for (auto parent = first; parent != last; ++parent)
        {
            queue.push_back(parent->second);
        }
    }
    summary += ", Group SIDs: [" + Join(groupSids) + "]";
}

bool CUnixDomainLogin::ConvertNameToSid(const std::string& account, std::string& sid, std::string& message)
{
    const auto result = RunWbinfo({"wbinfo", "--name-to-sid", account}, m_settings.toolTimeout);
    const auto lines = SplitToolLines(result.output);
    if (!lines.empty())
    {
        sid = lines.front().substr(0, lines.front().find(' '));
    }
    if (result.EndedBySignal())
    {
        message = "ConvertNameToSid: Executing 'wbinfo' failed";
        return false;
    }
    if (result.ExitCode() != 0)
    {
        message = "ConvertNameToSid: 'wbinfo' failed with " + std::to_string(result.ExitCode()) +
                  ", stderr:\n" + LinesEachEnded(result.error);
        return false;
    }
    return true;
}

bool CUnixDomainLogin::ConvertDomainUserSidToGroupsSids(const std::string& userSid,
                                                        std::vector<std::string>& groupSids,
                                                        std::string& message)
{
    const auto result = RunWbinfo({"wbinfo", "--user-domgroups", userSid}, m_settings.toolTimeout);
    for (const auto& line : SplitToolLines(result.output))
    {
        groupSids.push_back(line);
    }
    if (result.EndedBySignal())
    {
        message = "ConvertDomainUserSidToGroupsSids: Executing 'wbinfo' failed";
        return false;
    }
    if (result.ExitCode() != 0)
    {
        message = "ConvertDomainUserSidToGroupsSids: 'wbinfo' failed with " +
                  std::to_string(result.ExitCode()) + ", stderr:\n" + LinesEachEnded(result.error);
        return false;
    }
    return true;
}

}  // namespace Unix

}  // namespace Brix::Common::Library::DomainLogin
