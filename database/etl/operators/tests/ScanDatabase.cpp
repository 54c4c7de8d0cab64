/*
 * Runs ETL plans on a scratch database and lets a test inspect the engine afterwards. The
 * constructor logs on, Engine hands that connection to a new engine, Run feeds it a parsed plan,
 * and Failure turns a thrown exception into its text. The free functions lead from a node's name
 * to its operator or block, and ScanNodeText writes the JSON of a scan node.
 */
#include "database/etl/operators/tests/ScanDatabase.h"

#include <exception>

#include <json/value.h>
#include <json/writer.h>

#include "database/dialect/DatabaseType.h"
#include "database/etl/plan/DictionaryManager.h"
#include "database/etl/plan/Operator.h"
#include "database/etl/plan/PlanNode.h"
#include "database/etl/plan/PlanText.h"
#include "database/testing/InstalledTemplate.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{

CScanDatabase::CScanDatabase(const std::string& prefix, bool install) : database(prefix)
{
    // Auto-commit is off (0), so the test's statements and the engines share one transaction,
    // which the destructor rolls back.
    connection.rlogon(database.ConnectionString().c_str(), 0);
    if (install)
        Brix::Testing::InstallFromTemplate(connection);
}

CScanDatabase::~CScanDatabase()
{
    connection.rollback();
    connection.logoff();
}

long long CScanDatabase::Scalar(const std::string& sql)
{
    return Brix::Testing::QueryScalarOn(connection, sql);
}

std::unique_ptr<CExecutorEngine> CScanDatabase::Engine() const
{
    auto engine = std::make_unique<CExecutorEngine>();
    // The engine borrows this connection, so it must not be used after the CScanDatabase is gone.
    engine->connection = &connection;
    engine->dictionaryManager = std::make_shared<CDictionaryManager>();
    engine->databaseType = DatabaseType::MySQL;
    engine->scanFlag = true;
    return engine;
}

std::unique_ptr<CExecutorEngine> CScanDatabase::Run(const std::string& planText) const
{
    auto engine = Engine();
    engine->Run(ParsePlanText(planText));
    return engine;
}

std::string CScanDatabase::Failure(const std::string& planText) const
{
    try
    {
        Run(planText);
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return {};
}

COperator& OperatorOf(CExecutorEngine& engine, const std::string& nodeName)
{
    // An unknown name throws from at(); keep the engine alive while using the reference.
    return *engine.nodesById.at(engine.nodeIdsByName.at(nodeName))->operatorRef.lock();
}

std::shared_ptr<AbstractTable> BlockOf(CExecutorEngine& engine, const std::string& nodeName)
{
    return OperatorOf(engine, nodeName).GetNext(-1)->table;
}

std::string ScanNodeText(const std::string& table, const std::string& columns, const std::string& sql,
                         const std::string& more)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    // Only the query is escaped; the other parts are pasted in as they are.
    return R"({"type":"SCAN_PLAN_NODE","table":")" + table + R"(","columns":)" + columns + R"(,"sql":)" +
           Json::writeString(writer, Json::Value(sql)) + more + "}";
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
