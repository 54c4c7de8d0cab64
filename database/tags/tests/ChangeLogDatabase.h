#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database/odbc/OtlConnect.h"
#include "database/odbc/OtlStream.h"
#include "database/tags/ScopedTableChangeDAO.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ScratchDatabase.h"

namespace Brix::Testing
{

/// An installed scratch database for the whole program; each test starts
/// with an empty change log and works on one connection whose transaction
/// the test commits or rolls back itself.
class ChangeLogTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_database = new CScratchDatabase("brixtags");
        otl_connect connection;
        connection.rlogon(s_database->ConnectionString().c_str(), 0);
        Brix::Testing::InstallFromTemplate(connection);
        connection.logoff();
    }
    static void TearDownTestSuite() { delete s_database; }

    void SetUp() override
    {
        m_db.rlogon(s_database->ConnectionString().c_str(), 0);
        Run("DELETE FROM tbl_changes");
        m_dao = std::make_unique<
            Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges::ScopedTableChangeDAO>(&m_db, kMySql);
    }
    void TearDown() override
    {
        m_dao.reset();
        m_db.rollback();
        m_db.logoff();
    }

    /// Runs a statement on the test's connection and commits.
    void Run(const std::string& sql)
    {
        otl_cursor::direct_exec(m_db, sql.c_str());
        m_db.commit();
    }
    long long Scalar(const std::string& sql) { return Brix::Testing::QueryScalarOn(m_db, sql); }

    static constexpr Brix::Database::Common::DAL::OdbcOtl::DatabaseType kMySql =
        Brix::Database::Common::DAL::OdbcOtl::DatabaseType::MySQL;
    static inline CScratchDatabase* s_database = nullptr;
    otl_connect m_db;
    std::unique_ptr<Brix::Database::Common::DAL::OdbcOtl::Server::TableChanges::ScopedTableChangeDAO> m_dao;
};

}  // namespace Brix::Testing
