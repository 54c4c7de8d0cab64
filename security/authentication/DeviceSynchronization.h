#pragma once
// Removes the enrolment data and the session tokens of devices whose
// computer no longer exists in the static groups, so that such an agent has
// to enrol again. Runs on the module's maintenance thread; the storages are
// shared with the services, and each storage call stands on its own.
#include <memory>
#include <set>
#include <string>

namespace Brix::Common::Database
{
class IDeviceStorage;
class ISessionTokenRegister;
}  // namespace Brix::Common::Database

namespace Brix::Authentication::Server
{

class CSleepEventRegistrar;
class IStaticGroupsStorage;

/// Those of `deviceUuids` that name no computer, in ascending order; the
/// storage asks about them in groups of 100. An error of the storage
/// propagates.
std::set<std::string> DevicesWithoutComputer(IStaticGroupsStorage& staticGroups,
                                             const std::set<std::string>& deviceUuids);

class CDeviceSynchronization
{
public:
    CDeviceSynchronization(std::shared_ptr<Brix::Common::Database::IDeviceStorage> devices,
                           std::shared_ptr<IStaticGroupsStorage> staticGroups,
                           std::shared_ptr<Brix::Common::Database::ISessionTokenRegister> sessionTokens,
                           std::shared_ptr<CSleepEventRegistrar> timers);

    /// One run: each enrolled device without a computer, in ascending order
    /// of its uuid text, loses its enrolment data and then its session
    /// tokens; then the next run is armed after four hours. A storage error
    /// ends the run at once, leaving the later devices alone and arming
    /// nothing, and reaches the caller.
    void Run();

private:
    std::shared_ptr<Brix::Common::Database::IDeviceStorage> m_devices;
    std::shared_ptr<IStaticGroupsStorage> m_staticGroups;
    std::shared_ptr<Brix::Common::Database::ISessionTokenRegister> m_sessionTokens;
    std::shared_ptr<CSleepEventRegistrar> m_timers;
};

}  // namespace Brix::Authentication::Server
