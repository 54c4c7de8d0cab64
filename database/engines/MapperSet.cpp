#include <memory>

#include "database/engines/DBBuilders.h"
#include "database/logmappers/DataSchemaGenerated.h"
#include "database/logmappers/UpgradeLogMapper.h"
#include "database/logqueue/LogMapper.h"
#include "database/mappers/ActionsMapperServerTaskPermanentDecorator.h"
#include "database/mappers/ConfigMapper.h"
#include "database/mappers/EmptyServerTasksMapper.h"
#include "database/mappers/KeyValueAccessMapper.h"
#include "database/mappers/ReplicationIdMapper.h"
#include "database/mappers/ReplicationVersionManagerMapper.h"
#include "database/mappers/TypeOnlyMapper.h"
#include "database/mappers/WakeUpMapper.h"
#include "database/replication/ReplicationStaticObjectsMapper.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/ResourceCollection.h"
#include "kernel/interfaces/ConfigEngineModuleResource.h"
#include "kernel/interfaces/PrometheusMetrics.h"

namespace Brix::Database::Engines
{

using Brix::Common::Database::MapperType;
using Brix::Database::Common::DAL::OdbcOtl::MapperBuildContext;
using Brix::Database::Common::DAL::OdbcOtl::MapperFactoryEntry;

std::vector<MapperFactoryEntry> CreateServerMapperSet()
{
    return {
        {"CConfigMapper",
         [](MapperBuildContext& c)
         {
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CConfigMapper>(
                 c.databaseType, c.pool);
         }},
        {"CKeyValueAccessMapper",
         [](MapperBuildContext& c)
         {
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CKeyValueAccessMapper>(
                 c.databaseType, c.pool);
         }},
        // The log intake queue reports its metrics only when the kernel keeps
        // a metrics resource.
        {"LogMappers::CLogMapper",
         [](MapperBuildContext& c)
         {
             std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource> metrics;
             if (c.resources && c.resources->HasResource(Brix::Common::Kernel::ResourceType::Metrics))
                 metrics = std::dynamic_pointer_cast<Brix::Common::Kernel::IPrometheusMetricsResource>(
                     c.resources->GetResource(Brix::Common::Kernel::ResourceType::Metrics));
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::CLogMapper>(
                 c.pool, c.databaseType, metrics);
         }},
        {"LogMappers::CUpgradeLogMapper",
         [](MapperBuildContext& c)
         {
             namespace LogMappers = Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
             auto readSchema = std::make_shared<LogMappers::CDataSchema>(c.databaseType);
             LogMappers::CDataSchemaGenerated::Load(*readSchema);
             return std::make_shared<LogMappers::CUpgradeLogMapper>(c.pool, c.databaseType, readSchema);
         }},
        // The replication cache follows every static-object change; it
        // prepares policies with the configuration engine when the kernel
        // keeps one. Its rebuild work carries the builder's changes mapper,
        // as every other work does.
        {"CReplicationStaticObjectsMapper",
         [](MapperBuildContext& c)
         {
             std::shared_ptr<Brix::Common::Kernel::IConfigEngineModuleResource> configEngine;
             if (c.resources && c.resources->HasResource(Brix::Common::Kernel::ResourceType::ConfigEngine))
                 configEngine = std::dynamic_pointer_cast<Brix::Common::Kernel::IConfigEngineModuleResource>(
                     c.resources->GetResource(Brix::Common::Kernel::ResourceType::ConfigEngine));
             return std::make_shared<
                 Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationStaticObjectsMapper>(
                 c.databaseType, c.pool, c.builder.GetStaticObjectChangesMapper().get(),
                 Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
                     Brix::Common::TraceLog::LoggerScope::Replication),
                 configEngine);
         },
         true},
        {"CReplicationVersionManagerMapper",
         [](MapperBuildContext& c)
         {
             return std::make_shared<
                 Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationVersionManagerMapper>(
                 c.databaseType, c.pool);
         }},
        // The replication ids follow the removal of computers.
        {"CReplicationIdMapper",
         [](MapperBuildContext& c)
         {
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationIdMapper>(
                 c.pool, static_cast<std::int32_t>(c.databaseType));
         },
         true},
        {"CWakeUpMapper",
         [](MapperBuildContext& c) {
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::CWakeUpMapper>(c.pool,
                                                                                          c.databaseType);
         }},
        // The server-task mapper is the permanent decorator around the stored
        // server tasks: callers see the permanent triggers and tasks beside
        // the stored ones. The database holds no automation store, so the
        // decorator wraps the empty server-task mapper.
        {"CActionsMapperServerTaskPermanentDecorator",
         [](MapperBuildContext&)
         {
             auto decorator =
                 std::make_shared<Brix::Database::Common::CActionsMapperServerTaskPermanentDecorator>(
                     std::make_shared<Brix::Database::Common::CEmptyServerTasksMapper>());
             decorator->AddServerPermanentSet();
             return decorator;
         }},
        // The accelerator access and dynamic-group storage types are held by
        // mappers that offer no interface; callers that convert them to their
        // family's interface get nothing and skip their step.
        {"Accelerator::CNullAcceleratorAccessMapper",
         [](MapperBuildContext&)
         {
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::CTypeOnlyMapper>(
                 MapperType::AcceleratorAccessMapper);
         }},
        {"DataStorage::CDGMemStorageMapper",
         [](MapperBuildContext&)
         {
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::CTypeOnlyMapper>(
                 MapperType::DGMemStorageMapper);
         }},
    };
}

}  // namespace Brix::Database::Engines
