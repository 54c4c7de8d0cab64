#pragma once
// The one search command of both directory enumerators: runs `ldapsearch`
// with an argument vector built from the enumerator's settings and reads its
// LDIF output into records. The Windows-domain form binds with the Kerberos
// ticket of a given credential cache; the LDAP form binds simply (password
// through the tool's standard input) or with a ticket that it obtains with
// `klist`/`kinit` first.

#include <optional>
#include <string>
#include <vector>

#include "modules/platform/directory/LdifReader.h"

namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
{

/// Which enumerator the command serves; the two build their arguments and
/// environments differently.
enum class LdapSearchForm
{
    /// Windows domain: always "-Y GSSAPI" and "-H", KRB5CCNAME set to the
    /// credential cache in a copy of the server's environment.
    Domain,
    /// Plain LDAP: simple or GSSAPI bind, "-H" (port in the URL) only
    /// with a server, protocol version 2 on request, a minimal environment.
    Ldap,
};

struct LdapSearchSettings
{
    LdapSearchForm form = LdapSearchForm::Ldap;
    /// Host name or address, optionally followed by ":" and a port.
    std::string server;
    /// Base of every search; empty reads only the root entry.
    std::string searchBase;
    bool useLdaps = false;
    bool useProtocolVersion3 = true;
    bool useSimpleAuthentication = false;
    /// Bind name (simple) or Kerberos principal (`kinit`).
    std::string userName;
    /// Only ever written to a tool's standard input.
    std::string password;
    /// KRB5CCNAME of the tools ("FILE:..."); the LDAP form with an empty one
    /// leaves the tools their default cache.
    std::string credentialCache;
};

/// Process settings of secure connections, read at every search: the
/// server's own certification authorities (a PEM file, added to the system
/// store) and whether the server certificate is verified (on unless turned
/// off by name).
struct LdapsSettings
{
    std::string authorityFile;
    bool verifyServerCertificate = true;
};
LdapsSettings GetLdapsSettings();
void SetLdapsSettings(const LdapsSettings& settings);

class CLdapSearchCommand
{
public:
    explicit CLdapSearchCommand(LdapSearchSettings settings) : m_settings(std::move(settings)) {}

    LdapSearchSettings& Settings() { return m_settings; }
    const LdapSearchSettings& Settings() const { return m_settings; }

    /// Runs the search and fills `records` (emptied once the tool has
    /// started). Throws CLocalizedException 88 when a tool is not on PATH,
    /// 90 when `kinit` refuses; std::runtime_error "SearchLdap: Executing
    /// 'ldapsearch' failed" when the tool ended through a signal or was
    /// killed at the time-out, "SearchLdap: 'ldapsearch' failed with N exit
    /// code, stderr: \n..." for an exit code other than 0, and the reader's
    /// errors for unreadable output.
    void Search(const std::string& filter, bool subtree, const std::vector<std::string>& attributes,
                std::vector<LdapRecord>& records) const;

    /// The argument vector of `ldapsearch` ("ldapsearch" first).
    std::vector<std::string> BuildArguments(const std::string& filter, bool subtree,
                                            const std::vector<std::string>& attributes) const;

private:
    void EnsureTicket() const;

    LdapSearchSettings m_settings;
};

/// True when QUOR_ENABLE_LDAPS is set (any value, the empty one included).
bool LdapsEnabledByEnvironment();

}  // namespace Brix::Common::Library::ActiveDirectory::Platform::Unix
