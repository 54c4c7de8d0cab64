#include "database/engines/DBSetuppers.h"

#include <algorithm>

#include "database/logupgrade/UpgradeLogMapper.h"
#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlStream.h"
#include "database/routines/RoutineScripts.h"
#include "database/setup/MysqlStreamTokenizer.h"
#include "database/setup/ScriptRunner.h"
#include "database/setup/SqlServerStreamTokenizer.h"
#include "database/transactions/Transaction.h"

namespace Brix::Database::Engines
{

const SetupperStatements& MySqlSetupperStatements()
{
    static const SetupperStatements statements{
        "SELECT ROUTINE_NAME FROM information_schema.routines WHERE ROUTINE_SCHEMA=database() AND "
        "ROUTINE_TYPE='PROCEDURE' ;",
        "SELECT ROUTINE_NAME FROM information_schema.routines WHERE ROUTINE_SCHEMA=database() AND "
        "ROUTINE_TYPE='FUNCTION' ;",
        "SELECT TABLE_NAME FROM information_schema.views WHERE TABLE_SCHEMA = Database();",
        "DROP VIEW %1%",
        "DROP FUNCTION %1%",
        "DROP PROCEDURE %1%",
        "SELECT count(*) from information_schema.routines WHERE ROUTINE_SCHEMA=database()",
        "SELECT count(*) from information_schema.views WHERE TABLE_SCHEMA=database()",
        "SELECT routine_name from information_schema.routines WHERE ROUTINE_SCHEMA=database()",
        "SELECT table_name from information_schema.views WHERE TABLE_SCHEMA=database()",
    };
    return statements;
}

const SetupperStatements& MsSqlSetupperStatements()
{
    static const SetupperStatements statements{
        "select ROUTINE_NAME from information_schema.routines WHERE ROUTINE_TYPE = 'PROCEDURE' AND  "
        "ROUTINE_SCHEMA='dbo';",
        "select ROUTINE_NAME from information_schema.routines WHERE ROUTINE_TYPE = 'FUNCTION' AND  "
        "ROUTINE_SCHEMA='dbo';",
        "select TABLE_NAME from information_schema.views WHERE TABLE_SCHEMA='dbo';",
        "DROP VIEW dbo.%1%",
        "DROP FUNCTION dbo.%1%",
        "DROP PROCEDURE dbo.%1%",
        "SELECT count(*) from information_schema.routines WHERE ROUTINE_SCHEMA='dbo'",
        "SELECT count(*) from information_schema.views WHERE TABLE_SCHEMA='dbo'",
        "SELECT routine_name from information_schema.routines WHERE ROUTINE_SCHEMA='dbo'",
        "SELECT table_name from information_schema.views WHERE TABLE_SCHEMA='dbo'",
    };
    return statements;
}

namespace
{
using Brix::Database::Common::DAL::OdbcOtl::CTransaction;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
namespace Framework = Brix::Setup::Common::Database::Framework;

std::int32_t ReadCount(otl_connect& connection, const char* sql)
{
    otl_nocommit_stream stream(1, sql, connection);
    long long count = 0;
    if (!stream.eof())
        stream >> count;
    return static_cast<std::int32_t>(count);
}

// The catalogue operations are the same for both engines but for the texts,
// the identifier quoting and the tokenizer.
void DeleteAll(const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
               const SetupperStatements& s, DatabaseType type)
{
    CTransaction transaction(pool, "CDBSetupper::DeleteAllProceduresViewsFunctions");
    std::vector<std::string> procedures, functions, views;
    Framework::ReadNameList(s.procedures, transaction, procedures);
    Framework::ReadNameList(s.functions, transaction, functions);
    Framework::ReadNameList(s.views, transaction, views);
    Framework::ExecuteForEachName(s.dropView, transaction, views, type);
    Framework::ExecuteForEachName(s.dropFunction, transaction, functions, type);
    Framework::ExecuteForEachName(s.dropProcedure, transaction, procedures, type);
    transaction.Commit();
}

std::int32_t CountAll(const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                      const SetupperStatements& s)
{
    CTransaction transaction(pool, "CDBSetupper::GetNumberOfProceduresViewsFunctions");
    return ReadCount(transaction.GetConnection(), s.countRoutines) +
           ReadCount(transaction.GetConnection(), s.countViews);
}

std::vector<std::string> NamesOfAll(const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
                                    const SetupperStatements& s)
{
    CTransaction transaction(pool, "CDBSetupper::GetNamesOfProceduresViewsFunctions");
    std::vector<std::string> names;
    Framework::ReadNameList(s.routineNames, transaction, names);
    Framework::ReadNameList(s.viewNames, transaction, names);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace
}  // namespace Brix::Database::Engines

namespace Brix::Database::DALOdbcOtlMySQL::Server::DBSetupper
{
using namespace Brix::Database::Engines;

CDBSetupper::CDBSetupper(
    std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
    Brix::Database::Common::DAL::OdbcOtl::DatabaseType databaseType,
    std::weak_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::IUpgradeLogMapper> upgrade,
    std::weak_ptr<Brix::Common::Database::IETLClientsMapper> etlClients,
    std::weak_ptr<Brix::Common::Database::IETLLogMapper> etlLog,
    std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::CLogUpgradeFuncs> funcs)
    : CDBSetupperBase(pool, databaseType, std::move(upgrade), std::move(etlClients), std::move(etlLog),
                      std::move(funcs)),
      m_pool(pool)
{
}

void CDBSetupper::CreateProceduresViewsFunctions()
{
    Brix::Database::Common::DAL::OdbcOtl::CTransaction transaction(
        m_pool, "CDBSetupper::CreateProceduresViewsFunctions");
    Brix::Setup::Common::Database::Framework::MySQL::CMysqlStreamTokenizer tokenizer;
    Brix::Setup::Common::Database::Framework::RunScript(GetSchemaCode(), tokenizer, transaction);
    transaction.Commit();
}

void CDBSetupper::DeleteAllProceduresViewsFunctions()
{
    DeleteAll(m_pool, MySqlSetupperStatements(), Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL);
}

std::int32_t CDBSetupper::GetNumberOfProceduresViewsFunctions()
{
    return CountAll(m_pool, MySqlSetupperStatements());
}

std::vector<std::string> CDBSetupper::GetNamesOfProceduresViewsFunctions()
{
    return NamesOfAll(m_pool, MySqlSetupperStatements());
}

std::string CDBSetupper::GetSchemaCode()
{
    return Brix::Database::Routines::GetMySqlRoutineScript();
}

std::int32_t CDBSetupper::GetDatabaseVersion()
{
    return kDatabaseVersion;
}

}  // namespace Brix::Database::DALOdbcOtlMySQL::Server::DBSetupper

namespace Brix::Database::DALOdbcOtlMSSQL::Server::DBSetupper
{
using namespace Brix::Database::Engines;

CDBSetupper::CDBSetupper(
    std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
    Brix::Database::Common::DAL::OdbcOtl::DatabaseType databaseType,
    std::weak_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::IUpgradeLogMapper> upgrade,
    std::weak_ptr<Brix::Common::Database::IETLClientsMapper> etlClients,
    std::weak_ptr<Brix::Common::Database::IETLLogMapper> etlLog,
    std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::CLogUpgradeFuncs> funcs)
    : CDBSetupperBase(pool, databaseType, std::move(upgrade), std::move(etlClients), std::move(etlLog),
                      std::move(funcs)),
      m_pool(pool)
{
}

void CDBSetupper::CreateProceduresViewsFunctions()
{
    Brix::Database::Common::DAL::OdbcOtl::CTransaction transaction(
        m_pool, "CDBSetupper::CreateProceduresViewsFunctions");
    Brix::Setup::Common::Database::Framework::SQLServer::CSqlServerStreamTokenizer tokenizer;
    Brix::Setup::Common::Database::Framework::RunScript(GetSchemaCode(), tokenizer, transaction);
    transaction.Commit();
}

void CDBSetupper::DeleteAllProceduresViewsFunctions()
{
    DeleteAll(m_pool, MsSqlSetupperStatements(), Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MSSQL);
}

std::int32_t CDBSetupper::GetNumberOfProceduresViewsFunctions()
{
    return CountAll(m_pool, MsSqlSetupperStatements());
}

std::vector<std::string> CDBSetupper::GetNamesOfProceduresViewsFunctions()
{
    return NamesOfAll(m_pool, MsSqlSetupperStatements());
}

std::string CDBSetupper::GetSchemaCode()
{
    return Brix::Database::Routines::GetMsSqlRoutineScript();
}

std::int32_t CDBSetupper::GetDatabaseVersion()
{
    return kDatabaseVersion;
}

}  // namespace Brix::Database::DALOdbcOtlMSSQL::Server::DBSetupper
