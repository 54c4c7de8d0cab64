#pragma once
// A throw-away Kerberos KDC on a loopback port for tests: its own realm,
// configuration file, database and principals with known passwords, in a
// temporary folder removed when the fixture goes (kdc-fixture.sh beside it).

#include <map>
#include <string>

namespace Brix::Testing
{

class CKdcFixture
{
public:
    /// Starts the KDC of `realm` with `principals` (name -> password);
    /// throws std::runtime_error with the script's output when it does not
    /// start.
    CKdcFixture(std::string realm, const std::map<std::string, std::string>& principals);
    ~CKdcFixture();
    CKdcFixture(const CKdcFixture&) = delete;
    CKdcFixture& operator=(const CKdcFixture&) = delete;

    const std::string& Realm() const { return m_realm; }
    int Port() const { return m_port; }
    /// The KDC as a Kerberos configuration names it: "127.0.0.1:<port>".
    std::string Kdc() const { return "127.0.0.1:" + std::to_string(m_port); }
    /// The Kerberos configuration of the realm; the tools read it when
    /// KRB5_CONFIG names it.
    std::string ConfigurationFile() const { return m_folder + "/krb5.conf"; }

private:
    std::string m_realm;
    std::string m_folder;
    int m_port = 0;
};

}  // namespace Brix::Testing
