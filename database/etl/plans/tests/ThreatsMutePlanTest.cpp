// The built-in THREATSMUTE_EVENT plan run by the engine over received logs,
// into the fact table that the star-schema set-up makes, on MariaDB.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/engine/ExecutorEngine.h"
#include "database/etl/plans/EtlPlanManager.h"
#include "database/etl/testing/LogValues.h"
#include "database/etl/testing/PlanRun.h"
#include "database/logs/Metadata.h"
#include "database/odbc/OtlConnect.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/starschema/StarSchema.h"
#include "database/starschema/StarSchemaDocument.h"
#include "database/testing/ResultRows.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{

namespace Logs = Brix::Common::Logs;
constexpr std::int32_t kThreatsMute = 129;

// The rows are read back on the connection that inserted them and then rolled back. An empty table
// afterwards proves that the plan did not commit on its own.
TEST(ThreatsMutePlanTest, ThePlanInsertsTheReceivedLogsInTheRunsTransaction)
{
    // Declared first, so it is destroyed after the schema object that works on its pool.
    Brix::Testing::CPooledScratchDatabase db("etlmute");
    LogMappers::CStarSchema schema(DatabaseType::MySQL, db.Pool(), LogMappers::GetStarSchemaDocument());
    schema.CreateTables({"tblf_threatsmute_event"}, false);

    std::vector<ETLUtils::CETLInternalLogItem> logs;
    for (int number = 1; number <= 3; ++number)
    {
        // The second log gets the sequence number -1, the others get 41 and 43. The expected
        // sequence_no values are 41, 902 and 43, so -1 is replaced by the log's csn. The last
        // argument, 71 to 73, comes back as SourceUuid_id.
        logs.push_back(ETLUtils::CETLInternalLogItem(
            std::make_shared<Logs::CMetadata>(kThreatsMute, number == 2 ? -1 : 40 + number, 1),
            Brix::Testing::Values(kThreatsMute, number), {}, 70 + number));
        logs.back().csn = 900 + number;
    }

    otl_connect connection;
    // The 0 turns auto-commit off, so the inserted rows stay in an open transaction until the
    // rollback below.
    connection.rlogon(db.Cs().c_str(), 0);
    Brix::Testing::RunPlan(connection, EtlPlanManager().GetPlan(kThreatsMute, 0), logs);

    const std::string query =
        "SELECT SourceUuid, Severity, CAST(Occurred AS CHAR), LogId_Sequence_number, LogId_SourceUuid, "
        "LogId_Product, Muted, SourceUuid_id, csn, sequence_no FROM tblf_threatsmute_event ORDER BY csn";
    // In each row the last two columns are csn and sequence_no. They are equal only in the second
    // row, 902|902.
    EXPECT_EQ(Brix::Testing::RowsText(Brix::Testing::ResultRows(connection, query)),
              "00000000000000000000000000000001|1001|2026-05-01 "
              "10:20:30|1001|00000000000000000000000000000001|2001|1|71|"
              "901|41;"
              "00000000000000000000000000000002|1002|2026-05-02 "
              "10:20:30|1002|00000000000000000000000000000002|2002|0|72|"
              "902|902;"
              "00000000000000000000000000000003|1003|2026-05-03 "
              "10:20:30|1003|00000000000000000000000000000003|2003|1|73|"
              "903|43");
    // Counted on the same connection, which would still see its own uncommitted rows if the
    // rollback had not removed them.
    connection.rollback();
    EXPECT_EQ(Brix::Testing::RowsText(Brix::Testing::ResultRows(
                  connection, "SELECT CAST(COUNT(*) AS CHAR) FROM tblf_threatsmute_event")),
              "0");
    connection.logoff();
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
