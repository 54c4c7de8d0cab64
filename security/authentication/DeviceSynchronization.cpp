/*
 * Compares the enrolled devices with the computers the static groups know and clears what belongs
 * to the devices left over. `Run` reads the uuids from the device storage,
 * `DevicesWithoutComputer` works out the difference, and each uuid in it is then removed from two
 * places before the next run is registered. The object itself carries nothing over from one run to
 * the next.
 */
#include "security/authentication/DeviceSynchronization.h"

#include <vector>

#include "Services/Authentication/entity.pb.h"
#include "database/security/DeviceStorage.h"
#include "database/security/SessionTokenRegister.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "messages/catalogue/Authentication.h"
#include "security/authentication/ModuleTimers.h"
#include "security/authentication/interfaces/IStaticGroupsStorage.h"

namespace Brix::Authentication::Server
{

std::set<std::string> DevicesWithoutComputer(IStaticGroupsStorage& staticGroups,
                                             const std::set<std::string>& deviceUuids)
{
    std::set<std::string> computers;
    // A uuid missing from `computers` after this call counts as deleted: with a, b and c asked and
    // a and c returned, b is the result and `Run` removes its enrolment.
    staticGroups.ComputersExist(deviceUuids, computers);
    std::set<std::string> without;
    for (const auto& uuid : deviceUuids)
    {
        if (computers.count(uuid) == 0)
            without.insert(uuid);
    }
    return without;
}

CDeviceSynchronization::CDeviceSynchronization(
    std::shared_ptr<Brix::Common::Database::IDeviceStorage> devices,
    std::shared_ptr<IStaticGroupsStorage> staticGroups,
    std::shared_ptr<Brix::Common::Database::ISessionTokenRegister> sessionTokens,
    std::shared_ptr<CSleepEventRegistrar> timers)
    : m_devices(std::move(devices)),
      m_staticGroups(std::move(staticGroups)),
      m_sessionTokens(std::move(sessionTokens)),
      m_timers(std::move(timers))
{
}

void CDeviceSynchronization::Run()
{
    const auto logger = Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        Brix::Common::TraceLog::LoggerScope::Authentication);
    logger->debug("SynchronizeDevices: (start) checking if there are devices related to deleted computers.");

    std::vector<std::string> listed;
    m_devices->GetDeviceUuids(listed);
    // The set drops repeated uuids, so a device is handled once, and it gives the loop its order.
    const std::set<std::string> enrolled(listed.begin(), listed.end());
    for (const auto& uuid : DevicesWithoutComputer(*m_staticGroups, enrolled))
    {
        // Logged before the removals, so the uuid is on record even if one of them throws.
        logger->warn(
            "SynchronizeDevices: device with uuid=[{}] found, but related computer does not exist => "
            "removing "
            "enrollment data and session token.",
            uuid);
        m_devices->RemoveDevice(uuid);
        Brix::Common::Services::Authentication::EntityIdentification entity;
        entity.set_type(Brix::Common::Services::Authentication::DEVICE);
        entity.mutable_uuid()->set_uuid(uuid);
        m_sessionTokens->RemoveEntitySessionTokens(entity);
    }

    // Registered after the loop, so the wait counts from the end of the work: a run of ten minutes
    // puts two starts about four hours and ten minutes apart.
    m_timers->Register<Brix::Common::Message::Authentication::CSynchronizeDevicesMessage>(
        kDeviceSynchronizationSeconds);
    logger->debug("SynchronizeDevices: (end) devices related to deleted computers handled.");
}

}  // namespace Brix::Authentication::Server
