#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "database/etl/engine/OperatorFactory.h"
#include "database/etl/plan/ExecutorEngine.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class CAbstractDictionary;
class CTableManager;

/// Runs one ETL plan once: reads the plan document into a graph of plan
/// nodes, creates and initialises one operator per connected node, pulls
/// the final operators and collects the statistics. The caller fills the
/// services first. One engine, one plan, one thread.
class CExecutorEngine final : public IExecutorEngine
{
public:
    struct Statistic
    {
        std::string name;
        std::uint64_t elapsedMs = 0;
        std::uint64_t count = 0;
    };
    struct SqlEntry
    {
        std::string name;
        std::string sql;
    };

    explicit CExecutorEngine(COperatorFactory factory = COperatorFactory());

    /// parseFromJson, CreateOperators, Execute, CollectStatistics; failures
    /// pass out unchanged.
    void Run(const Json::Value& plan);
    void parseFromJson(const Json::Value& plan);
    void CreateOperators();
    void Execute();
    void CollectStatistics(const std::vector<std::shared_ptr<COperator>>& sortedOperators);
    /// "Total: <sum>ms. " and one "\"name\": (<ms>ms, <count>), " per entry.
    std::string GetStatisticsText() const;
    /// One "\"name\": (sql:<text>),  " per SQL entry.
    std::string GetSqlText() const;

    // IExecutorEngine
    otl_connect* GetConnection() override { return connection; }
    otl_connect* GetWriteConnection() override { return writeConnection; }
    DatabaseType GetDatabaseType() const override { return databaseType; }
    std::map<std::string, std::shared_ptr<CETLResource>>& GetResources() override { return resources; }
    RegisteredTables& GetRegisteredTables() override { return registeredTables; }
    std::shared_ptr<CDictionaryManager> GetDictionaryManager() override { return dictionaryManager; }
    OperatorDictionaries& GetOperatorDictionaries() override { return operatorDictionaries; }
    bool TemporaryTablesAllowed() const override { return scanFlag; }
    bool ImprintsEnabled() const override { return imprints; }
    std::shared_ptr<COperator> CreateOperator(const std::shared_ptr<CPlanNode>& node) override;

    // Services the caller sets.
    bool scanFlag = false;
    otl_connect* connection = nullptr;
    otl_connect* writeConnection = nullptr;
    bool dumpNetwork = false;
    bool secondFlag = false;
    std::shared_ptr<CDictionaryManager> dictionaryManager;
    std::shared_ptr<CTableManager> tableManager;
    std::map<std::string, std::shared_ptr<CETLResource>> resources;
    DatabaseType databaseType = DatabaseType::MySQL;
    bool imprints = false;

    // What the run fills.
    std::map<std::int32_t, std::shared_ptr<CPlanNode>> nodesById;
    std::vector<std::shared_ptr<COperator>> operators;
    std::map<std::string, std::int32_t> nodeIdsByName;
    std::vector<std::int32_t> buildOrder;
    std::map<std::int32_t, std::size_t> consumerCounts;
    OperatorDictionaries operatorDictionaries;
    RegisteredTables registeredTables;
    std::uint64_t parsingMs = 0;
    std::uint64_t initMs = 0;
    std::uint64_t execMs = 0;
    std::vector<Statistic> statistics;
    std::vector<SqlEntry> sqlTexts;

private:
    struct Vertex
    {
        std::shared_ptr<CPlanNode> node;
        std::vector<std::size_t> successors;
    };
    std::size_t VertexOf(const std::shared_ptr<CPlanNode>& node, std::map<CPlanNode*, std::size_t>& vertices);
    void TopologicalSort();

    COperatorFactory m_factory;
    std::vector<Vertex> m_graph;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
