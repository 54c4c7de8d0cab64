#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/etl/operators/tests/OperatorPlan.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/ResultRows.h"
#include "database/testing/ScratchDatabase.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{

/// A scratch database with one connection in an open transaction (auto
/// commit off), for plans whose operators write.
class CEtlDatabase
{
public:
    explicit CEtlDatabase(const std::string& prefix = "etlwrite");
    ~CEtlDatabase();

    /// Executes and commits on a connection of its own.
    void Execute(const std::string& sql) const;
    /// Every row of the query on the open transaction's connection.
    std::vector<Brix::Testing::ResultRow> Rows(const std::string& sql);
    /// The same on a connection of its own: what other sessions see.
    std::vector<Brix::Testing::ResultRow> CommittedRows(const std::string& sql) const;
    /// A plan run whose engine uses the transaction's connection.
    std::unique_ptr<CPlanRun> PlanRun();

    Brix::Testing::CScratchDatabase database;
    otl_connect connection;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
