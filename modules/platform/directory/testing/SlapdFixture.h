#pragma once
// A throw-away slapd for tests and benchmarks: its own directory with the
// configuration, a test schema (the directory attributes of Windows domains:
// objectSid, sAMAccountName, memberOf, objectCategory, and
// "defaultNamingContext" in the root entry) and the database, listening on a
// loopback port picked at start, stopped and removed with the object.

#include <cstdint>
#include <string>
#include <vector>

namespace Brix::Testing
{

/// How a fixture's slapd is started beyond its tree.
struct SlapdOptions
{
    /// Also listen for LDAPS on a second port, with a server certificate for
    /// 127.0.0.1 issued by a test authority made at start.
    bool secure = false;
    /// "NAME=value" entries added to slapd's environment (KRB5_KTNAME and
    /// KRB5_CONFIG for Kerberos binds).
    std::vector<std::string> environment;
    /// The host name of slapd's Kerberos service principal ldap/<host>.
    std::string saslHost;
};

class CSlapdFixture
{
public:
    /// The suffix of the test database and its administrator.
    static constexpr const char* kSuffix = "dc=example,dc=test";
    static constexpr const char* kAdminDn = "cn=admin,dc=example,dc=test";
    static constexpr const char* kAdminPassword = "admin-secret";
    /// A person of the default tree that may bind with a password.
    static constexpr const char* kReaderDn = "cn=reader,ou=People,dc=example,dc=test";
    static constexpr const char* kReaderPassword = "reader pass";

    /// The default tree (testing/data/directory-tree.ldif): the suffix,
    /// containers and organisational units, persons (one whose name holds
    /// "*()\"), computers and groups with binary objectSid values.
    static std::string DefaultTree();

    /// Starts slapd with the entries of `ldif` (which must hold the suffix
    /// entry) loaded before it starts; waits until it answers. With `secure`
    /// it also listens for LDAPS (SlapdOptions::secure). Throws
    /// std::runtime_error with slapd's output when it does not start.
    explicit CSlapdFixture(const std::string& ldif = DefaultTree(), bool secure = false);
    CSlapdFixture(const std::string& ldif, const SlapdOptions& options);
    ~CSlapdFixture();
    CSlapdFixture(const CSlapdFixture&) = delete;
    CSlapdFixture& operator=(const CSlapdFixture&) = delete;

    uint16_t GetPort() const { return m_port; }
    /// "127.0.0.1:" and the port.
    std::string GetServer() const;
    /// "ldap://127.0.0.1:" and the port.
    std::string GetUrl() const;
    const std::string& GetDirectory() const { return m_directory; }
    /// "127.0.0.1:" and the LDAPS port (secure fixtures only).
    std::string GetSecureServer() const;
    /// The PEM file of the authority that issued the server certificate.
    std::string GetAuthorityFile() const { return m_directory + "/ca.pem"; }

    /// Applies an LDIF change set (changetype records) as the administrator.
    void Modify(const std::string& ldif) const;
    /// Adds entries (plain LDIF) as the administrator.
    void Add(const std::string& ldif) const;

private:
    void RunAsAdmin(const std::string& tool, const std::string& ldif, bool add) const;
    void MakeCertificates(const std::string& log) const;

    std::string m_directory;
    uint16_t m_port = 0;
    uint16_t m_securePort = 0;
    int m_pid = -1;
};

}  // namespace Brix::Testing
