#pragma once

#include <memory>
#include <string>

#include "database/connection/ConnectionCreator.h"
#include "database/engines/DBBuilders.h"
#include "database/interfaces/Transaction.h"
#include "database/odbc/OtlConnect.h"
#include "database/pool/ConnectionPool.h"
#include "database/pool/ConnectionPoolMapper.h"
#include "database/pool/DatabaseModuleBridge.h"
#include "database/setup/upgrade/DBSetupper.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ScratchDatabase.h"

namespace Brix::Testing
{

class CSilentBridge : public Brix::Database::Database::IDatabaseModuleBridge
{
public:
    void ReportQos(Brix::Database::Common::QosStatistics) override {}
    void ReportDatabaseStatus(bool) override {}
    void InvalidateModule() override {}
};

/// A MySQL builder on an installed scratch database, assembled as the
/// database module assembles it: pool mapper, Initialize, pool, CreateMappers.
struct CBuiltDatabase
{
    explicit CBuiltDatabase(const std::string& prefix, bool install = true) : database(prefix)
    {
        if (install)
        {
            otl_connect db;
            db.rlogon(database.ConnectionString().c_str(), 0);
            Brix::Testing::InstallFromTemplate(db);
        }
        builder = std::make_shared<Brix::Database::DALOdbcOtlMySQL::Server::CDBBuilder>();
        auto poolMapper = std::dynamic_pointer_cast<Brix::Database::Common::IConnectionPoolMapper>(
            builder->GetMapper(Brix::Common::Database::MapperType::ConnectionPoolMapper));
        auto info = std::make_shared<Brix::Database::Common::BuildInfo>();
        info->connectionString = database.ConnectionString();
        info->maxConnectAttempts = poolMapper->GetMaxConnectAttempts();
        info->maxConnectSeconds = poolMapper->GetMaxConnectSeconds();
        builder->Initialize(info);
        auto configuration = std::make_shared<Brix::Database::Database::CConnectionPoolConfiguration>(
            poolMapper->CreateAcquisitionStrategy(), builder->GetConnectionCreator(),
            poolMapper->IsConnectionCheckEnabled(), poolMapper->GetConnectionCheckPeriod(),
            poolMapper->GetEvictionPeriod(), poolMapper->GetMaxIdleTime(), poolMapper);
        pool = std::make_shared<Brix::Database::Database::CConnectionPool>(configuration,
                                                                           std::make_shared<CSilentBridge>());
        transactionManager = builder->CreateMappers(pool, nullptr);
        setupper = builder->GetDBSetupper();
    }
    ~CBuiltDatabase()
    {
        setupper.reset();
        transactionManager.reset();
        builder.reset();
        if (pool)
            pool->Shutdown();
    }

    const std::string& Cs() const { return database.ConnectionString(); }

    Brix::Testing::CScratchDatabase database;
    std::shared_ptr<Brix::Database::DALOdbcOtlMySQL::Server::CDBBuilder> builder;
    std::shared_ptr<Brix::Database::Database::CConnectionPool> pool;
    std::shared_ptr<Brix::Common::Database::ITransactionManager> transactionManager;
    std::shared_ptr<Brix::Common::Database::IDBSetupper> setupper;
};

}  // namespace Brix::Testing
