/*
 * Wires a MySQL builder to a connection pool and hands both back with the transaction manager, in
 * an order where later steps use what earlier ones left in the builder.
 */
#include "database/engines/testing/BuiltMappers.h"

#include "database/connection/ConnectionCreator.h"
#include "database/pool/ConnectionPoolMapper.h"

namespace Brix::Testing
{

BuiltMappers BuildMysqlMappers(const std::string& connectionString)
{
    BuiltMappers built;
    built.builder = std::make_shared<Brix::Database::DALOdbcOtlMySQL::Server::CDBBuilder>();
    // Looked up before Initialize, because the connect limits it supplies go into the BuildInfo
    // that Initialize takes.
    auto poolMapper = std::dynamic_pointer_cast<Brix::Database::Common::IConnectionPoolMapper>(
        built.builder->GetMapper(Brix::Common::Database::MapperType::ConnectionPoolMapper));
    auto info = std::make_shared<Brix::Database::Common::BuildInfo>();
    info->connectionString = connectionString;
    info->maxConnectAttempts = poolMapper->GetMaxConnectAttempts();
    info->maxConnectSeconds = poolMapper->GetMaxConnectSeconds();
    built.builder->Initialize(info);
    // Has to follow Initialize: on a builder that has not been initialized, GetConnectionCreator
    // gives null, and the pool would be configured without a creator.
    auto configuration = std::make_shared<Brix::Database::Database::CConnectionPoolConfiguration>(
        poolMapper->CreateAcquisitionStrategy(), built.builder->GetConnectionCreator(),
        poolMapper->IsConnectionCheckEnabled(), poolMapper->GetConnectionCheckPeriod(),
        poolMapper->GetEvictionPeriod(), poolMapper->GetMaxIdleTime(), poolMapper);
    built.pool = std::make_shared<Brix::Database::Database::CConnectionPool>(
        configuration, std::make_shared<CSilentBridge>());
    built.transactionManager = built.builder->CreateMappers(built.pool, nullptr);
    return built;
}

}  // namespace Brix::Testing
