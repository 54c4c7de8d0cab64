#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database/odbc/OtlConnect.h"
#include "database/testing/ScratchDatabase.h"

namespace Brix::Testing
{

/// One installed scratch database for a whole test suite of store routines
/// (installing takes seconds), and a connection of each test's own. Every
/// test of a suite works on tables of its own family, and each test rolls
/// back what it wrote.
class CStoreRoutineFixture : public ::testing::Test
{
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    /// Runs a statement or a CALL without a result set.
    void Exec(const std::string& sql);
    /// Every row of the statement or CALL, columns by "|" and rows by ";".
    std::string Rows(const std::string& sql);
    /// The rows of a CALL in sorted order, for results of no fixed order.
    std::string SortedRows(const std::string& sql);

    static const std::string& ConnectionString();
    otl_connect& Connection() { return m_connection; }

private:
    static std::unique_ptr<CScratchDatabase> s_database;
    otl_connect m_connection;
};

/// The SQL literal of a test uuid: 16 bytes, the last two from n.
std::string Uuid(int n);
/// The same uuid as a result column reads it: 32 upper-case hex digits.
std::string UuidHex(int n);

}  // namespace Brix::Testing
