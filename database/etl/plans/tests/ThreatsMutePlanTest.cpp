// The built-in THREATSMUTE_EVENT plan run by the engine over received logs,
// into the fact table that the star-schema set-up makes, on MariaDB.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/etl/engine/ExecutorEngine.h"
#include "database/etl/invoker/BRIXLogContainer.h"
#include "database/etl/plan/PlanText.h"
#include "database/etl/plans/EtlPlanManager.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/logs/Metadata.h"
#include "database/logs/SymbolContainer.h"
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

// One log of the log type with a value for every event-side symbol of its
// descriptor, made from the record's number.
std::shared_ptr<Logs::ISymbolContainer> Values(std::int32_t logType, int number)
{
    auto values = std::make_shared<Logs::CSymbolContainer>();
    for (const auto& symbol : Logs::GetLogTypeRegistry().GetLogDescriptor(logType)->GetEventSymbols())
    {
        const std::int32_t id = symbol->GetEventSymbolType();
        switch (symbol->GetDataType())
        {
            case Logs::SymbolDataType::Bool:
                values->AddBool(id, number % 2 == 1);
                break;
            case Logs::SymbolDataType::Int:
                values->AddInt64(id, 1000 + number);
                break;
            case Logs::SymbolDataType::ResId:
                values->AddResourceId(id, 2000 + number);
                break;
            case Logs::SymbolDataType::TimeDate:
            {
                Logs::ISymbolContainer::UTCTime time;
                time.set_year(2026);
                time.set_month(5);
                time.set_day(number);
                time.set_hour(10);
                time.set_minute(20);
                time.set_second(30);
                values->AddTime(id, time);
                break;
            }
            case Logs::SymbolDataType::Uuid:
                values->AddUuid(id, "00000000-0000-0000-0000-00000000000" + std::to_string(number));
                break;
            default:
                ADD_FAILURE() << "no test value for symbol " << symbol->GetSymbolOriginalName();
        }
    }
    return values;
}

TEST(ThreatsMutePlanTest, ThePlanInsertsTheReceivedLogsInTheRunsTransaction)
{
    Brix::Testing::CPooledScratchDatabase db("etlmute");
    LogMappers::CStarSchema schema(DatabaseType::MySQL, db.Pool(), LogMappers::GetStarSchemaDocument());
    schema.CreateTables({"tblf_threatsmute_event"}, false);

    auto logs = std::make_shared<CBRIXLogContainer>();
    for (int number = 1; number <= 3; ++number)
    {
        ETLUtils::CETLInternalLogItem item(
            std::make_shared<Logs::CMetadata>(kThreatsMute, number == 2 ? -1 : 40 + number, 1),
            Values(kThreatsMute, number), {}, 70 + number);
        item.csn = 900 + number;
        logs->Append(item);
    }

    otl_connect connection;
    connection.rlogon(db.Cs().c_str(), 0);
    CExecutorEngine engine;
    engine.connection = &connection;
    engine.resources["scan_proto"] = logs;
    engine.Run(ParsePlanText(EtlPlanManager().GetPlan(kThreatsMute, 0)));

    const std::string query =
        "SELECT SourceUuid, Severity, CAST(Occurred AS CHAR), LogId_Sequence_number, LogId_SourceUuid, "
        "LogId_Product, Muted, SourceUuid_id, csn, sequence_no FROM tblf_threatsmute_event ORDER BY csn";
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
    connection.rollback();
    EXPECT_EQ(Brix::Testing::RowsText(Brix::Testing::ResultRows(
                  connection, "SELECT CAST(COUNT(*) AS CHAR) FROM tblf_threatsmute_event")),
              "0");
    connection.logoff();
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
