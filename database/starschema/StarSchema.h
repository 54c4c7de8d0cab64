#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/starschema/interfaces/StarSchema.h"

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Setup::Common::Database::Framework
{
class ISqlStreamTokenizer;
}

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransaction;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// One table of a star-schema document with its statements for both engines.
struct StarSchemaTable
{
    std::string name;
    std::string hash;
    std::string mysqlCreate;
    std::string mssqlCreate;
    std::string mysqlDelete;
    std::string mssqlDelete;
    std::string mysqlCreateIndex;
    std::string mssqlCreateIndex;
};

struct LogTypeHash
{
    std::string hash;
    std::int32_t logType = 0;
};

struct StaticObjectTypeHash
{
    std::string hash;
    std::int32_t staticObjectType = 0;
};

/// The splitter of the engine's scripts; "CreateStreamTokenizer: Unsupported
/// database type" for any other value.
boost::shared_ptr<Brix::Setup::Common::Database::Framework::ISqlStreamTokenizer> CreateStreamTokenizer(
    DatabaseType type);

/// The model of one star-schema document: its tables, sorted by name in byte
/// order, and the hashes of its log types and static object types, sorted by
/// number. Compares with the model of another document and creates, indexes
/// and drops its tables, one transaction per call.
class CStarSchema : public Brix::Common::Database::IStarSchema
{
public:
    /// Reads the document; a text that is not JSON raises "CStarSchema: stored
    /// star-schema document is not valid JSON", a malformed member the JSON
    /// library's error or boost::bad_lexical_cast (a log type id).
    CStarSchema(DatabaseType databaseType, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                const std::string& document);
    ~CStarSchema() override;

    std::vector<std::string> GetTableNames() const override;
    /// What changed from `previous` (which must be a CStarSchema) to this model.
    Brix::Common::Database::CStarSchemaComparison Compare(const IStarSchema& previous) const override;
    void DestroyTables(const std::vector<std::string>& tables) override;
    void CreateTables(const std::vector<std::string>& tables, bool createIndices) override;
    void CreateIndices(const std::vector<std::string>& tables) override;

    const std::vector<StarSchemaTable>& GetTables() const { return m_tables; }
    const std::vector<LogTypeHash>& GetLogs() const { return m_logs; }
    const std::vector<StaticObjectTypeHash>& GetStaticObjects() const { return m_staticObjects; }
    const std::string& GetHash() const { return m_hash; }

    /// The table of that name; nullptr when the model has none.
    const StarSchemaTable* FindTable(const std::string& name) const;
    /// The table's create, index or delete text for the engine; "Unknown
    /// database type" for any other engine value.
    static const std::string& CreateText(const StarSchemaTable& table, DatabaseType type);
    static const std::string& CreateIndexText(const StarSchemaTable& table, DatabaseType type);
    static const std::string& DeleteText(const StarSchemaTable& table, DatabaseType type);

private:
    /// Runs each statement of the script on the transaction's connection.
    void ExecuteScript(CTransaction& transaction, const std::string& script) const;
    void RunForEach(const char* operation, const std::vector<std::string>& tables,
                    const std::string& (*text)(const StarSchemaTable&, DatabaseType)) const;

    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_connectionPool;
    std::vector<StarSchemaTable> m_tables;
    std::vector<LogTypeHash> m_logs;
    std::vector<StaticObjectTypeHash> m_staticObjects;
    std::string m_hash;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
