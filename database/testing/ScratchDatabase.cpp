/*
 * Creates and drops databases on the test server and runs single statements for tests. The scratch
 * database is created and dropped through ExecuteOn on the base connection string, since nobody
 * can log on to it before it exists. ExecuteOn, QueryText and QueryLong each log on and off by
 * themselves and so share no transaction with the caller, while QueryScalarOn reads inside the
 * caller's session.
 */
#include "database/testing/ScratchDatabase.h"

#include <unistd.h>

#include <atomic>

#include "database/connection/OtlNocommitLobStream.h"
#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlStream.h"
#include "database/testing/TestDatabase.h"

namespace Brix::Testing
{

CScratchDatabase::CScratchDatabase(const std::string& prefix)
{
    // The process id keeps test processes apart and the atomic counter keeps objects and threads
    // of one process apart: prefix "t" in process 812 gives "t_812_0" first and "t_812_1" next.
    static std::atomic<int> counter{0};
    m_name = prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    const std::string base = TestConnectionString();
    // Process ids come round again, so a database left by an earlier process can bear this name,
    // and CREATE DATABASE would fail on it.
    ExecuteOn(base, "DROP DATABASE IF EXISTS `" + m_name + "`");
    // utf8mb4 in its default collation, as the installed tables and routines.
    ExecuteOn(base, "CREATE DATABASE `" + m_name + "` CHARACTER SET utf8mb4");
    m_connectionString = TestConnectionStringFor(m_name);
}

CScratchDatabase::~CScratchDatabase()
{
    try
    {
        ExecuteOn(TestConnectionString(), "DROP DATABASE IF EXISTS `" + m_name + "`");
    }
    catch (const std::exception&)
    {
        // The server is removed with the test run; a left-over database is harmless.
    }
}

void ExecuteOn(const std::string& connectionString, const std::string& sql)
{
    otl_connect db;
    db.rlogon(connectionString.c_str(), 0);
    db.direct_exec(sql.c_str());
    db.commit();
    db.logoff();
}

std::string QueryText(const std::string& connectionString, const std::string& sql)
{
    otl_connect db;
    db.rlogon(connectionString.c_str(), 0);
    std::string value;
    {
        // The inner block ends the stream before its connection is rolled back and logged off.
        otl_nocommit_stream stream(1, sql.c_str(), db);
        if (!stream.eof())
            stream >> value;
    }
    db.rollback();
    db.logoff();
    return value;
}

std::string QueryLong(const std::string& connectionString, const std::string& sql)
{
    otl_connect db;
    db.rlogon(connectionString.c_str(), 0);
    std::string value;
    {
        Brix::Database::Common::DAL::OdbcOtl::COtlNocommitLobStream stream(1, sql.c_str(), db, true, 32768);
        if (!stream.eof())
            stream >> value;
    }
    db.rollback();
    db.logoff();
    return value;
}

long long QueryScalarOn(otl_connect& connection, const std::string& sql)
{
    otl_nocommit_stream stream(1, sql.c_str(), connection);
    long long value = -1;
    if (!stream.eof())
        stream >> value;
    return value;
}

}  // namespace Brix::Testing
