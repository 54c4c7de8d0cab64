/*
 * Starts the dynamic-group loader through the mapper interface, over the one storage handed to the
 * constructor.
 */
#include "database/datastorage/DGMemStorageMapper.h"

#include "database/datastorage/DGLoader.h"
#include "database/groups/DGMemStorage.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
{

CDGMemStorageMapper::CDGMemStorageMapper(std::shared_ptr<DGMemStorage> storage)
    : m_storage(std::move(storage))
{
}

CDGMemStorageMapper::~CDGMemStorageMapper() = default;

std::int32_t CDGMemStorageMapper::GetMapperType()
{
    return static_cast<std::int32_t>(Brix::Common::Database::MapperType::DGMemStorageMapper);
}

void CDGMemStorageMapper::LoadAllDevices(const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                                         std::int32_t databaseType)
{
    // Only 0 means MySQL; other values, negative ones included, select SQL Server. The storage is
    // dereferenced here, so the constructor must have been given one.
    CDGLoader::LoadAllDevices(*m_storage, pool,
                              databaseType != 0 ? DatabaseType::MSSQL : DatabaseType::MySQL);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage
