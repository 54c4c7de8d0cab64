/*
 * Runs one `ldapsearch` per call and turns its output into records. Search builds the argument
 * vector and an environment suited to the bind form, obtains a Kerberos ticket first where the
 * LDAP form needs one, and hands everything to Tools::RunTool. Each output line goes straight to a
 * CLdifReader, which appends finished entries to the caller's vector. For secure searches it takes
 * a copy of the mutex-guarded process settings and points the tool at a trust file that must exist
 * until the tool has ended.
 */
#include "modules/platform/directory/LdapSearchCommand.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "modules/platform/directory/KerberosTools.h"
#include "modules/platform/directory/ToolProcess.h"

namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
{

namespace
{

const char* const kSystemAuthorities = "/etc/ssl/certs/ca-certificates.crt";

std::mutex g_ldapsMutex;
LdapsSettings g_ldapsSettings;

/// The authorities `ldapsearch` trusts for one search: the system store, plus
/// the server's own authorities in a private copy removed afterwards.
class CTrustFile
{
public:
    explicit CTrustFile(const std::string& authorityFile)
    {
        // Without own authorities the system store is used directly. m_owned stays empty then,
        // which keeps the destructor from deleting the system file.
        if (authorityFile.empty())
        {
            m_path = kSystemAuthorities;
            return;
        }
        std::string pattern = std::filesystem::temp_directory_path().string() + "/brix-ldaps-XXXXXX";
        // mkstemp replaces the X characters inside `pattern` with a unique ending and creates the
        // file readable by its owner alone. The descriptor is closed again because the stream
        // below reopens the file by name.
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            throw std::system_error(errno, std::generic_category(), "SearchLdap: trust file");
        ::close(fd);
        m_path = m_owned = pattern;
        std::ofstream bundle(m_path, std::ios::binary | std::ios::trunc);
        // The line feed written after each part keeps the last PEM line of one file from running
        // into the first line of the next when a file does not end with one.
        for (const std::string& source : {std::string(kSystemAuthorities), authorityFile})
        {
            std::ifstream part(source, std::ios::binary);
            if (part)
                bundle << part.rdbuf() << "\n";
        }
    }
    ~CTrustFile()
    {
        if (!m_owned.empty())
            ::unlink(m_owned.c_str());
    }
    const std::string& GetPath() const { return m_path; }

private:
    std::string m_path;
    std::string m_owned;
};

/// Replaces the LDAP client's TLS variables for a secure search.
void AddTlsVariables(std::vector<std::string>& environment, const LdapsSettings& settings,
                     const std::string& trustFile)
{
    // Entries inherited from the server process must go first: with two entries of the same name,
    // the tool would usually see the earlier one. `rfind(..., 0) == 0` tests for the prefix only.
    std::erase_if(environment, [](const std::string& entry) { return entry.rfind("LDAPTLS_", 0) == 0; });
    environment.push_back(std::string("LDAPTLS_REQCERT=") +
                          (settings.verifyServerCertificate ? "demand" : "never"));
    environment.push_back("LDAPTLS_CACERT=" + trustFile);
}

/// What the LDAP form hands its tools: the credential cache, the Kerberos
/// configuration when the server process names one, nothing else.
std::vector<std::string> MinimalEnvironment(const std::string& credentialCache)
{
    std::vector<std::string> environment;
    if (!credentialCache.empty())
        environment.push_back("KRB5CCNAME=" + credentialCache);
    if (const char* configuration = std::getenv("KRB5_CONFIG"))
        environment.push_back(std::string("KRB5_CONFIG=") + configuration);
    return environment;
}

}  // namespace

LdapsSettings GetLdapsSettings()
{
    std::lock_guard lock(g_ldapsMutex);
    return g_ldapsSettings;
}

void SetLdapsSettings(const LdapsSettings& settings)
{
    std::lock_guard lock(g_ldapsMutex);
    g_ldapsSettings = settings;
}

bool LdapsEnabledByEnvironment()
{
    return std::getenv("QUOR_ENABLE_LDAPS") != nullptr;
}

std::vector<std::string> CLdapSearchCommand::BuildArguments(const std::string& filter, bool subtree,
                                                            const std::vector<std::string>& attributes) const
{
    const LdapSearchSettings& s = m_settings;
    const std::string url = (s.useLdaps ? "ldaps://" : "ldap://") + s.server;
    std::vector<std::string> arguments{"ldapsearch", "-LLL"};
    if (s.form == LdapSearchForm::Domain)
    {
        arguments.insert(arguments.end(), {"-Y", "GSSAPI"});
        // TLS already protects the connection, so a maximum strength of 0 keeps SASL from
        // negotiating a second protection layer inside it.
        if (s.useLdaps)
            arguments.insert(arguments.end(), {"-O", "minssf=0,maxssf=0"});
        arguments.insert(arguments.end(), {"-E", "pr=512/noprompt", "-H", url});
    }
    else
    {
        // `-y` takes the whole content of the named file as the password, here the pipe that
        // Search fills through `run.input`. The password thus stays out of the argument list, and
        // no line feed may be added to it.
        if (s.useSimpleAuthentication)
            arguments.insert(arguments.end(), {"-x", "-y", "/dev/stdin", "-D", s.userName});
        else
            arguments.insert(arguments.end(), {"-Y", "GSSAPI"});
        arguments.insert(arguments.end(), {"-E", "pr=512/noprompt"});
        // The port travels in the URL: the client of this platform has no
        // separate port option any more.
        if (!s.server.empty())
            arguments.insert(arguments.end(), {"-H", url});
    }
    arguments.insert(arguments.end(), {"-b", s.searchBase});
    // An empty base overrides `subtree` and reads a single entry. For a full subtree no `-s` is
    // given, since that is the tool's default scope.
    if (s.searchBase.empty())
        arguments.insert(arguments.end(), {"-s", "base"});
    else if (!subtree)
        arguments.insert(arguments.end(), {"-s", "one"});
    if (s.form == LdapSearchForm::Ldap && !s.useProtocolVersion3)
        arguments.insert(arguments.end(), {"-P", "2"});
    arguments.push_back(filter);
    arguments.insert(arguments.end(), attributes.begin(), attributes.end());
    return arguments;
}

// The check and `kinit` get the same environment that Search later builds for `ldapsearch`, so all
// of them work on the same credential cache.
void CLdapSearchCommand::EnsureTicket() const
{
    const auto environment = MinimalEnvironment(m_settings.credentialCache);
    if (!HasValidTicket("SearchLdap: ", environment))
        RunKinit("SearchLdap: ", m_settings.userName, m_settings.password, environment);
}

void CLdapSearchCommand::Search(const std::string& filter, bool subtree,
                                const std::vector<std::string>& attributes,
                                std::vector<LdapRecord>& records) const
{
    const bool ldapForm = m_settings.form == LdapSearchForm::Ldap;
    if (ldapForm && !m_settings.useSimpleAuthentication)
        EnsureTicket();

    Tools::ToolRun run;
    run.path = Tools::FindTool("ldapsearch");
    run.arguments = BuildArguments(filter, subtree, attributes);
    run.environment = ldapForm ? MinimalEnvironment(m_settings.credentialCache)
                               : Tools::EnvironmentWith("KRB5CCNAME", m_settings.credentialCache);
    // Declared outside the block so that the file outlives RunTool; it is removed on return and on
    // an exception alike.
    std::optional<CTrustFile> trust;
    if (m_settings.useLdaps)
    {
        const LdapsSettings ldaps = GetLdapsSettings();
        // Built in place, because the destructor of a copy would delete the file while the tool
        // still needs it.
        trust.emplace(ldaps.authorityFile);
        AddTlsVariables(run.environment, ldaps, trust->GetPath());
    }
    if (ldapForm && m_settings.useSimpleAuthentication)
        run.input = m_settings.password;

    // The caller's records are cleared at the first output line or after the run, whichever comes
    // first. If the tool is not found or cannot be started, they keep their old content.
    bool emptied = false;
    const auto empty = [&]
    {
        if (!emptied)
            records.clear();
        emptied = true;
    };
    CLdifReader reader(records);
    run.onOutputLine = [&](const std::string& line)
    {
        // An exception from the reader passes through RunTool, which kills the tool before passing
        // it on.
        empty();
        reader.AddLine(line);
    };
    const Tools::ToolResult result = Tools::RunTool(run);
    // Covers a tool that printed nothing; otherwise old records would look like results.
    empty();
    // Tested before the exit code, which is -1 for a tool killed by a signal and would give a
    // misleading message.
    if (result.signalled)
        throw std::runtime_error("SearchLdap: Executing 'ldapsearch' failed");
    if (result.exitCode != 0)
    {
        std::string text = "SearchLdap: 'ldapsearch' failed with " + std::to_string(result.exitCode) +
                           " exit code, stderr: \n";
        for (const auto& line : result.error)
            text += line + "\n";
        throw std::runtime_error(text);
    }
}

}  // namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
