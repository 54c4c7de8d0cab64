/*
 * Checks a user's password with `kinit` and then collects the SIDs of the user and of the groups
 * the user is in. The ticket `kinit` obtains goes into a cache private to the login, and the
 * directory is read with it. When that reading throws, `wbinfo` is asked for the SIDs instead, but
 * a password `kinit` refused ends the login at once. Group lists are kept per realm in the object,
 * so one mutex covers a whole login.
 */
#include "modules/platform/directory/DomainLogin.h"

#include <spdlog/spdlog.h>

#include <deque>
#include <set>
#include <stdexcept>

#include "infrastructure/logging/LoggersModuleState.h"
#include "modules/platform/directory/PrivateCredentialCache.h"
#include "modules/platform/directory/ToolProcess.h"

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
namespace Tools = Brix::Common::Library::Tools;

constexpr const char* kBadDelimiter = "User name has bad format. Bad use of '@' delimiter in user name";
constexpr const char* kBadFirstCharacter = "User name has bad format. A user name must not begin with '-'";
constexpr const char* kBadPassword = "Password has bad format. A password must not hold a line end";
constexpr const char* kSeparator = "; ";

// The login is usable before the trace log is set up (tools, tests); its
// lines then go nowhere.
std::shared_ptr<spdlog::logger> Logger()
{
    try
    {
        return LoggersModuleState::GetLoggerForScope(LoggerScope::Common);
    }
    catch (const std::runtime_error&)
    {
        // Callers must test for null before logging. Only std::runtime_error is turned into null;
        // other exceptions pass through.
        return nullptr;
    }
}

std::string Join(const std::vector<std::string>& texts)
{
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i)
    {
        // The separator goes before each text but the first: "a", "b" gives "a; b", and an empty
        // list gives an empty text.
        joined += (i == 0 ? "" : kSeparator) + texts[i];
    }
    return joined;
}

std::string EachLineEnded(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
    {
        text += line + "\n";
    }
    return text;
}

// A wbinfo run: no standard input, an empty environment (the tool needs
// nothing of the server's).
Tools::ToolResult RunWbinfo(const std::vector<std::string>& arguments)
{
    Tools::ToolRun run;
    run.path = Tools::FindTool("wbinfo");
    run.arguments = arguments;
    auto result = Tools::RunTool(run);
    if (result.timedOut)
    {
        // The arguments start with the program name, so index 1 is the wbinfo option; callers must
        // pass at least these two.
        if (const auto logger = Logger())
        {
            logger->warn("CUnixDomainLogin - 'wbinfo {}' did not end within its time-out and was killed",
                         arguments[1]);
        }
    }
    return result;
}

// "<operation>: Executing 'wbinfo' failed" or "<operation>: 'wbinfo' failed
// with N, stderr:" and the error lines; empty for a run that succeeded.
std::string WbinfoFailure(const Tools::ToolResult& result, const std::string& operation)
{
    // Tested before the exit code, so a run ended by a signal or killed at the time-out is
    // reported as such whatever exit code the result holds.
    if (result.signalled)
    {
        return operation + ": Executing 'wbinfo' failed";
    }
    if (result.exitCode != 0)
    {
        return operation + ": 'wbinfo' failed with " + std::to_string(result.exitCode) + ", stderr:\n" +
               EachLineEnded(result.error);
    }
    return {};
}

}  // namespace

CUnixDomainLogin::CUnixDomainLogin() : CUnixDomainLogin(DomainLoginSettings{}) {}

// Calling an empty std::function would throw, so the default opener is put in here and
// ReadDirectory can call `m_openDirectory` without a test.
CUnixDomainLogin::CUnixDomainLogin(DomainLoginSettings settings, DomainDirectoryFactory openDirectory)
    : m_settings(std::move(settings)),
      m_openDirectory(openDirectory ? std::move(openDirectory) : DomainDirectoryFactory(OpenActiveDirectory))
{
}

bool CUnixDomainLogin::Login(const std::string& userName, const std::string& password, std::string& userSid,
                             std::vector<std::string>& groupSids, std::string& message)
{
    // Held until the login returns, tool runs included. ReadDirectory takes no lock of its own and
    // relies on this one when it fills the group caches.
    std::lock_guard lock(m_mutex);

    // The first '@' splits the name: "bob@EX" gives account "bob" and realm "EX", while "bob@" is
    // refused because 3 + 1 equals its size. The test for npos must come first, as npos + 1 wraps
    // to 0 and would match an empty name.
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

    Tools::ToolRun kinit;
    try
    {
        // A failure to find `kinit` becomes a false result with its text, whereas an exception
        // from RunTool further down leaves Login.
        kinit.path = Tools::FindTool("kinit");
    }
    catch (const std::exception& e)
    {
        message = e.what();
        return false;
    }
    // The ticket lives in a cache of this login alone, removed when it ends.
    const ActiveDirectory::Platform::Unix::CPrivateCredentialCache cache;
    kinit.arguments = {"kinit", userName};
    kinit.input = password + "\n";
    // Points `kinit` at the private cache. ReadDirectory is given the same name, which is how the
    // directory connection finds the ticket.
    kinit.environment = Tools::EnvironmentWith("KRB5CCNAME", cache.GetName());
    const auto logger = Logger();
    if (logger)
    {
        logger->debug("CUnixDomainLogin::Login - checking the password of '{}' with kinit", userName);
    }
    const auto result = Tools::RunTool(kinit);
    // Overwrites this copy of the password in place once the run is over; the caller's `password`
    // is const and stays as it is.
    kinit.input->assign(kinit.input->size(), '\0');
    if (result.signalled)
    {
        if (logger && result.timedOut)
        {
            logger->warn("CUnixDomainLogin::Login - 'kinit' did not end within its time-out and was killed");
        }
        message = "Authenticate: Executing 'kinit' failed";
        return false;
    }
    // Returns without asking winbind: the wbinfo calls below never see the password, so falling
    // through to them would accept a login `kinit` had refused.
    if (result.exitCode != 0)
    {
        message = EachLineEnded(result.error);
        return false;
    }

    try
    {
        // Collected apart from `message`, so that a lookup that throws halfway leaves no partial
        // summary there.
        std::string summary;
        ReadDirectory(account, realm, cache.GetName(), userSid, groupSids, summary);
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
        // This runs inside the handler, so an exception from starting `wbinfo` is not caught here
        // and leaves Login.
        if (ConvertNameToSid(account, userSid, message))
        {
            // The conversion below appends, so entries the caller passed in, or a broken-off group
            // walk left, must go first.
            groupSids.clear();
            if (ConvertDomainUserSidToGroupsSids(userSid, groupSids, message))
            {
                return true;
            }
        }
        // `message` holds the wbinfo failure by now; adding the directory's error gives the caller
        // both reasons.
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
        // The first file that opens ends the search, even when it does not name the wanted realm.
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
    // The key is compared exactly, case included: "example.com" does not find an entry
    // "EXAMPLE.COM", and the login then goes on to `wbinfo`.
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

    // The groups of a realm are listed once for the object's life.
    if (!m_groupSids.contains(realm) || !m_groupParents.contains(realm))
    {
        // Listed before either cache gets an entry for the realm. If this throws, the realm stays
        // unknown and the next login lists it again instead of working with an empty list.
        const auto groups = directory->EnumerateGroups();
        auto& sids = m_groupSids[realm];
        auto& parents = m_groupParents[realm];
        summary += ", All security groups: [";
        for (const auto& group : groups)
        {
            // For a distinguished name listed twice the first SID stays, while the parents of both
            // listings are added to the multimap.
            sids.emplace(group.distinguishedName, group.securityIdentifier);
            summary +=
                "(DN: " + group.distinguishedName + ", SID: " + group.securityIdentifier + ", Member Of:";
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
    // of; every group counts once, at its first visit, and a group without a
    // SID is still followed to its parents.
    const auto& sids = m_groupSids.at(realm);
    const auto& parents = m_groupParents.at(realm);
    groupSids.clear();
    std::deque<std::string> queue(directGroups.begin(), directGroups.end());
    std::set<std::string> visited;
    // With direct groups A and B, both members of C, the queue runs A, B, C, C; the second C is
    // skipped and the SIDs come out in the order A, B, C. The visited set also ends the walk when
    // groups are members of each other.
    while (!queue.empty())
    {
        const std::string name = queue.front();
        queue.pop_front();
        if (!visited.insert(name).second)
        {
            continue;
        }
        // A group the directory listed without a SID has none to give.
        if (const auto sid = sids.find(name); sid != sids.end() && !sid->second.empty())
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
    const auto result = RunWbinfo({"wbinfo", "--name-to-sid", account});
    if (!result.output.empty())
    {
        // Without a space `find` gives npos and the whole line is taken. This happens before the
        // failure check, so `sid` can change even when the method returns false.
        sid = result.output.front().substr(0, result.output.front().find(' '));
    }
    const auto failure = WbinfoFailure(result, "ConvertNameToSid");
    if (!failure.empty())
    {
        message = failure;
        return false;
    }
    return true;
}

bool CUnixDomainLogin::ConvertDomainUserSidToGroupsSids(const std::string& userSid,
                                                        std::vector<std::string>& groupSids,
                                                        std::string& message)
{
    const auto result = RunWbinfo({"wbinfo", "--user-domgroups", userSid});
    // Output is added before the run is judged, so lines printed by a failing run are in
    // `groupSids` although the result is false.
    groupSids.insert(groupSids.end(), result.output.begin(), result.output.end());
    const auto failure = WbinfoFailure(result, "ConvertDomainUserSidToGroupsSids");
    if (!failure.empty())
    {
        message = failure;
        return false;
    }
    return true;
}

}  // namespace Unix

}  // namespace Brix::Common::Library::DomainLogin
