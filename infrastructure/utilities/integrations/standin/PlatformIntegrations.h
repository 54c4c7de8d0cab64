#pragma once
// The Linux objects of the platform integrations that the factories of the
// common utilities hand out: the SNMP environment, the Windows network
// enumerator (which cannot enumerate here) and the two directory
// enumerators with the arguments they are built with.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Brix::Common::Library::SNMPTrap
{

class ISNMPEnvironment
{
public:
    virtual ~ISNMPEnvironment() = default;
};

namespace Platform::Unix
{

class CSNMPEnvironment : public ISNMPEnvironment
{
};

}  // namespace Platform::Unix

}  // namespace Brix::Common::Library::SNMPTrap

namespace Brix::Common::Library::WindowsNetwork::Platform
{

/// One node of a Windows network listing.
struct WindowsNetworkNode
{
    std::string name;
    std::string path;
};

class CWindowsNetworkEnumerator
{
public:
    virtual ~CWindowsNetworkEnumerator() = default;
    /// The nodes at a path of the Windows network.
    virtual std::vector<WindowsNetworkNode> EnumerateNodes(const std::string& path) = 0;
};

namespace Unix
{

class CUnixWindowsNetworkEnumerator : public CWindowsNetworkEnumerator
{
public:
    /// Never enumerates: throws CLocalizedException "CUnixWindowsNetworkEnumerator::EnumerateNodes is not
    /// supported on this platform".
    std::vector<WindowsNetworkNode> EnumerateNodes(const std::string& path) override;
};

}  // namespace Unix

}  // namespace Brix::Common::Library::WindowsNetwork::Platform

namespace Brix::Common::Library::ActiveDirectory::Platform
{

class CActiveDirectoryEnumerator
{
public:
    virtual ~CActiveDirectoryEnumerator() = default;
};

namespace Unix
{

/// The arguments of the LDAP enumerator, in the order they are passed.
struct LdapEnumeratorArguments
{
    std::wstring connection[4];
    bool ldapFlags[2] = {};
    std::wstring ldapTexts[7];
    int32_t ldapArgument = 0;
    bool secure = false;
};

class CUnixLdapEnumerator : public CActiveDirectoryEnumerator
{
public:
    explicit CUnixLdapEnumerator(LdapEnumeratorArguments arguments) : m_arguments(std::move(arguments)) {}
    const LdapEnumeratorArguments& GetArguments() const { return m_arguments; }

private:
    LdapEnumeratorArguments m_arguments;
};

class CUnixActiveDirectoryEnumerator : public CActiveDirectoryEnumerator
{
public:
    CUnixActiveDirectoryEnumerator(int32_t flags, const std::wstring& principal, const std::wstring& password,
                                   const std::wstring& third, const std::wstring& fourth, bool secure,
                                   const std::string& credentialCache)
        : m_flags(flags),
          m_connection{principal, password, third, fourth},
          m_secure(secure),
          m_credentialCache(credentialCache)
    {
    }

    int32_t GetFlags() const { return m_flags; }
    const std::wstring& GetConnection(size_t index) const { return m_connection[index]; }
    bool IsSecure() const { return m_secure; }
    const std::string& GetCredentialCache() const { return m_credentialCache; }

private:
    int32_t m_flags;
    std::wstring m_connection[4];
    bool m_secure;
    std::string m_credentialCache;
};

}  // namespace Unix

}  // namespace Brix::Common::Library::ActiveDirectory::Platform
