/*
 * Runs the SQL side of the modifier tests: it reads rows either inside an open transaction work or
 * outside it, and writes change-log entries. Comparing the two reads tells pending changes from
 * committed ones.
 */
#include "database/staff/tests/StaffModifierDatabase.h"

#include <cstdio>

#include "database/odbc/OtlConnect.h"
#include "database/testing/ResultRows.h"
#include "database/testing/ScratchDatabase.h"

namespace Brix::Testing
{

CStaffDatabase* CStaffModifierDatabaseTest::s_db = nullptr;

std::string CStaffModifierDatabaseTest::Committed(const std::string& sql)
{
    return CommittedRowsText(s_db->Cs(), sql);
}

std::string CStaffModifierDatabaseTest::Inside(Work& work, const std::string& sql)
{
    return RowsText(ResultRows(work.GetConnection(), sql));
}

void CStaffModifierDatabaseTest::Guard(const std::string& uuid, std::int32_t objectType, long long guard,
                                       int version)
{
    // The guard is stored as transaction_id, and the row is written outside the works under test.
    ExecuteOn(
        s_db->Cs(),
        "INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version, object_type) "
        "VALUES (" +
            Bytes(uuid) + ", " + std::to_string(guard) + ", " + std::to_string(version) + ", " +
            std::to_string(objectType) + ")");
}

std::string CStaffModifierDatabaseTest::Bytes(const std::string& uuid)
{
    std::string hex;
    for (const auto byte : U(uuid))
    {
        // Two hex digits and the terminator: the byte 11 becomes 0B.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        hex += digits;
    }
    return "UNHEX('" + hex + "')";
}

}  // namespace Brix::Testing
