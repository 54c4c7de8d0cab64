#pragma once
// The records that directory enumerators hand out: containers, persons and
// computers as shared objects that become read-only once filled, and groups
// as plain values.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Brix::Common::Library::ActiveDirectory
{

/// Attribute name to one value, both UTF-8 byte strings, ordered by name.
using DirectoryAttributes = std::map<std::string, std::string>;

/// A container or organisational unit. Setters throw std::runtime_error
/// "CActiveDirectoryNode: class is read only" once SetReadOnly was called.
class CActiveDirectoryNode
{
public:
    void SetDistinguishedName(const std::wstring& name);
    void SetName(const std::wstring& name);
    /// Stores `value` under `name`, replacing an earlier value.
    void SetAttribute(const std::wstring& name, const std::string& value);
    void SetReadOnly() { m_readOnly = true; }

    bool IsReadOnly() const { return m_readOnly; }
    const std::wstring& GetDistinguishedName() const { return m_distinguishedName; }
    const std::wstring& GetName() const { return m_name; }
    const DirectoryAttributes& GetAttributes() const { return m_attributes; }

private:
    void CheckWritable() const;

    bool m_readOnly = false;
    std::wstring m_distinguishedName;
    std::wstring m_name;
    DirectoryAttributes m_attributes;
};

/// A person with the attributes its search asked for. Setters throw
/// "CActiveDirectoryNode: class is read only" once read-only.
class CActiveDirectoryPerson
{
public:
    void SetDistinguishedName(const std::wstring& name);
    void SetAttribute(const std::wstring& name, const std::string& value);
    void SetReadOnly() { m_readOnly = true; }

    bool IsReadOnly() const { return m_readOnly; }
    const std::wstring& GetDistinguishedName() const { return m_distinguishedName; }
    const DirectoryAttributes& GetAttributes() const { return m_attributes; }

private:
    void CheckWritable() const;

    bool m_readOnly = false;
    std::wstring m_distinguishedName;
    DirectoryAttributes m_attributes;
};

/// A computer account; every text is empty when the directory gave none.
/// Setters throw "CActiveDirectoryComputer: class is read only" once
/// read-only.
class CActiveDirectoryComputer
{
public:
    void SetDistinguishedName(const std::wstring& value);
    void SetName(const std::wstring& value);
    void SetDnsHostName(const std::wstring& value);
    void SetOperatingSystem(const std::wstring& value);
    void SetOperatingSystemServicePack(const std::wstring& value);
    void SetOperatingSystemVersion(const std::wstring& value);
    void SetReadOnly() { m_readOnly = true; }

    bool IsReadOnly() const { return m_readOnly; }
    const std::wstring& GetDistinguishedName() const { return m_distinguishedName; }
    const std::wstring& GetName() const { return m_name; }
    const std::wstring& GetDnsHostName() const { return m_dnsHostName; }
    const std::wstring& GetOperatingSystem() const { return m_operatingSystem; }
    const std::wstring& GetOperatingSystemServicePack() const { return m_operatingSystemServicePack; }
    const std::wstring& GetOperatingSystemVersion() const { return m_operatingSystemVersion; }

private:
    void Set(std::wstring& field, const std::wstring& value);

    bool m_readOnly = false;
    std::wstring m_distinguishedName;
    std::wstring m_name;
    std::wstring m_dnsHostName;
    std::wstring m_operatingSystem;
    std::wstring m_operatingSystemServicePack;
    std::wstring m_operatingSystemVersion;
};

/// A security group of a Windows domain, all texts UTF-8.
struct CActiveDirectoryGroup
{
    std::string distinguishedName;
    /// The "S-1-..." form; empty when the entry had none.
    std::string securityIdentifier;
    std::string name;
    std::string description;
    /// Distinguished names of the groups this group belongs to.
    std::vector<std::string> memberOf;
};

using CActiveDirectoryNodePtr = std::shared_ptr<CActiveDirectoryNode>;
using CActiveDirectoryPersonPtr = std::shared_ptr<CActiveDirectoryPerson>;
using CActiveDirectoryComputerPtr = std::shared_ptr<CActiveDirectoryComputer>;

}  // namespace Brix::Common::Library::ActiveDirectory
