#pragma once

#include <map>
#include <string>
#include <vector>

namespace Brix::Authentication::Server
{

/// The computer names of devices, from the group hierarchy. Any thread.
class IDeviceInfoProvider
{
public:
    virtual ~IDeviceInfoProvider() = default;

    /// Replaces `name` with the device's computer name; true when it is not
    /// empty.
    virtual bool GetDeviceName(const std::string& deviceUuid, std::string& name) = 0;
    /// Gives every uuid of the list an entry in `names` (the empty text when
    /// unknown), asking each one even after a failure; true when every name
    /// was found. Entries of other keys stay.
    virtual bool GetDeviceNames(const std::vector<std::string>& deviceUuids,
                                std::map<std::string, std::string>& names) = 0;
};

}  // namespace Brix::Authentication::Server
