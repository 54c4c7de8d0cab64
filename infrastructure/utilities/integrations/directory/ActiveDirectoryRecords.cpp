/*
 * Implements the guarded setters of the directory records and the default group listing. An
 * enumerator fills a record through its setters and then marks it read-only, which cannot be
 * undone, so shared records stay unchanged for their readers. Each setter checks the flag before
 * it writes, so a rejected call leaves the record as it was.
 */
#include "infrastructure/utilities/integrations/directory/ActiveDirectoryRecords.h"

#include <stdexcept>

#include "infrastructure/utilities/WideText.h"
#include "infrastructure/utilities/integrations/directory/ActiveDirectoryEnumerator.h"

namespace Brix::Common::Library::ActiveDirectory
{

namespace
{

// Shared by nodes and persons, so a read-only person also reports the node class name.
const char* const kNodeReadOnly = "CActiveDirectoryNode: class is read only";

}  // namespace

void CActiveDirectoryNode::CheckWritable() const
{
    if (m_readOnly)
        throw std::runtime_error(kNodeReadOnly);
}

void CActiveDirectoryNode::SetDistinguishedName(const std::wstring& name)
{
    CheckWritable();
    m_distinguishedName = name;
}

void CActiveDirectoryNode::SetName(const std::wstring& name)
{
    CheckWritable();
    m_name = name;
}

void CActiveDirectoryNode::SetAttribute(const std::wstring& name, const std::string& value)
{
    CheckWritable();
    // The wide name is converted to UTF-8 to form the key, so look-ups must use the UTF-8 form;
    // the value is stored unconverted.
    m_attributes[Utf32ToUtf8String(name)] = value;
}

void CActiveDirectoryPerson::CheckWritable() const
{
    if (m_readOnly)
        throw std::runtime_error(kNodeReadOnly);
}

void CActiveDirectoryPerson::SetDistinguishedName(const std::wstring& name)
{
    CheckWritable();
    m_distinguishedName = name;
}

void CActiveDirectoryPerson::SetAttribute(const std::wstring& name, const std::string& value)
{
    CheckWritable();
    m_attributes[Utf32ToUtf8String(name)] = value;
}

// The one place where computer fields are written; `field` must be a member of this same object,
// since only its own flag is checked.
void CActiveDirectoryComputer::Set(std::wstring& field, const std::wstring& value)
{
    if (m_readOnly)
        throw std::runtime_error("CActiveDirectoryComputer: class is read only");
    field = value;
}

void CActiveDirectoryComputer::SetDistinguishedName(const std::wstring& value)
{
    Set(m_distinguishedName, value);
}

void CActiveDirectoryComputer::SetName(const std::wstring& value)
{
    Set(m_name, value);
}

void CActiveDirectoryComputer::SetDnsHostName(const std::wstring& value)
{
    Set(m_dnsHostName, value);
}

void CActiveDirectoryComputer::SetOperatingSystem(const std::wstring& value)
{
    Set(m_operatingSystem, value);
}

void CActiveDirectoryComputer::SetOperatingSystemServicePack(const std::wstring& value)
{
    Set(m_operatingSystemServicePack, value);
}

void CActiveDirectoryComputer::SetOperatingSystemVersion(const std::wstring& value)
{
    Set(m_operatingSystemVersion, value);
}

namespace Platform
{

// Matches the default ListsGroups, which returns false; an enumerator that overrides this should
// override both.
void CActiveDirectoryEnumerator::EnumerateGroups(std::vector<CActiveDirectoryGroup>&, bool) {}

}  // namespace Platform

}  // namespace Brix::Common::Library::ActiveDirectory
