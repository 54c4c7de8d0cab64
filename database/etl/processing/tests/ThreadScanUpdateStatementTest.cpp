// The threat-to-scan link on the star schema's tables on the test database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

#include "database/etl/processing/ThreadScanUpdateStatement.h"
#include "database/pool/tests/PoolTestSupport.h"
#include "database/starschema/StarSchema.h"
#include "database/starschema/StarSchemaDocument.h"
#include "database/testing/ResultRows.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
{
namespace
{

constexpr std::int64_t kOtherProduct = 42;

class ThreadScanUpdateStatementTest : public testing::Test
{
protected:
    // The database is a member of the fixture, not shared, so each test starts from exactly these
    // rows and may change them freely.
    void SetUp() override
    {
        LogMappers::CStarSchema(DatabaseType::MySQL, m_db.Pool(), LogMappers::GetStarSchemaDocument())
            .CreateTables({"fact_fe_threat_event", "tblf_threat_event", "tblf_scan_event"}, false);
        // Threats: an old one and three of the run from CSN 1000, one of
        // them from another source than its scan, and one fact of another
        // product.
        Execute(
            "INSERT INTO tblf_threat_event (CSN, ScanId, SourceUuid_id) VALUES (10, 'A', 1), (1000, 'A', 1), "
            "(1001, 'B', 2), (1002, 'A', 2), (1003, 'A', 1)");
        // A fact row belongs to the threat with the same CSN. csn_scan is left out here, so every
        // link starts as null.
        Execute("INSERT INTO fact_fe_threat_event (csn, product) VALUES (10, " +
                std::to_string(CThreadScanUpdateStatement::kThreatProduct) + "), (1000, " +
                std::to_string(CThreadScanUpdateStatement::kThreatProduct) + "), (1001, " +
                std::to_string(CThreadScanUpdateStatement::kThreatProduct) + "), (1002, " +
                std::to_string(CThreadScanUpdateStatement::kThreatProduct) + "), (1003, " +
                std::to_string(kOtherProduct) + ")");
        // A scan matches a threat by ScanId and source together. Scan 5 fits threats 10, 1000 and
        // 1003, scan 1500 fits 1001, and threat 1002 has scan id A but source 2, so it has no
        // partner.
        Execute(
            "INSERT INTO tblf_scan_event (CSN, ScanId, SourceUuid_id) VALUES (5, 'A', 1), (1500, 'B', 2)");
    }

    void Execute(const std::string& sql) { Brix::Testing::ExecuteOn(m_db.Cs(), sql); }
    // Gives one "csn|scan" pair per fact, joined by semicolons, with "null" for a missing link.
    // The ORDER BY keeps the text the same from run to run.
    std::string ScanCsns()
    {
        otl_connect connection;
        connection.rlogon(m_db.Cs().c_str(), 0);
        const auto text = Brix::Testing::RowsText(Brix::Testing::ResultRows(
            connection, "SELECT csn, IFNULL(csn_scan, 'null') FROM fact_fe_threat_event ORDER BY csn"));
        connection.logoff();
        return text;
    }
    // The constructor does the whole update, so the temporary object is not kept. The leading 0
    // selects the MySQL form of the statement.
    void Update(std::int64_t first, std::int64_t next, std::int32_t logType)
    {
        CThreadScanUpdateStatement(0, m_db.Pool(), m_logger, {1, 2}, first, next, logType);
    }

    Brix::Testing::CPooledScratchDatabase m_db{"etlscan"};
    std::ostringstream m_log;
    std::shared_ptr<spdlog::logger> m_logger =
        std::make_shared<spdlog::logger>("Etl", std::make_shared<spdlog::sinks::ostream_sink_st>(m_log));
};

TEST_F(ThreadScanUpdateStatementTest, NewThreatsFindTheirOlderScans)
{
    // For type 93 the limit is on the threat's CSN. Threat 10 would match scan 5 but lies below
    // 1000, and 1003 is left out by its product, so two rows change: 1000 gets 5 and 1001 gets
    // 1500.
    Update(1000, 1004, 93);
    EXPECT_EQ(ScanCsns(), "10|null;1000|5;1001|1500;1002|null;1003|null");
    EXPECT_NE(m_log.str().find("Relationship threat-scan was updated from THREAT_EVENT in range [1000,1004]. "
                               "Number of updated rows: 2."),
              std::string::npos);
}

TEST_F(ThreadScanUpdateStatementTest, ANewScanFindsItsThreatsHoweverOld)
{
    Execute("INSERT INTO tblf_scan_event (CSN, ScanId, SourceUuid_id) VALUES (2000, 'A', 1)");
    // For type 94 the limit is on the scan's CSN, so only scan 2000 takes part and old threats are
    // not held back: 10 and 1000 both get it. Threat 1001 stays null because its scan 1500 lies
    // below the limit.
    Update(2000, 2001, 94);
    EXPECT_EQ(ScanCsns(), "10|2000;1000|2000;1001|null;1002|null;1003|null");
    EXPECT_NE(
        m_log.str().find("Relationship threat-scan was updated from SCAN_EVENT in range [2000,2001]. Number "
                         "of updated rows: 2."),
        std::string::npos);
}

// The type check has to come before the first use of the pool, which is null here. The whole
// message is compared, including the rejected number.
TEST_F(ThreadScanUpdateStatementTest, UnknownDatabaseTypeFailsBeforeAnyDatabaseWork)
{
    // No pool: any database work would fail differently.
    EXPECT_THAT([&] { CThreadScanUpdateStatement(2, nullptr, m_logger, {}, 1, 2, 93); },
                testing::ThrowsMessage<std::runtime_error>(
                    "CThreadScanUpdateStatement::CThreadScanUpdateStatement(): Unknown database type 2"));
}

TEST(ThreadScanUpdateStatementTextTest, SqlServerFormAndTheLimitByLogType)
{
    // SQL Server wants SET before the FROM with its joins, while MySQL wants the joins before SET.
    // The conditions are the same in both, and the log type picks the column of the limit: S.csn
    // for 94, T.csn for 93.
    EXPECT_EQ(
        CThreadScanUpdateStatement::StatementText(1, 1000, 94),
        "UPDATE F SET F.csn_scan=S.csn FROM fact_fe_threat_event F JOIN tblf_threat_event T ON F.csn=T.csn "
        "JOIN tblf_scan_event S ON T.ScanId=S.ScanId AND T.SourceUuid_id=S.SourceUuid_id WHERE F.product = "
        "25769803781 AND S.csn >= 1000");
    EXPECT_EQ(
        CThreadScanUpdateStatement::StatementText(0, 7, 93),
        "UPDATE fact_fe_threat_event F JOIN tblf_threat_event T ON F.csn=T.csn JOIN tblf_scan_event S ON "
        "T.ScanId=S.ScanId AND T.SourceUuid_id=S.SourceUuid_id SET F.csn_scan=S.csn WHERE F.product = "
        "25769803781 AND T.csn >= 7");
    // Type 95 is neither the threat nor the scan type, so the statement carries no lower limit at
    // all and the 7 goes unused.
    EXPECT_EQ(CThreadScanUpdateStatement::StatementText(0, 7, 95).find(">="), std::string::npos);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils
