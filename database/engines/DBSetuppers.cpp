/*
 * Creates, drops, counts and lists the stored procedures, functions and views of the server's
 * database on MySQL and SQL Server. CEngineSetupper holds the shared steps, and a traits struct
 * for each engine supplies the script tokenizer, the type code, the catalogue statements and the
 * routine script. Each operation on the database opens its own transaction on the pool, and those
 * that change the schema commit as their last step.
 */
#include "database/engines/DBSetuppers.h"

#include <algorithm>

#include "database/logmappers/interfaces/UpgradeLogMapper.h"
#include "database/logupgrade/interfaces/LogUpgradeFuncs.h"
#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlStream.h"
#include "database/routines/RoutineScripts.h"
#include "database/setup/MysqlStreamTokenizer.h"
#include "database/setup/ScriptRunner.h"
#include "database/setup/SqlServerStreamTokenizer.h"
#include "database/transactions/Transaction.h"

namespace Brix::Database::Engines
{

// The entries are positional, in the same order as the SQL Server set below. Swapping two of them
// still compiles but would, for example, send function names to DROP VIEW. In the drop statements
// %1% marks the place of the object's name.
const SetupperStatements& MySqlSetupperStatements()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // database() limits every query to the schema selected on the connection.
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

// The SQL Server counterpart, tied to the dbo schema both when listing objects and when dropping
// them. An object in another schema is neither counted nor removed.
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
    // The nocommit stream leaves ending the transaction to the caller. A buffer of one row is
    // enough for a count, and a result without rows reads as 0.
    otl_nocommit_stream stream(1, sql, connection);
    long long count = 0;
    if (!stream.eof())
        stream >> count;
    return static_cast<std::int32_t>(count);
}

}  // namespace

struct MySqlSetupperEngine
{
    using Tokenizer = Framework::MySQL::CMysqlStreamTokenizer;
    static constexpr DatabaseType kType = DatabaseType::MySQL;
    static const SetupperStatements& Statements() { return MySqlSetupperStatements(); }
    static const std::string& Script() { return Brix::Database::Routines::GetMySqlRoutineScript(); }
};

struct MsSqlSetupperEngine
{
    using Tokenizer = Framework::SQLServer::CSqlServerStreamTokenizer;
    static constexpr DatabaseType kType = DatabaseType::MSSQL;
    static const SetupperStatements& Statements() { return MsSqlSetupperStatements(); }
    static const std::string& Script() { return Brix::Database::Routines::GetMsSqlRoutineScript(); }
};

// The pool is copied into the base and not moved, because m_pool is initialised afterwards from
// the same parameter and would otherwise be null.
template <class Engine>
CEngineSetupper<Engine>::CEngineSetupper(
    std::shared_ptr<Brix::Database::Common::IConnectionPool> pool, DatabaseType databaseType,
    std::weak_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::IUpgradeLogMapper> upgrade,
    std::weak_ptr<Brix::Common::Database::IETLClientsMapper> etlClients,
    std::weak_ptr<Brix::Common::Database::IETLLogMapper> etlLog,
    std::shared_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::CLogUpgradeFuncs> funcs)
    : CDBSetupperBase(pool, databaseType, std::move(upgrade), std::move(etlClients), std::move(etlLog),
                      std::move(funcs)),
      m_pool(pool)
{
}

template <class Engine>
void CEngineSetupper<Engine>::CreateProceduresViewsFunctions()
{
    // Commit is reached only when the whole script has run; an exception leaves before it. MySQL
    // commits DDL statements implicitly, so there the transaction does not group them as it does
    // on SQL Server.
    CTransaction transaction(m_pool, "CDBSetupper::CreateProceduresViewsFunctions");
    typename Engine::Tokenizer tokenizer;
    Framework::RunScript(GetSchemaCode(), tokenizer, transaction);
    transaction.Commit();
}

// Drops views first, then functions and procedures, with the engine's
// identifier quoting.
template <class Engine>
void CEngineSetupper<Engine>::DeleteAllProceduresViewsFunctions()
{
    const SetupperStatements& s = Engine::Statements();
    CTransaction transaction(m_pool, "CDBSetupper::DeleteAllProceduresViewsFunctions");
    std::vector<std::string> procedures, functions, views;
    // All three lists are read before the first drop, so the catalogue is not queried while it
    // changes.
    Framework::ReadNameList(s.procedures, transaction, procedures);
    Framework::ReadNameList(s.functions, transaction, functions);
    Framework::ReadNameList(s.views, transaction, views);
    // Views may use functions, and SQL Server refuses to drop a function that a schema-bound view
    // references, so the views have to go first.
    Framework::ExecuteForEachName(s.dropView, transaction, views, Engine::kType);
    Framework::ExecuteForEachName(s.dropFunction, transaction, functions, Engine::kType);
    Framework::ExecuteForEachName(s.dropProcedure, transaction, procedures, Engine::kType);
    transaction.Commit();
}

template <class Engine>
std::int32_t CEngineSetupper<Engine>::GetNumberOfProceduresViewsFunctions()
{
    const SetupperStatements& s = Engine::Statements();
    CTransaction transaction(m_pool, "CDBSetupper::GetNumberOfProceduresViewsFunctions");
    // The routine count covers procedures and functions together: 3 procedures, 2 functions and 4
    // views give 5 + 4 = 9. Nothing is changed, so there is no commit.
    return ReadCount(transaction.GetConnection(), s.countRoutines) +
           ReadCount(transaction.GetConnection(), s.countViews);
}

template <class Engine>
std::vector<std::string> CEngineSetupper<Engine>::GetNamesOfProceduresViewsFunctions()
{
    const SetupperStatements& s = Engine::Statements();
    CTransaction transaction(m_pool, "CDBSetupper::GetNamesOfProceduresViewsFunctions");
    std::vector<std::string> names;
    // Both reads go into the same vector, so this relies on ReadNameList appending to what it
    // already holds.
    Framework::ReadNameList(s.routineNames, transaction, names);
    Framework::ReadNameList(s.viewNames, transaction, names);
    // Sorting merges routines and views into one order that does not depend on the server's. The
    // comparison is by character code, so Z_func comes before a_proc. Equal names are kept, as
    // when a MySQL procedure and function share one.
    std::sort(names.begin(), names.end());
    return names;
}

template <class Engine>
std::string CEngineSetupper<Engine>::GetSchemaCode()
{
    return Engine::Script();
}

// The version is a constant compiled into the program, the same for both engines; the database is
// not asked.
template <class Engine>
std::int32_t CEngineSetupper<Engine>::GetDatabaseVersion()
{
    return kDatabaseVersion;
}

// Member definitions live in this source file, so only the engines instantiated here can be
// linked.
template class CEngineSetupper<MySqlSetupperEngine>;
template class CEngineSetupper<MsSqlSetupperEngine>;

}  // namespace Brix::Database::Engines
