/*
 * Declares a name lookup that holds no names itself and asks the storage it shares on each call.
 */
#pragma once
// Computer names of devices, from the static groups storage.

#include <memory>

#include "security/authentication/interfaces/IDeviceInfoProvider.h"

namespace Brix::Authentication::Server
{

class IStaticGroupsStorage;

class CDeviceInfoProvider : public IDeviceInfoProvider
{
public:
    explicit CDeviceInfoProvider(std::shared_ptr<IStaticGroupsStorage> staticGroups);

    bool GetDeviceName(const std::string& deviceUuid, std::string& name) override;
    // True when every uuid was found, hence also for an empty list; entries already in `names` for
    // other uuids stay.
    bool GetDeviceNames(const std::vector<std::string>& deviceUuids,
                        std::map<std::string, std::string>& names) override;

private:
    std::shared_ptr<IStaticGroupsStorage> m_staticGroups;
};

}  // namespace Brix::Authentication::Server
