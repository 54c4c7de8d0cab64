#pragma once

// A freshly installed scratch database on the test server for the tests of
// the stored routines, with short helpers to run statements and read rows.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ResultRows.h"
#include "database/testing/ScratchDatabase.h"

namespace Brix::Testing
{

class RoutineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_db = std::make_unique<CScratchDatabase>("brixroutines");
        m_connection.rlogon(m_db->ConnectionString().c_str(), 0);
        Brix::Testing::InstallFromTemplate(m_connection);
    }

    void Exec(const std::string& sql) { m_connection.direct_exec(sql.c_str()); }

    /// The statement's rows as "a|b;c|d" (see RowsText).
    std::string Rows(const std::string& sql) { return RowsText(ResultRows(m_connection, sql)); }

    /// One routine call and the number of rows it must return.
    struct RowCount
    {
        std::string call;
        std::size_t rows;
    };
    void ExpectRowCounts(const std::vector<RowCount>& cases)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.call);
            EXPECT_EQ(ResultRows(m_connection, "CALL " + c.call).size(), c.rows);
        }
    }

    /// The 16-byte uuid whose last bytes hold the number, as a MySQL literal.
    static std::string U(int number) { return "UNHEX('" + H(number) + "')"; }
    /// The same uuid as the rows show it.
    static std::string H(int number)
    {
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(number));
        return std::string(24, '0') + digits;
    }

    std::unique_ptr<CScratchDatabase> m_db;
    otl_connect m_connection;
};

}  // namespace Brix::Testing
