#pragma once
// The static groups storage: computer questions answered by the static
// groups mapper, and the initial static group remembered per enrolling
// device in an expiring, size-limited cache that is mirrored into the
// key-value table under one key.

#include <Poco/AccessExpireLRUCache.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "DataDefinition/Authentication/static_group_cache_proto.pb.h"
#include "security/authentication/interfaces/IStaticGroupsStorage.h"

namespace Brix::Common::Database
{
class IInitialStaticGroupTokenMapper;
class IKeyValueAccessMapper;
class IStaticGroupsManagementMapper;
}  // namespace Brix::Common::Database

namespace Brix::Authentication::Server
{

class CStaticGroupsStorage : public IStaticGroupsStorage
{
public:
    /// The key of the mirrored list in the key-value table.
    static constexpr const char* kListKey = "AUTHENTICATION-INITIAL-DEVICE-STATIC-GROUP";
    /// The most uuids one question to the static groups mapper carries.
    static constexpr std::size_t kComputersPerQuestion = 100;

    /// Loads the stored list into the cache (a list that does not parse
    /// leaves it empty). Errors of the key-value table pass to the caller.
    CStaticGroupsStorage(std::shared_ptr<Brix::Common::Database::IStaticGroupsManagementMapper> staticGroups,
                         std::shared_ptr<Brix::Common::Database::IKeyValueAccessMapper> keyValues,
                         std::shared_ptr<Brix::Common::Database::IInitialStaticGroupTokenMapper> tokens,
                         std::size_t capacity, std::int64_t expirySeconds);
    ~CStaticGroupsStorage() override;

    bool ComputerExists(const std::string& deviceUuid) override;
    void ComputersExist(const std::set<std::string>& deviceUuids, std::set<std::string>& found) override;
    bool GetComputerName(const std::string& deviceUuid, std::string& name) override;
    void GetStaticGroupToken(const std::string& staticGroupUuid, std::string& token) override;
    std::optional<std::string> FindInitialStaticGroup(const std::string& deviceUuid) override;
    void RememberInitialStaticGroup(const std::string& deviceUuid, const std::string& staticGroup) override;
    DevicesStaticGroup GetRememberedDevices() override;

private:
    // The cache tells of every entry it drops (expired, evicted or
    // replaced): the device's records leave the list, which is stored.
    void OnDeviceRemoved(const void* sender, const std::string& deviceUuid);
    void StoreList();

    Poco::AccessExpireLRUCache<std::string, std::string> m_cache;
    std::shared_ptr<Brix::Common::Database::IStaticGroupsManagementMapper> m_staticGroups;
    std::shared_ptr<Brix::Common::Database::IInitialStaticGroupTokenMapper> m_tokens;
    std::shared_ptr<Brix::Common::Database::IKeyValueAccessMapper> m_keyValues;
    // Guards the list and makes each look-up and addition one step with the
    // cache changes it causes. The cache calls OnDeviceRemoved only inside
    // operations made under it, on the same thread.
    std::mutex m_mutex;
    DevicesStaticGroup m_remembered;
};

}  // namespace Brix::Authentication::Server
