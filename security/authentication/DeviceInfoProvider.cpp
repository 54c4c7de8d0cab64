/*
 * Looks up computer names for device uuids by passing each one to the shared static groups
 * storage; the list form runs through the single lookup.
 */
#include "security/authentication/DeviceInfoProvider.h"

#include <utility>

#include "security/authentication/interfaces/IStaticGroupsStorage.h"

namespace Brix::Authentication::Server
{

CDeviceInfoProvider::CDeviceInfoProvider(std::shared_ptr<IStaticGroupsStorage> staticGroups)
    : m_staticGroups(std::move(staticGroups))
{
}

bool CDeviceInfoProvider::GetDeviceName(const std::string& deviceUuid, std::string& name)
{
    return m_staticGroups->GetComputerName(deviceUuid, name);
}

bool CDeviceInfoProvider::GetDeviceNames(const std::vector<std::string>& deviceUuids,
                                         std::map<std::string, std::string>& names)
{
    // Every uuid is asked, also after a name was missing.
    bool allFound = true;
    for (const auto& uuid : deviceUuids)
    {
        // `names[uuid]` creates the entry before the lookup runs, so a uuid that is not found
        // still leaves a key in the map.
        const bool found = GetDeviceName(uuid, names[uuid]);
        allFound = allFound && found;
    }
    return allFound;
}

}  // namespace Brix::Authentication::Server
