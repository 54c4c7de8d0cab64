#pragma once

#include <set>
#include <string>

namespace Brix::Authentication::Server
{

/// Looks devices up by the fully qualified domain name their agents report,
/// through a report over the bus, falling back to the device storage when
/// the report has no rows (or nobody answers reports). Runs on the calling
/// thread, under the system user for the time of the request; the caller's
/// user context is restored afterwards, also when it throws.
class IReportDataRetriever
{
public:
    virtual ~IReportDataRetriever() = default;

    /// The device's reported FQDN; without one, its computer name in the
    /// group hierarchy (empty for an unknown device).
    virtual std::string GetDeviceFQDNByUuid(const std::string& deviceUuid) = 0;
    /// Replaces `deviceUuids` with the devices of the static group that carry
    /// the FQDN; true when it found at least one. A failure before the
    /// answer arrives leaves the set untouched.
    virtual bool GetDeviceUuidByFQDN(const std::string& fqdn, const std::string& staticGroupUuid,
                                     std::set<std::string>& deviceUuids) = 0;
};

}  // namespace Brix::Authentication::Server
