/*
 * Sets up one scratch database per suite from an installed template and gives each test a
 * connection without auto-commit, whose open work is rolled back before logoff. What a test
 * commits stays for later tests of the suite. The static database exists only between
 * SetUpTestSuite and TearDownTestSuite, so ConnectionString must not be called outside them.
 */
#include "database/routines/tests/StoreRoutineFixture.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "database/testing/InstalledTemplate.h"
#include "database/testing/ResultRows.h"

namespace Brix::Testing
{

std::unique_ptr<CScratchDatabase> CStoreRoutineFixture::s_database;

void CStoreRoutineFixture::SetUpTestSuite()
{
    s_database = std::make_unique<CScratchDatabase>("brixstores");
    otl_connect connection;
    connection.rlogon(s_database->ConnectionString().c_str(), 0);
    Brix::Testing::InstallFromTemplate(connection);
    connection.logoff();
}

void CStoreRoutineFixture::TearDownTestSuite()
{
    s_database.reset();
}

const std::string& CStoreRoutineFixture::ConnectionString()
{
    return s_database->ConnectionString();
}

void CStoreRoutineFixture::SetUp()
{
    m_connection.rlogon(ConnectionString().c_str(), 0);
}

void CStoreRoutineFixture::TearDown()
{
    m_connection.rollback();
    m_connection.logoff();
}

void CStoreRoutineFixture::Exec(const std::string& sql)
{
    m_connection.direct_exec(sql.c_str());
}

std::string CStoreRoutineFixture::Rows(const std::string& sql)
{
    return RowsText(ResultRows(m_connection, sql));
}

std::string CStoreRoutineFixture::SortedRows(const std::string& sql)
{
    auto rows = ResultRows(m_connection, sql);
    std::sort(rows.begin(), rows.end());
    return RowsText(rows);
}

std::string Uuid(int n)
{
    return "UNHEX('" + UuidHex(n) + "')";
}

std::string UuidHex(int n)
{
    char text[40];
    // The mask keeps the number to four digits, so the text is always 32 long: 500 ends in 01F4,
    // while 65536 gives the same uuid as 0.
    std::snprintf(text, sizeof text, "0000000000000000000000000000%04X", n & 0xFFFF);
    return text;
}

}  // namespace Brix::Testing
