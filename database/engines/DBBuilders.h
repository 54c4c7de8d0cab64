#pragma once

#include <memory>
#include <vector>

#include "database/mappers/builder/OtlDBBuilder.h"

namespace Brix::Database::Engines
{
/// The mapper set of the server: one factory per mapper, in creation order;
/// each data family has its own entry.
std::vector<Brix::Database::Common::DAL::OdbcOtl::MapperFactoryEntry> CreateServerMapperSet();

/// The engines' traits: pool mapper, connection resource, database types and
/// setupper. Defined with the builders' code.
struct MySqlBuilderEngine;
struct MsSqlBuilderEngine;

/// A builder over one engine's traits; the two engines' builders differ in
/// nothing else. Instantiated for the two engines only.
template <class Engine>
class CEngineDBBuilder : public Brix::Database::Common::DAL::OdbcOtl::COtlDBBuilder
{
public:
    CEngineDBBuilder();
    explicit CEngineDBBuilder(
        std::vector<Brix::Database::Common::DAL::OdbcOtl::MapperFactoryEntry> mapperSet);

    std::shared_ptr<Brix::Database::Common::CConnectionResource> CreateConnectionResource() override;
    Brix::Database::Common::DAL::OdbcOtl::DatabaseType GetDatabaseType() override;
    std::shared_ptr<Brix::Common::Database::ITransactionManager> CreateTransactionManager(
        const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool) override;
    std::shared_ptr<Brix::Common::Database::IDBSetupper> CreateDBSetupper(
        const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
        const std::weak_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::IUpgradeLogMapper>&
            upgrade,
        const std::weak_ptr<Brix::Common::Database::IETLClientsMapper>& etlClients,
        const std::weak_ptr<Brix::Common::Database::IETLLogMapper>& etlLog) override;
};

extern template class CEngineDBBuilder<MySqlBuilderEngine>;
extern template class CEngineDBBuilder<MsSqlBuilderEngine>;

}  // namespace Brix::Database::Engines

namespace Brix::Database::DALOdbcOtlMySQL::Server
{

/// The MySQL builder: plain ODBC connection resources, data-layer type 0,
/// transaction managers with the start-up engine code 1, the MySQL setupper.
class CDBBuilder
    : public Brix::Database::Engines::CEngineDBBuilder<Brix::Database::Engines::MySqlBuilderEngine>
{
public:
    using CEngineDBBuilder::CEngineDBBuilder;
};

}  // namespace Brix::Database::DALOdbcOtlMySQL::Server

namespace Brix::Database::DALOdbcOtlMSSQL::Server
{

/// The Microsoft SQL Server builder: SQL Server connection resources,
/// data-layer type 1, transaction managers with the engine code 3, the SQL
/// Server setupper.
class CDBBuilder
    : public Brix::Database::Engines::CEngineDBBuilder<Brix::Database::Engines::MsSqlBuilderEngine>
{
public:
    using CEngineDBBuilder::CEngineDBBuilder;
};

}  // namespace Brix::Database::DALOdbcOtlMSSQL::Server
