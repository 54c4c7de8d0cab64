/*
 * Assembles a ready connection pool from a connection string, so that benchmarks share one
 * configuration. A creator and a dialect mapper go into the configuration, and the pool is built
 * from that.
 */
#pragma once

// The connection pool the database benchmarks run on: MySQL dialect, three
// connections to start with, the pool's usual time limits.

#include <memory>
#include <string>

#include "database/connection/OtlConnectionCreator.h"
#include "database/connection/OtlConnectionResource.h"
#include "database/pool/AcquisitionStrategy.h"
#include "database/pool/ConnectionPool.h"
#include "database/pool/ConnectionPoolMapper.h"

namespace Brix::Bench
{

inline std::shared_ptr<Brix::Database::Database::CConnectionPool> MakeBenchPool(
    const std::string& connectionString)
{
    namespace Common = Brix::Database::Common;
    auto creator = std::make_shared<Common::DAL::OdbcOtl::COtlConnectionCreator>(connectionString, 3, 120);
    // The creator gets its prototype before it is handed to the configuration.
    creator->SetConnectionPrototype(std::make_shared<Common::DAL::OdbcOtl::COtlConnectionResource>());
    auto mapper = std::make_shared<Brix::Database::DALOdbcOtlMySQL::Common::COtlMySQLConnectionPoolMapper>();
    // The same mapper supplies the acquisition strategy and goes into the configuration itself,
    // which keeps both on one SQL dialect.
    auto configuration = std::make_shared<Brix::Database::Database::CConnectionPoolConfiguration>(
        mapper->CreateAcquisitionStrategy(), creator, true, 300, 120, 600, mapper);
    return std::make_shared<Brix::Database::Database::CConnectionPool>(configuration, nullptr);
}

}  // namespace Brix::Bench
