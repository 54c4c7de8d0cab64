/*
 * Turns the database resource's mappers into the storages that the services fetch by kind. The
 * constructor does all the work through Initialize, so a failure there means no factory exists at
 * all. Three kinds are mappers cast to their storage interface; the other three are objects built
 * here on top of mappers. GetMapper rejects a missing mapper, while a mapper with the wrong
 * interface is tolerated for the first three kinds and an error for the built ones.
 */
#include "security/authentication/StorageFactory.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "database/groups/InitialStaticGroupTokenMapper.h"
#include "database/groups/StaticGroupsManagementMapper.h"
#include "database/interfaces/DatabaseResource.h"
#include "database/mappers/interfaces/KeyValueAccessMapper.h"
#include "database/security/CredentialStorage.h"
#include "database/security/DeviceStorage.h"
#include "database/security/SessionTokenRegister.h"
#include "infrastructure/utilities/RandomGenerator.h"
#include "security/authentication/IdTokenRegister.h"
#include "security/authentication/IdTokenVerifier.h"
#include "security/authentication/SettingsLoader.h"
#include "security/authentication/StaticGroupsStorage.h"

namespace Brix::Authentication::Server
{

namespace
{

using Brix::Common::Database::MapperType;

// GetMapper and the database resource take the type as a plain number, and a scoped or unscoped
// enum converts the same way through this cast.
constexpr std::int32_t Number(MapperType type)
{
    return static_cast<std::int32_t>(type);
}

}  // namespace

CStorageFactory::CStorageFactory(std::shared_ptr<Brix::Common::Kernel::IDatabaseResource> database)
    : m_database(std::move(database))
{
    Initialize();
}

std::shared_ptr<Brix::Common::Database::IStorage> CStorageFactory::GetStorage(StorageKind kind)
{
    // The index operator inserts an empty entry for an unknown kind, so even a look-up can change
    // the map and the method cannot be const.
    return m_storages[kind];
}

void CStorageFactory::Initialize()
{
    namespace Database = Brix::Common::Database;
    // The mappers' own storages; a mapper without the interface leaves an
    // empty entry.
    m_storages[StorageKind::Devices] =
        std::dynamic_pointer_cast<Database::IDeviceStorage>(GetMapper(Number(MapperType::DeviceStorage)));
    m_storages[StorageKind::Credentials] = std::dynamic_pointer_cast<Database::ICredentialStorage>(
        GetMapper(Number(MapperType::CredentialStorage)));
    m_storages[StorageKind::SessionTokens] = std::dynamic_pointer_cast<Database::ISessionTokenRegister>(
        GetMapper(Number(MapperType::SessionTokenRegister)));

    // The static groups mapper implements both of its interfaces; the built
    // storages share the one key-value mapper.
    const auto tokens = std::dynamic_pointer_cast<Database::IInitialStaticGroupTokenMapper>(
        GetMapper(Number(MapperType::StaticGroupsManagementMapper)));
    auto keyValues = std::dynamic_pointer_cast<Database::IKeyValueAccessMapper>(
        GetMapper(Number(MapperType::KeyValueAccessMapper)));
    // Asks for the same mapper type as `tokens` above, but casts it to the other interface.
    const auto staticGroups = std::dynamic_pointer_cast<Database::IStaticGroupsManagementMapper>(
        GetMapper(Number(MapperType::StaticGroupsManagementMapper)));
    // Tested before anything is built, because the constructor of CStaticGroupsStorage calls the
    // key-value mapper at once.
    if (!tokens || !keyValues || !staticGroups)
        throw std::runtime_error("CStorageFactory: a mapper lacks the interface of its type");
    // Loads the stored list during construction, so errors of the key-value table surface here.
    // The expiry of 3600 seconds becomes 3600000 milliseconds in the cache.
    m_storages[StorageKind::StaticGroups] = std::make_shared<CStaticGroupsStorage>(
        staticGroups, keyValues, tokens, kStaticGroupsCapacity, kStaticGroupsExpirySeconds);
    // Reads nothing yet; the switch is fetched at the first IsDeviceEnrollmentEnabled call.
    m_storages[StorageKind::Settings] = std::make_shared<CSettingsLoader>(keyValues);
    // The ID token register keeps the token secret in the key-value table.
    m_storages[StorageKind::IdTokens] =
        std::make_shared<CIdTokenRegister>(Brix::Common::Library::Random::MakeSharedRandomGenerator(),
                                           keyValues, std::make_shared<CIdTokenVerifier>());
}

std::shared_ptr<Brix::Common::Database::IMapper> CStorageFactory::GetMapper(std::int32_t type)
{
    auto mapper = m_database->GetMapper(type);
    // The number in the text is the mapper type, not the storage kind: a missing type 7 gives
    // "type=[7]".
    if (!mapper)
        throw std::runtime_error("CStorageFactory: Mapper not found for type=[" + std::to_string(type) + "]");
    return mapper;
}

}  // namespace Brix::Authentication::Server
