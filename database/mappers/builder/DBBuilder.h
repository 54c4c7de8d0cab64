#pragma once

#include <memory>

#include "database/dialect/DatabaseType.h"
#include "database/mappers/types/Mapper.h"

namespace Brix::Common::Library::Service
{
class CResourceCollection;
}

namespace Brix::Common::Database
{
class IDBSetupper;
class ITransactionManager;
class IETLClientsMapper;
class IETLLogMapper;
}  // namespace Brix::Common::Database

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{
class IUpgradeLogMapper;
}

namespace Brix::Database::Common
{

class CConnectionResource;
class IConnectionCreator;
class IConnectionPool;
struct BuildInfo;

/// The one object through which the database module obtains everything that
/// depends on the engine: the connection creator and resources, the
/// transaction manager, the database setupper and every data mapper.
///
/// Initialize and CreateMappers run on the module's start-up thread before
/// any other thread uses the builder; afterwards the builder is only read,
/// and GetMapper may be called from any thread.
class IDBBuilder
{
public:
    virtual ~IDBBuilder() = default;

    /// Makes a new connection creator from the connection parameters and
    /// hands it a new connection resource of the engine as its prototype.
    virtual void Initialize(const std::shared_ptr<BuildInfo>& buildInfo) = 0;
    /// The creator made by the last Initialize; empty before.
    virtual std::shared_ptr<IConnectionCreator> GetConnectionCreator() = 0;
    /// The mapper filed under the type; throws "Unable to find mapper. Mapper
    /// Type: N" when none is.
    virtual std::shared_ptr<Brix::Common::Database::IMapper> GetMapper(
        Brix::Common::Database::MapperType type) = 0;
    /// A copy of a clonable filed mapper; throws "The mapper is not clonable!"
    /// for any other filed mapper and the lookup error for an unknown type.
    virtual std::shared_ptr<Brix::Common::Database::IMapper> CloneMapper(
        Brix::Common::Database::MapperType type) = 0;
    /// Creates the transaction manager, every mapper and shared object and the
    /// database setupper, files the mappers (the setupper among them) and
    /// answers the transaction manager.
    virtual std::shared_ptr<Brix::Common::Database::ITransactionManager> CreateMappers(
        const std::shared_ptr<IConnectionPool>& pool,
        const std::shared_ptr<Brix::Common::Library::Service::CResourceCollection>& resources) = 0;
    /// The database setupper made by the last CreateMappers; empty before, or
    /// when the engine made none.
    virtual std::shared_ptr<Brix::Common::Database::IDBSetupper> GetDBSetupper() = 0;
    /// A new, unconnected connection resource of the engine.
    virtual std::shared_ptr<CConnectionResource> CreateConnectionResource() = 0;
    /// The data layer's engine selector (0 MySQL, 1 Microsoft SQL Server).
    virtual DAL::OdbcOtl::DatabaseType GetDatabaseType() = 0;
    virtual std::shared_ptr<Brix::Common::Database::ITransactionManager> CreateTransactionManager(
        const std::shared_ptr<IConnectionPool>& pool) = 0;
    /// A new database setupper of the engine (filed as MapperType::DBSetupper).
    virtual std::shared_ptr<Brix::Common::Database::IDBSetupper> CreateDBSetupper(
        const std::shared_ptr<IConnectionPool>& pool,
        const std::weak_ptr<DAL::OdbcOtl::Server::LogMappers::IUpgradeLogMapper>& upgradeLogMapper,
        const std::weak_ptr<Brix::Common::Database::IETLClientsMapper>& etlClientsMapper,
        const std::weak_ptr<Brix::Common::Database::IETLLogMapper>& etlLogMapper) = 0;
};

}  // namespace Brix::Database::Common
