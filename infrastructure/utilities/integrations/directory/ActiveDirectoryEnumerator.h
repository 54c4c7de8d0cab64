#pragma once
// The interface of every directory enumerator: containers, computers,
// persons and groups of a directory below one search base.

#include <string>
#include <vector>

#include "infrastructure/utilities/integrations/directory/ActiveDirectoryRecords.h"

namespace Brix::Common::Library::ActiveDirectory::Platform
{

/// Created for one task by CreateDirectoryEnumerator and owned by the caller.
/// Every operation blocks until the directory tools have finished and throws
/// on a failed search; an enumeration replaces the contents of its output
/// list only once its search has succeeded. `subtree` chooses the whole
/// subtree below the search base (true) or its direct children (false).
class CActiveDirectoryEnumerator
{
public:
    virtual ~CActiveDirectoryEnumerator() = default;

    virtual void EnumerateNodes(std::vector<CActiveDirectoryNodePtr>& nodes, bool subtree) = 0;
    /// Computers whose distinguished name ends with one of `excludedSuffixes`
    /// (letter case ignored) are left out; `enabledOnly` leaves out disabled
    /// accounts where the directory knows them.
    virtual void EnumerateComputers(std::vector<CActiveDirectoryComputerPtr>& computers, bool subtree,
                                    const std::vector<std::wstring>& excludedSuffixes, bool enabledOnly) = 0;
    /// `attributes` names the attributes to read, in order; empty reads every
    /// user attribute.
    virtual void EnumeratePersons(const std::vector<std::wstring>& attributes,
                                  std::vector<CActiveDirectoryPersonPtr>& persons, bool subtree) = 0;
    /// Leaves `groups` untouched unless the enumerator lists groups.
    virtual void EnumerateGroups(std::vector<CActiveDirectoryGroup>& groups, bool subtree);

    /// True when EnumerateGroups really lists groups (callers that list
    /// security groups skip the others).
    virtual bool ListsGroups() const { return false; }

    /// Replaces the further attribute names that EnumerateNodes requests.
    void SetAttributes(const std::vector<std::wstring>& names) { m_additionalNodeAttributes = names; }
    const std::vector<std::wstring>& GetAttributes() const { return m_additionalNodeAttributes; }

protected:
    std::vector<std::wstring> m_additionalNodeAttributes;
};

}  // namespace Brix::Common::Library::ActiveDirectory::Platform
