#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/setup/upgrade/DBSetupperBase.h"

namespace Brix::Database::Engines
{

/// The statement texts of one engine's catalogue operations, in the order
/// the setupper sends them.
struct SetupperStatements
{
    const char* procedures;
    const char* functions;
    const char* views;
    const char* dropView;
    const char* dropFunction;
    const char* dropProcedure;
    const char* countRoutines;
    const char* countViews;
    const char* routineNames;
    const char* viewNames;
};

const SetupperStatements& MySqlSetupperStatements();
const SetupperStatements& MsSqlSetupperStatements();

/// The engines' traits: statement texts, routine script, tokenizer and the
/// identifier quoting. Defined with the setuppers' code.
struct MySqlSetupperEngine;
struct MsSqlSetupperEngine;

/// The catalogue operations of a setupper, the same for both engines but for
/// what the engine's traits supply. Instantiated for the two engines only.
template <class Engine>
class CEngineSetupper : public Brix::Database::Common::DAL::OdbcOtl::Server::CDBSetupperBase
{
public:
    CEngineSetupper(
        std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
        Brix::Database::Common::DAL::OdbcOtl::DatabaseType databaseType,
        std::weak_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::IUpgradeLogMapper> upgrade,
        std::weak_ptr<Brix::Common::Database::IETLClientsMapper> etlClients,
        std::weak_ptr<Brix::Common::Database::IETLLogMapper> etlLog,
        std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::CLogUpgradeFuncs> funcs);

    void CreateProceduresViewsFunctions() override;
    void DeleteAllProceduresViewsFunctions() override;
    std::int32_t GetNumberOfProceduresViewsFunctions() override;
    std::vector<std::string> GetNamesOfProceduresViewsFunctions() override;
    std::string GetSchemaCode() override;
    std::int32_t GetDatabaseVersion() override;

private:
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
};

extern template class CEngineSetupper<MySqlSetupperEngine>;
extern template class CEngineSetupper<MsSqlSetupperEngine>;

}  // namespace Brix::Database::Engines

namespace Brix::Database::DALOdbcOtlMySQL::Server::DBSetupper
{

/// The MySQL setupper: the MySQL routine script and the catalogue operations
/// over the current database.
class CDBSetupper
    : public Brix::Database::Engines::CEngineSetupper<Brix::Database::Engines::MySqlSetupperEngine>
{
public:
    using CEngineSetupper::CEngineSetupper;
};

}  // namespace Brix::Database::DALOdbcOtlMySQL::Server::DBSetupper

namespace Brix::Database::DALOdbcOtlMSSQL::Server::DBSetupper
{

/// The Microsoft SQL Server setupper: the SQL Server routine script and the
/// catalogue operations over the schema dbo.
class CDBSetupper
    : public Brix::Database::Engines::CEngineSetupper<Brix::Database::Engines::MsSqlSetupperEngine>
{
public:
    using CEngineSetupper::CEngineSetupper;
};

}  // namespace Brix::Database::DALOdbcOtlMSSQL::Server::DBSetupper
