/*
 * Supplies the engine-specific parts of the server's database builders for MySQL and SQL Server. A
 * traits struct for each engine names the concrete types and codes, and the CEngineDBBuilder
 * template reads them at compile time. Construction hands the mapper factories to the base class
 * and then files the engine's pool mapper; the Create methods build new shared objects, over the
 * caller's pool where one is needed.
 */
#include "database/engines/DBBuilders.h"

#include "database/connection/MSSQLOtlConnectionResource.h"
#include "database/connection/OtlConnectionResource.h"
#include "database/engines/DBSetuppers.h"
#include "database/logmappers/interfaces/UpgradeLogMapper.h"
#include "database/logupgrade/interfaces/LogUpgradeFuncs.h"
#include "database/pool/ConnectionPoolMapper.h"
#include "database/transactions/TransactionManagerOtl.h"
#include "kernel/interfaces/StartupConfiguration.h"

namespace Brix::Database::Engines
{
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::CLogUpgradeFuncs;

struct MySqlBuilderEngine
{
    using PoolMapper = Brix::Database::DALOdbcOtlMySQL::Common::COtlMySQLConnectionPoolMapper;
    using ConnectionResource = Brix::Database::Common::DAL::OdbcOtl::COtlConnectionResource;
    using Setupper = Brix::Database::DALOdbcOtlMySQL::Server::DBSetupper::CDBSetupper;
    // The two codes belong to different enums and their numbers don't line up: 1 is MySQL as a
    // start-up type but SQL Server as a data-layer type, so neither may be cast to the other.
    static constexpr DatabaseType kType = DatabaseType::MySQL;
    static constexpr Brix::Common::Kernel::DatabaseType kStartupType =
        Brix::Common::Kernel::DatabaseType::MySqlOdbc;
};

struct MsSqlBuilderEngine
{
    using PoolMapper = Brix::Database::DALOdbcOtlMSSQL::Common::COtlMSSQLConnectionPoolMapper;
    using ConnectionResource = Brix::Database::DALOdbcOtlMSSQL::Common::CMSSQLOtlConnectionResource;
    using Setupper = Brix::Database::DALOdbcOtlMSSQL::Server::DBSetupper::CDBSetupper;
    static constexpr DatabaseType kType = DatabaseType::MSSQL;
    static constexpr Brix::Common::Kernel::DatabaseType kStartupType =
        Brix::Common::Kernel::DatabaseType::MSSQLOdbc;
};

// Delegates to the other constructor, so the pool mapper is filed on both paths.
template <class Engine>
CEngineDBBuilder<Engine>::CEngineDBBuilder() : CEngineDBBuilder(CreateServerMapperSet())
{
}

template <class Engine>
CEngineDBBuilder<Engine>::CEngineDBBuilder(
    std::vector<Brix::Database::Common::DAL::OdbcOtl::MapperFactoryEntry> mapperSet)
    : COtlDBBuilder(std::move(mapperSet))
{
    // The pool mapper's type depends on the engine, so it is added here and not through the
    // engine-neutral set passed to the base.
    FileMapper(std::make_shared<typename Engine::PoolMapper>());
}

template <class Engine>
std::shared_ptr<Brix::Database::Common::CConnectionResource>
CEngineDBBuilder<Engine>::CreateConnectionResource()
{
    return std::make_shared<typename Engine::ConnectionResource>();
}

template <class Engine>
DatabaseType CEngineDBBuilder<Engine>::GetDatabaseType()
{
    return Engine::kType;
}

template <class Engine>
std::shared_ptr<Brix::Common::Database::ITransactionManager>
CEngineDBBuilder<Engine>::CreateTransactionManager(
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool)
{
    // The transaction manager takes the start-up code, whereas the setupper below takes the
    // data-layer type.
    return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::CTransactionManagerOtl>(
        pool, Engine::kStartupType);
}

template <class Engine>
std::shared_ptr<Brix::Common::Database::IDBSetupper> CEngineDBBuilder<Engine>::CreateDBSetupper(
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
    const std::weak_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::IUpgradeLogMapper>& upgrade,
    const std::weak_ptr<Brix::Common::Database::IETLClientsMapper>& etlClients,
    const std::weak_ptr<Brix::Common::Database::IETLLogMapper>& etlLog)
{
    // GetDatabaseType is virtual, so an override in a derived class would also decide the type the
    // setupper receives. The mappers are passed on as weak pointers and are not locked here.
    const DatabaseType type = GetDatabaseType();
    return std::make_shared<typename Engine::Setupper>(pool, type, upgrade, etlClients, etlLog,
                                                       std::make_shared<CLogUpgradeFuncs>());
}

// The header declares both instantiations extern, so other translation units link against the code
// generated here. They must come after the traits and member definitions; a further engine needs
// its own traits, extern declaration and instantiation.
template class CEngineDBBuilder<MySqlBuilderEngine>;
template class CEngineDBBuilder<MsSqlBuilderEngine>;

}  // namespace Brix::Database::Engines
