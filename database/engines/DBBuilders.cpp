#include "database/engines/DBBuilders.h"

#include "database/connection/MSSQLOtlConnectionResource.h"
#include "database/connection/OtlConnectionResource.h"
#include "database/engines/DBSetuppers.h"
#include "database/logupgrade/UpgradeLogMapper.h"
#include "database/pool/ConnectionPoolMapper.h"
#include "database/transactions/TransactionManagerOtl.h"
#include "kernel/interfaces/StartupConfiguration.h"

namespace Brix::Database::DALOdbcOtlMySQL::Server
{
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::CLogUpgradeFuncs;

CDBBuilder::CDBBuilder() : CDBBuilder(Brix::Database::Engines::CreateServerMapperSet()) {}

CDBBuilder::CDBBuilder(std::vector<Brix::Database::Common::DAL::OdbcOtl::MapperFactoryEntry> mapperSet)
    : COtlDBBuilder(std::move(mapperSet))
{
    FileMapper(std::make_shared<Brix::Database::DALOdbcOtlMySQL::Common::COtlMySQLConnectionPoolMapper>());
}

std::shared_ptr<Brix::Database::Common::CConnectionResource> CDBBuilder::CreateConnectionResource()
{
    return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::COtlConnectionResource>();
}

DatabaseType CDBBuilder::GetDatabaseType()
{
    return DatabaseType::MySQL;
}

std::shared_ptr<Brix::Common::Database::ITransactionManager> CDBBuilder::CreateTransactionManager(
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool)
{
    return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::CTransactionManagerOtl>(
        pool, Brix::Common::Kernel::DatabaseType::MySqlOdbc);
}

std::shared_ptr<Brix::Common::Database::IDBSetupper> CDBBuilder::CreateDBSetupper(
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
    const std::weak_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::IUpgradeLogMapper>& upgrade,
    const std::weak_ptr<Brix::Common::Database::IETLClientsMapper>& etlClients,
    const std::weak_ptr<Brix::Common::Database::IETLLogMapper>& etlLog)
{
    const DatabaseType type = GetDatabaseType();
    return std::make_shared<DBSetupper::CDBSetupper>(pool, type, upgrade, etlClients, etlLog,
                                                     std::make_shared<CLogUpgradeFuncs>());
}

}  // namespace Brix::Database::DALOdbcOtlMySQL::Server

namespace Brix::Database::DALOdbcOtlMSSQL::Server
{
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::CLogUpgradeFuncs;

CDBBuilder::CDBBuilder() : CDBBuilder(Brix::Database::Engines::CreateServerMapperSet()) {}

CDBBuilder::CDBBuilder(std::vector<Brix::Database::Common::DAL::OdbcOtl::MapperFactoryEntry> mapperSet)
    : COtlDBBuilder(std::move(mapperSet))
{
    FileMapper(std::make_shared<Brix::Database::DALOdbcOtlMSSQL::Common::COtlMSSQLConnectionPoolMapper>());
}

std::shared_ptr<Brix::Database::Common::CConnectionResource> CDBBuilder::CreateConnectionResource()
{
    return std::make_shared<Brix::Database::DALOdbcOtlMSSQL::Common::CMSSQLOtlConnectionResource>();
}

DatabaseType CDBBuilder::GetDatabaseType()
{
    return DatabaseType::MSSQL;
}

std::shared_ptr<Brix::Common::Database::ITransactionManager> CDBBuilder::CreateTransactionManager(
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool)
{
    return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::CTransactionManagerOtl>(
        pool, Brix::Common::Kernel::DatabaseType::MSSQLOdbc);
}

std::shared_ptr<Brix::Common::Database::IDBSetupper> CDBBuilder::CreateDBSetupper(
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
    const std::weak_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::IUpgradeLogMapper>& upgrade,
    const std::weak_ptr<Brix::Common::Database::IETLClientsMapper>& etlClients,
    const std::weak_ptr<Brix::Common::Database::IETLLogMapper>& etlLog)
{
    const DatabaseType type = GetDatabaseType();
    return std::make_shared<DBSetupper::CDBSetupper>(pool, type, upgrade, etlClients, etlLog,
                                                     std::make_shared<CLogUpgradeFuncs>());
}

}  // namespace Brix::Database::DALOdbcOtlMSSQL::Server
