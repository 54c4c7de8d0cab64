/*
 * Gives engine tests a working MySQL builder on a scratch database of their own. The constructor
 * installs the schema if asked, then takes the builder, pool and transaction manager from
 * BuildMysqlMappers and the setupper from the builder. The destructor releases them in reverse
 * dependency order before shutting the pool down.
 */
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "database/engines/DBBuilders.h"
#include "database/engines/testing/BuiltMappers.h"
#include "database/interfaces/Transaction.h"
#include "database/odbc/OtlConnect.h"
#include "database/pool/ConnectionPool.h"
#include "database/setup/upgrade/DBSetupper.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ScratchDatabase.h"

namespace Brix::Testing
{

/// A MySQL builder on an installed scratch database, assembled as the
/// database module assembles it: pool mapper, Initialize, pool, CreateMappers.
struct CBuiltDatabase
{
    explicit CBuiltDatabase(const std::string& prefix, bool install = true) : database(prefix)
    {
        // Passing false leaves the scratch database without the template. The connection in this
        // block closes at its end, before the mappers are built.
        if (install)
        {
            otl_connect db;
            db.rlogon(database.ConnectionString().c_str(), 0);
            Brix::Testing::InstallFromTemplate(db);
        }
        BuiltMappers built = BuildMysqlMappers(database.ConnectionString());
        builder = std::move(built.builder);
        pool = std::move(built.pool);
        transactionManager = std::move(built.transactionManager);
        setupper = builder->GetDBSetupper();
    }
    ~CBuiltDatabase()
    {
        // Everything obtained from or beside the builder is released before the pool stops.
        setupper.reset();
        transactionManager.reset();
        builder.reset();
        if (pool)
            pool->Shutdown();
    }

    const std::string& Cs() const { return database.ConnectionString(); }

    // Declared first, so it is constructed before the other members and destroyed after them.
    Brix::Testing::CScratchDatabase database;
    std::shared_ptr<Brix::Database::DALOdbcOtlMySQL::Server::CDBBuilder> builder;
    std::shared_ptr<Brix::Database::Database::CConnectionPool> pool;
    std::shared_ptr<Brix::Common::Database::ITransactionManager> transactionManager;
    std::shared_ptr<Brix::Common::Database::IDBSetupper> setupper;
};

}  // namespace Brix::Testing
