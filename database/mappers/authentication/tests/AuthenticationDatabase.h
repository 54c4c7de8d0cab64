#pragma once

// The authentication store's tests on MariaDB: one installed scratch database
// for the test program, a small pool on it and the server's transaction
// manager over that pool. The session and collision token tables are emptied
// before each test.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database/odbc/OtlConnect.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ResultRows.h"
#include "database/transactions/TransactionManagerOtl.h"

namespace Brix::Testing
{

class AuthenticationDatabaseTest : public testing::Test
{
protected:
    using Manager = Brix::Database::Common::DAL::OdbcOtl::CTransactionManagerOtl;

    static void SetUpTestSuite()
    {
        s_database = std::make_unique<CPooledScratchDatabase>("brixauth");
        otl_connect connection;
        connection.rlogon(s_database->Cs().c_str(), 0);
        InstallFromTemplate(connection);
        connection.logoff();
        s_manager =
            std::make_shared<Manager>(s_database->Pool(), Brix::Common::Kernel::DatabaseType::MySqlOdbc);
    }
    static void TearDownTestSuite()
    {
        s_manager.reset();
        s_database.reset();
    }
    void SetUp() override
    {
        Execute("DELETE FROM tbl_authentication_session_token");
        Execute("DELETE FROM tbl_authentication_collision_token");
    }

    /// Runs a statement on a connection of its own and commits.
    static void Execute(const std::string& sql) { ExecuteOn(s_database->Cs(), sql); }
    /// The rows as "a|b;c|d" (binary values in upper-case hexadecimal), read on a connection of their own.
    static std::string Rows(const std::string& sql)
    {
        otl_connect connection;
        connection.rlogon(s_database->Cs().c_str(), 0);
        return RowsText(ResultRows(connection, sql));
    }
    static std::string Hex(const std::string& bytes)
    {
        static const char* digits = "0123456789ABCDEF";
        std::string text;
        for (const unsigned char byte : bytes)
        {
            text += digits[byte >> 4];
            text += digits[byte & 15];
        }
        return text;
    }
    static const std::shared_ptr<Manager>& TransactionManager() { return s_manager; }
    static const std::shared_ptr<Brix::Database::Database::CConnectionPool>& Pool()
    {
        return s_database->Pool();
    }

private:
    inline static std::unique_ptr<CPooledScratchDatabase> s_database;
    inline static std::shared_ptr<Manager> s_manager;
};

}  // namespace Brix::Testing
