#pragma once

#include <optional>
#include <set>
#include <string>

#include "database/security/Storage.h"

namespace Brix::Common::DataDefinition::Authentication
{
class DevicesStaticGroup;
}

namespace Brix::Authentication::Server
{

/// Questions on computers of the group hierarchy, and the initial static
/// group remembered at enrolment for devices that are not computers yet
/// (kept in memory for an hour after its last use and mirrored into the
/// key-value table so that it survives a restart). Any thread.
class IStaticGroupsStorage : public Brix::Common::Database::IStorage
{
public:
    using DevicesStaticGroup = Brix::Common::DataDefinition::Authentication::DevicesStaticGroup;

    ~IStaticGroupsStorage() override = default;

    /// Whether the hierarchy holds a computer of that uuid text.
    virtual bool ComputerExists(const std::string& deviceUuid) = 0;
    /// Adds to `found` those of the uuids that are computers; never removes
    /// anything from it.
    virtual void ComputersExist(const std::set<std::string>& deviceUuids, std::set<std::string>& found) = 0;
    /// Replaces `name` with the computer's name (empty for an unknown one);
    /// true when it is not empty.
    virtual bool GetComputerName(const std::string& deviceUuid, std::string& name) = 0;
    /// Fills in a new initial-static-group token of the group.
    virtual void GetStaticGroupToken(const std::string& staticGroupUuid, std::string& token) = 0;
    /// The group remembered for the device, while its entry lives; renews it.
    virtual std::optional<std::string> FindInitialStaticGroup(const std::string& deviceUuid) = 0;
    /// Remembers the text for the device unless a living entry is there
    /// already (the earlier one stays); stores the list at once. Errors of
    /// the key-value table pass to the caller.
    virtual void RememberInitialStaticGroup(const std::string& deviceUuid,
                                            const std::string& staticGroup) = 0;
    /// A copy of the list mirrored into the key-value table.
    virtual DevicesStaticGroup GetRememberedDevices() = 0;
};

}  // namespace Brix::Authentication::Server
