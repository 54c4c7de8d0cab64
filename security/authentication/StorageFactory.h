#pragma once
// Builds, once while the authentication module initialises, every storage
// the authentication services use, and files each under its storage kind.

#include <cstdint>
#include <map>
#include <memory>

#include "security/authentication/interfaces/StorageKind.h"

namespace Brix::Common::Database
{
class IMapper;
class IStorage;
}  // namespace Brix::Common::Database

namespace Brix::Common::Kernel
{
class IDatabaseResource;
}

namespace Brix::Authentication::Server
{

class CStorageFactory
{
public:
    /// How many devices the static groups storage remembers, and for how
    /// long after their last use.
    static constexpr std::size_t kStaticGroupsCapacity = 10000;
    static constexpr std::int64_t kStaticGroupsExpirySeconds = 3600;

    /// Fills every storage from the database resource's shared mappers.
    /// Throws std::runtime_error "CStorageFactory: Mapper not found for
    /// type=[N]" when the resource has no mapper of a type it needs, or the
    /// resource's own error.
    explicit CStorageFactory(std::shared_ptr<Brix::Common::Kernel::IDatabaseResource> database);

    /// The storage filed under the kind; empty for a kind without storage
    /// (which then holds an empty entry). The caller casts it to the
    /// interface the kind names.
    std::shared_ptr<Brix::Common::Database::IStorage> GetStorage(StorageKind kind);

private:
    void Initialize();
    std::shared_ptr<Brix::Common::Database::IMapper> GetMapper(std::int32_t type);

    std::map<StorageKind, std::shared_ptr<Brix::Common::Database::IStorage>> m_storages;
    std::shared_ptr<Brix::Common::Kernel::IDatabaseResource> m_database;
};

}  // namespace Brix::Authentication::Server
