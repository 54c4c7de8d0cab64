#pragma once

#include <memory>
#include <string>

#include "database/engines/DBBuilders.h"
#include "database/interfaces/Transaction.h"
#include "database/pool/ConnectionPool.h"
#include "database/pool/DatabaseModuleBridge.h"

namespace Brix::Testing
{

/// A module bridge that ignores every report.
class CSilentBridge : public Brix::Database::Database::IDatabaseModuleBridge
{
public:
    void ReportQos(Brix::Database::Common::QosStatistics) override {}
    void ReportDatabaseStatus(bool) override {}
    void InvalidateModule() override {}
};

/// The MySQL builder with its mappers over a pool, as the database module
/// makes them: the pool mapper's settings, Initialize, the pool (with a
/// silent bridge), CreateMappers. The owner shuts the pool down.
struct BuiltMappers
{
    std::shared_ptr<Brix::Database::DALOdbcOtlMySQL::Server::CDBBuilder> builder;
    std::shared_ptr<Brix::Database::Database::CConnectionPool> pool;
    std::shared_ptr<Brix::Common::Database::ITransactionManager> transactionManager;
};

BuiltMappers BuildMysqlMappers(const std::string& connectionString);

}  // namespace Brix::Testing
