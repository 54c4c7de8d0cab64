/*
 * Answers questions about computers through the mappers and remembers the first static group of
 * each enrolling device. The remembered groups live twice: in the expiring cache, which decides
 * what is still valid, and in m_remembered, which is written to the key-value table after each
 * change. Additions update both directly, while drops reach the list through the cache's Remove
 * event and OnDeviceRemoved. The methods that touch either one hold m_mutex; the computer and
 * token questions go straight to the mappers without it.
 */
#include "security/authentication/StaticGroupsStorage.h"

#include <Poco/Delegate.h>

#include <chrono>
#include <ctime>
#include <utility>

#include "database/groups/InitialStaticGroupTokenMapper.h"
#include "database/groups/StaticGroupsManagementMapper.h"
#include "database/mappers/interfaces/KeyValueAccessMapper.h"
#include "kernel/module/UtcTime.h"

namespace Brix::Authentication::Server
{

CStaticGroupsStorage::CStaticGroupsStorage(
    std::shared_ptr<Brix::Common::Database::IStaticGroupsManagementMapper> staticGroups,
    std::shared_ptr<Brix::Common::Database::IKeyValueAccessMapper> keyValues,
    std::shared_ptr<Brix::Common::Database::IInitialStaticGroupTokenMapper> tokens, std::size_t capacity,
    std::int64_t expirySeconds)
    : m_cache(capacity, expirySeconds * 1000),
      m_staticGroups(std::move(staticGroups)),
      m_tokens(std::move(tokens)),
      m_keyValues(std::move(keyValues))
{
    // Subscribed before the stored list is loaded, so that drops caused by the loading already
    // reach the list.
    m_cache.Remove += Poco::delegate(this, &CStaticGroupsStorage::OnDeviceRemoved);
    DevicesStaticGroup stored;
    if (!stored.ParseFromString(m_keyValues->GetValue(kListKey)))
        return;
    // Every record starts a new expiry period, whatever its age. The list
    // is rebuilt from what the cache keeps, so that the records of devices
    // it drops on the way (beyond its capacity) leave the list too.
    std::lock_guard lock(m_mutex);
    // The list is set before the additions because OnDeviceRemoved filters it during the loop. For
    // the same reason the loop walks `stored`, as m_remembered may be replaced under it. With a
    // capacity of 2 and stored devices A, B, C, adding C evicts A and leaves B and C in the list.
    m_remembered = stored;
    for (const auto& device : stored.devices())
        m_cache.add(device.device_uuid(), device.static_group_uuid());
}

CStaticGroupsStorage::~CStaticGroupsStorage()
{
    // m_cache is declared first and so destroyed last; without this its delegate would outlast the
    // list and the mapper pointer it uses.
    m_cache.Remove -= Poco::delegate(this, &CStaticGroupsStorage::OnDeviceRemoved);
}

bool CStaticGroupsStorage::ComputerExists(const std::string& deviceUuid)
{
    return m_staticGroups->ComputerExists(deviceUuid);
}

void CStaticGroupsStorage::ComputersExist(const std::set<std::string>& deviceUuids,
                                          std::set<std::string>& found)
{
    std::set<std::string> batch;
    std::size_t walked = 0;
    for (const auto& uuid : deviceUuids)
    {
        batch.insert(uuid);
        ++walked;
        // Asks when a batch is full or the set is exhausted: 250 uuids make questions of 100, 100
        // and 50, and 200 make exactly two. An empty set asks nothing. Results are added to
        // `found`, which is not cleared.
        if (walked % kComputersPerQuestion == 0 || walked == deviceUuids.size())
        {
            std::set<std::string> existing;
            m_staticGroups->ComputersExist(batch, existing);
            found.insert(existing.begin(), existing.end());
            batch.clear();
        }
    }
}

bool CStaticGroupsStorage::GetComputerName(const std::string& deviceUuid, std::string& name)
{
    name = m_staticGroups->GetComputerName(deviceUuid);
    return !name.empty();
}

void CStaticGroupsStorage::GetStaticGroupToken(const std::string& staticGroupUuid, std::string& token)
{
    m_tokens->GetStaticGroupToken(staticGroupUuid, token);
}

std::optional<std::string> CStaticGroupsStorage::FindInitialStaticGroup(const std::string& deviceUuid)
{
    std::lock_guard lock(m_mutex);
    if (!m_cache.has(deviceUuid))
        return std::nullopt;
    // Reading the entry restarts its expiry period. The shared pointer keeps the value alive
    // whatever forceReplace drops.
    const auto group = m_cache.get(deviceUuid);
    // A look-up that finds a living entry also drops the entries that have
    // expired meanwhile, with their records.
    m_cache.forceReplace();
    // The entry can expire between has and get, and get then returns null.
    if (group.isNull())
        return std::nullopt;
    return *group;
}

void CStaticGroupsStorage::RememberInitialStaticGroup(const std::string& deviceUuid,
                                                      const std::string& staticGroup)
{
    std::lock_guard lock(m_mutex);
    // The first group stays while its entry lives; a later call with a different group changes
    // nothing.
    if (m_cache.has(deviceUuid))
        return;
    // An expired entry of the device still held goes first, taking its
    // records with it; the addition may also drop other entries.
    m_cache.add(deviceUuid, staticGroup);
    // Written only after the cache addition, because OnDeviceRemoved deletes by uuid and would
    // take a record added earlier along with the expired entry.
    auto& record = *m_remembered.add_devices();
    record.set_device_uuid(deviceUuid);
    record.set_static_group_uuid(staticGroup);
    *record.mutable_created_at() = Brix::Common::Module::ToUtcTime(
        std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
    // When the addition evicted a device, the list has already been stored once without it; this
    // second write adds the new record.
    StoreList();
}

IStaticGroupsStorage::DevicesStaticGroup CStaticGroupsStorage::GetRememberedDevices()
{
    std::lock_guard lock(m_mutex);
    return m_remembered;
}

// Must not lock m_mutex: the cache operation that leads here already runs under it, and std::mutex
// is not recursive.
void CStaticGroupsStorage::OnDeviceRemoved(const void*, const std::string& deviceUuid)
{
    DevicesStaticGroup kept;
    for (const auto& device : m_remembered.devices())
        if (device.device_uuid() != deviceUuid)
            *kept.add_devices() = device;
    m_remembered = std::move(kept);
    StoreList();
}

void CStaticGroupsStorage::StoreList()
{
    m_keyValues->SetValue(kListKey, m_remembered.SerializeAsString());
}

}  // namespace Brix::Authentication::Server
