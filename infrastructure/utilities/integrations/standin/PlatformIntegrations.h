#pragma once
// The Linux objects of the platform integrations that the factories of the
// common utilities hand out: the SNMP environment, the Windows network
// enumerator (which cannot enumerate here) and the directory enumerator
// used while no real one is registered.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "infrastructure/utilities/integrations/directory/ActiveDirectoryEnumerator.h"
#include "infrastructure/utilities/integrations/directory/DirectoryEnumeratorArguments.h"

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

namespace Brix::Common::Library::ActiveDirectory::Platform::StandIn
{

/// The enumerator CreateDirectoryEnumerator hands out while no real creator is
/// registered: it keeps its arguments and finds nothing in any directory.
class CStandInDirectoryEnumerator : public CActiveDirectoryEnumerator
{
public:
    explicit CStandInDirectoryEnumerator(DirectoryEnumeratorArguments arguments)
        : m_arguments(std::move(arguments))
    {
    }
    const DirectoryEnumeratorArguments& GetArguments() const { return m_arguments; }

    void EnumerateNodes(std::vector<CActiveDirectoryNodePtr>& nodes, bool) override { nodes.clear(); }
    void EnumerateComputers(std::vector<CActiveDirectoryComputerPtr>& computers, bool,
                            const std::vector<std::wstring>&, bool) override
    {
        computers.clear();
    }
    void EnumeratePersons(const std::vector<std::wstring>&, std::vector<CActiveDirectoryPersonPtr>& persons,
                          bool) override
    {
        persons.clear();
    }

private:
    DirectoryEnumeratorArguments m_arguments;
};

}  // namespace Brix::Common::Library::ActiveDirectory::Platform::StandIn
