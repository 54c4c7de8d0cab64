#include <memory>
#include <stdexcept>

#include "database/datastorage/DGMemStorageMapper.h"
#include "database/engines/DBBuilders.h"
#include "database/etl/LogsETLMapper.h"
#include "database/etl/mappers/ETLClientTriggerManagerMapper.h"
#include "database/etl/mappers/ETLClientsMapper.h"
#include "database/etl/mappers/LogProcessingMapper.h"
#include "database/etl/mappers/MuteORVATH2BRIXMapper.h"
#include "database/etl/mappers/clienttasks/ClientTasksAggregateMapper.h"
#include "database/etl/mappers/clienttasks/ETLClientTasksPlanMapper.h"
#include "database/etl/plugins/ProcessDGTLogsToStorage.h"
#include "database/logmappers/DataSchemaGenerated.h"
#include "database/logmappers/UpgradeLogMapper.h"
#include "database/logqueue/LogMapper.h"
#include "database/mappers/ActionsMapperServerTaskPermanentDecorator.h"
#include "database/mappers/ConfigMapper.h"
#include "database/mappers/KeyValueAccessMapper.h"
#include "database/mappers/ReplicationIdMapper.h"
#include "database/mappers/ReplicationVersionManagerMapper.h"
#include "database/mappers/TypeOnlyMapper.h"
#include "database/mappers/WakeUpMapper.h"
#include "database/mappers/authentication/AuthenticationCollisionHandlingMapper.h"
#include "database/mappers/authentication/CloningValidationMapper.h"
#include "database/mappers/authentication/CredentialMapper.h"
#include "database/mappers/authentication/CredentialStorage.h"
#include "database/mappers/authentication/DeviceFingerprintHashMapper.h"
#include "database/mappers/authentication/DeviceFingerprintSaltMapper.h"
#include "database/mappers/authentication/DeviceMapper.h"
#include "database/mappers/authentication/DeviceStorage.h"
#include "database/mappers/authentication/HardwareMapper.h"
#include "database/mappers/authentication/SessionTokenMapper.h"
#include "database/mappers/authentication/SessionTokenRegister.h"
#include "database/mappers/automation/AutomationManagementMapper.h"
#include "database/mappers/automation/AutomationMapperGeneric.h"
#include "database/mappers/automation/AutomationMapperServerTasks.h"
#include "database/mappers/automation/ClientTriggerTargetTrackerMapper.h"
#include "database/mappers/certificates/CertStoreReadMapper.h"
#include "database/mappers/encryption/EncryptionRecoveryDataManagementMapper.h"
#include "database/mappers/policies/ExclusionsManagementMapper.h"
#include "database/mappers/policies/PoliciesManagementMapper.h"
#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/mappers/staticgroups/GroupevalManagementMapper.h"
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "database/mappers/staticobjects/StaticObjectChangesTestMapper.h"
#include "database/mappers/staticobjects/StaticObjectMapper.h"
#include "database/mappers/usergroups/UserGroupsManagementMapper.h"
#include "database/replication/ReplicationStaticObjectsMapper.h"
#include "database/tags/blockstore/Mapper.h"
#include "database/tags/g2/TagsG2DataMapper.h"
#include "database/tags/management/TagsManagement.h"
#include "database/tags/management/TagsManagementMapper.h"
#include "database/transactions/TransactionManagerOtl.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/RandomGenerator.h"
#include "kernel/ResourceCollection.h"
#include "kernel/interfaces/ConfigEngineModuleResource.h"
#include "kernel/interfaces/InstallConfiguration.h"
#include "kernel/interfaces/PrometheusMetrics.h"
#include "security/common/BlacklistStorage.h"
#include "security/common/FingerprintComparer.h"

namespace Brix::Database::Engines
{

using Brix::Common::Database::MapperType;
using Brix::Database::Common::DAL::OdbcOtl::MapperBuildContext;
using Brix::Database::Common::DAL::OdbcOtl::MapperFactoryEntry;

namespace
{

// The kernel's metrics resource; empty when the kernel keeps none.
std::shared_ptr<Brix::Common::Kernel::IPrometheusMetricsResource> MetricsOf(const MapperBuildContext& c)
{
    if (c.resources && c.resources->HasResource(Brix::Common::Kernel::ResourceType::Metrics))
        return std::dynamic_pointer_cast<Brix::Common::Kernel::IPrometheusMetricsResource>(
            c.resources->GetResource(Brix::Common::Kernel::ResourceType::Metrics));
    return nullptr;
}

// The server's own uuid: the install configuration's product instance id.
std::string ProductInstanceIdOf(const MapperBuildContext& c)
{
    if (c.resources && c.resources->HasResource(Brix::Common::Kernel::ResourceType::InstallConfiguration))
        return c.resources
            ->GetResourceAs<Brix::Common::Kernel::IInstallConfigurationResource>(
                Brix::Common::Kernel::ResourceType::InstallConfiguration)
            ->GetProductInstanceID();
    return {};
}

}  // namespace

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
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::CLogMapper>(
                 c.pool, c.databaseType, MetricsOf(c));
         }},
        {"LogMappers::CUpgradeLogMapper",
         [](MapperBuildContext& c)
         {
             namespace LogMappers = Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers;
             auto readSchema = std::make_shared<LogMappers::CDataSchema>(c.databaseType);
             LogMappers::CDataSchemaGenerated::Load(*readSchema);
             return std::make_shared<LogMappers::CUpgradeLogMapper>(c.pool, c.databaseType, readSchema);
         }},
        // The side mappers of the log ETL, in their filing order. The
        // client-task aggregate run shares the imprints of the logs ETL.
        {"CClientTasksAggregateMapper",
         [](MapperBuildContext& c)
         {
             auto mapper =
                 std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CClientTasksAggregateMapper>(
                     c.databaseType, c.pool, c.featureToggling);
             mapper->SetDimensionImprints(c.imprintManager);
             return mapper;
         }},
        {"CETLClientTasksPlanMapper",
         [](MapperBuildContext& c)
         {
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CETLClientTasksPlanMapper>(
                 c.databaseType, c.pool, c.featureToggling);
         }},
        // The client-trigger mapper keeps the access hierarchy of the report
        // record (the second hierarchy map of the run).
        {"CETLClientTriggerManagerMapper",
         [](MapperBuildContext& c)
         {
             return std::make_shared<
                 Brix::Database::Common::DAL::OdbcOtl::Server::CETLClientTriggerManagerMapper>(
                 c.databaseType, c.pool, c.reportContext.staticGroupHierarchy);
         }},
        {"CMuteORVATH2BRIXMapper",
         [](MapperBuildContext& c)
         {
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CMuteORVATH2BRIXMapper>(
                 c.databaseType, c.pool);
         }},
        {"CLogProcessingMapper",
         [](MapperBuildContext& c)
         {
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CLogProcessingMapper>(
                 c.databaseType, c.pool);
         }},
        // The logs ETL shares the run's feature toggles, imprints and
        // table-change status.
        {"CLogsETLMapper",
         [](MapperBuildContext& c)
         {
             auto mapper = std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CLogsETLMapper>(
                 static_cast<std::int32_t>(c.databaseType), c.pool, c.featureToggling, ProductInstanceIdOf(c),
                 MetricsOf(c));
             mapper->SetImprintManager(c.imprintManager);
             mapper->SetTableChangesStatus(c.tableChangesStatus);
             // Keeps the dynamic-group storage in step with the content logs.
             if (c.reportContext.dgMemStorage)
                 mapper->AddPlugin(
                     std::make_shared<
                         Brix::Database::Common::DAL::OdbcOtl::Server::ETLUtils::CProcessDGTLogsToStorage>(
                         c.reportContext.dgMemStorage));
             return mapper;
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
        // The staff users and groups store works on the run's staff and
        // access hierarchies, drops the assignments of removed computers and
        // staff users, and reads staff objects for the replication cache
        // filed before it. A later run keeps the first one: a second would
        // take over the staff hierarchy's loader.
        {"CUserGroupsManagementMapper",
         [](MapperBuildContext& c) -> std::shared_ptr<Brix::Common::Database::IMapper>
         {
             using Brix::Database::Common::DAL::OdbcOtl::Server::CUserGroupsManagementMapper;
             if (c.builder.FindMapper(MapperType::UserGroupsManagementMapper))
                 return nullptr;
             auto mapper = std::make_shared<CUserGroupsManagementMapper>(
                 c.databaseType, c.pool, c.reportContext.staffUserHierarchy.get(),
                 c.builder.GetStaticObjectChangesMapper().get(), c.reportContext.staticGroupHierarchy.get());
             if (const auto replication = std::dynamic_pointer_cast<
                     Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationStaticObjectsMapper>(
                     c.builder.FindMapper(MapperType::ReplicationStaticObjectsMapper)))
                 replication->SetLoader(
                     std::static_pointer_cast<Brix::Database::Common::DAL::OdbcOtl::IUsersReplicationLoader>(
                         mapper));
             return mapper;
         },
         true},
        // The security store works on the run's access and staff hierarchies
        // and answers access questions through both; it places every new
        // object and checks the acting user's right as a change listener,
        // and reads security objects and certificates for the replication
        // cache filed before it. A later run keeps the first one: a second
        // would take over both hierarchies' users loader.
        {"CSecurityManagementMapper",
         [](MapperBuildContext& c) -> std::shared_ptr<Brix::Common::Database::IMapper>
         {
             using Brix::Database::Common::DAL::OdbcOtl::Server::CSecurityManagementMapper;
             if (c.builder.FindMapper(MapperType::SecurityManagementMapper))
                 return nullptr;
             auto mapper = std::make_shared<CSecurityManagementMapper>(
                 c.databaseType, c.pool, c.reportContext.userSecurity, nullptr,
                 c.reportContext.staticGroupHierarchy.get(), c.reportContext.staffUserHierarchy.get(),
                 c.builder.GetStaticObjectChangesMapper().get());
             if (const auto replication = std::dynamic_pointer_cast<
                     Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationStaticObjectsMapper>(
                     c.builder.FindMapper(MapperType::ReplicationStaticObjectsMapper)))
                 replication->SetLoader(
                     std::static_pointer_cast<
                         Brix::Database::Common::DAL::OdbcOtl::ISecurityReplicationLoader>(mapper));
             return mapper;
         },
         true},
        // The static groups store fills the run's access hierarchy through
        // its loaders and reads groups and computers for the replication
        // cache filed before it. A later run keeps the first one: a second
        // would take over the hierarchy's loaders.
        {"CStaticGroupsManagementMapper",
         [](MapperBuildContext& c) -> std::shared_ptr<Brix::Common::Database::IMapper>
         {
             using Brix::Database::Common::DAL::OdbcOtl::Server::CStaticGroupsManagementMapper;
             if (c.builder.FindMapper(MapperType::StaticGroupsManagementMapper))
                 return nullptr;
             auto mapper = std::make_shared<CStaticGroupsManagementMapper>(
                 c.databaseType, c.pool, c.reportContext.staticGroupHierarchy.get(),
                 c.builder.GetStaticObjectChangesMapper().get());
             if (const auto replication = std::dynamic_pointer_cast<
                     Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationStaticObjectsMapper>(
                     c.builder.FindMapper(MapperType::ReplicationStaticObjectsMapper)))
                 replication->SetLoader(
                     std::static_pointer_cast<Brix::Database::Common::DAL::OdbcOtl::IGroupsReplicationLoader>(
                         mapper));
             return mapper;
         }},
        // The dynamic groups and templates store works on the run's access
        // hierarchy, whose template table it keeps in step.
        {"CGroupevalManagementMapper",
         [](MapperBuildContext& c)
         {
             return std::make_shared<
                 Brix::Database::Common::DAL::OdbcOtl::Server::CGroupevalManagementMapper>(
                 c.databaseType, c.pool, c.reportContext.staticGroupHierarchy.get(),
                 c.builder.GetStaticObjectChangesMapper().get(), c.reportContext.staticGroupHierarchy);
         }},
        // The policies store works on the run's access hierarchy and user
        // security, takes removed targets out of every policy as a change
        // listener, and reads policies and their relations for the
        // replication cache filed before it. A later run keeps the first one:
        // a second would follow every change twice.
        {"CPoliciesManagementMapper",
         [](MapperBuildContext& c) -> std::shared_ptr<Brix::Common::Database::IMapper>
         {
             using Brix::Database::Common::DAL::OdbcOtl::Server::CPoliciesManagementMapper;
             if (c.builder.FindMapper(MapperType::PoliciesManagementMapper))
                 return nullptr;
             auto mapper = std::make_shared<CPoliciesManagementMapper>(
                 c.databaseType, c.pool, c.reportContext.userSecurity,
                 c.reportContext.staticGroupHierarchy.get(), c.builder.GetStaticObjectChangesMapper().get());
             if (const auto replication = std::dynamic_pointer_cast<
                     Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationStaticObjectsMapper>(
                     c.builder.FindMapper(MapperType::ReplicationStaticObjectsMapper)))
                 replication->SetLoader(
                     std::static_pointer_cast<
                         Brix::Database::Common::DAL::OdbcOtl::IPoliciesReplicationLoader>(mapper));
             return mapper;
         },
         true},
        // The exclusions store carries exclusions inside the transport
        // policies it keeps in the policies tables.
        {"ExclusionsManagementMapper",
         [](MapperBuildContext& c)
         {
             return std::make_shared<
                 Brix::Database::Common::DAL::OdbcOtl::Server::ExclusionsManagementMapper>(
                 c.databaseType, c.pool, c.reportContext.userSecurity,
                 c.reportContext.staticGroupHierarchy.get(), c.builder.GetStaticObjectChangesMapper().get());
         }},
        // The automation store's client tasks and triggers, checked against the
        // run's access hierarchy. As a change listener it drops the per-target
        // rows of removed computers and groups in the remover's work; it reads
        // client tasks and their assignments for the replication cache filed
        // before it.
        {"CAutomationManagementMapper",
         [](MapperBuildContext& c)
         {
             auto mapper =
                 std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CAutomationManagementMapper>(
                     c.databaseType, c.pool, c.reportContext.staticGroupHierarchy,
                     c.builder.GetStaticObjectChangesMapper().get(),
                     c.reportContext.staticGroupHierarchy.get());
             if (const auto replication = std::dynamic_pointer_cast<
                     Brix::Database::Common::DAL::OdbcOtl::Server::CReplicationStaticObjectsMapper>(
                     c.builder.FindMapper(MapperType::ReplicationStaticObjectsMapper)))
                 replication->SetLoader(
                     std::static_pointer_cast<
                         Brix::Database::Common::DAL::OdbcOtl::IAutomationReplicationLoader>(mapper));
             return mapper;
         },
         true},
        // The background side of client trigger targets, on the same hierarchy.
        {"CAutomationClientTriggerTargetTrackerMapper",
         [](MapperBuildContext& c)
         {
             return std::make_shared<
                 Brix::Database::Common::DAL::OdbcOtl::Server::CAutomationClientTriggerTargetTrackerMapper>(
                 c.databaseType, c.pool, c.builder.GetStaticObjectChangesMapper().get(),
                 c.reportContext.staticGroupHierarchy.get());
         }},
        // The automation engine's lookups, trigger-group plans, validity marks,
        // metadata and validator flags, on the same hierarchy.
        {"CAutomationMapperGeneric",
         [](MapperBuildContext& c)
         {
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CAutomationMapperGeneric>(
                 c.databaseType, c.pool, c.reportContext.staticGroupHierarchy,
                 c.builder.GetStaticObjectChangesMapper().get(), c.reportContext.staticGroupHierarchy.get());
         }},
        // The server's certificate store reads the stored authorities and
        // revocations through it, with the builder's changes mapper.
        {"CCertStoreReadMapper",
         [](MapperBuildContext& c)
         {
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CCertStoreReadMapper>(
                 c.databaseType, c.pool, c.builder.GetStaticObjectChangesMapper().get());
         }},
        // The store of recovery passwords and data blocks checks rights
        // through the run's user security and names computers and their
        // groups in its audit records from the access hierarchy.
        {"CEncryptionRecoveryDataManagementMapper",
         [](MapperBuildContext& c)
         {
             return std::make_shared<
                 Brix::Database::Common::DAL::OdbcOtl::Server::CEncryptionRecoveryDataManagementMapper>(
                 static_cast<std::int32_t>(c.databaseType), c.pool, c.reportContext.userSecurity,
                 c.reportContext.staticGroupHierarchy.get());
         }},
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
        // The credential storage works through the filed credential mapper,
        // which the device storage shares.
        {"Authentication::CCredentialMapper",
         [](MapperBuildContext& c)
         {
             return std::make_shared<
                 Brix::Database::Common::DAL::OdbcOtl::Server::Authentication::CCredentialMapper>(
                 c.databaseType, c.pool);
         }},
        {"Authentication::CCredentialStorage",
         [](MapperBuildContext& c)
         {
             namespace Authentication = Brix::Database::Common::DAL::OdbcOtl::Server::Authentication;
             return std::make_shared<Authentication::CCredentialStorage>(
                 c.databaseType, c.pool,
                 std::dynamic_pointer_cast<Authentication::ICredentialMapper>(
                     c.builder.FindMapper(MapperType::CredentialMapper)),
                 Brix::Common::Library::Random::MakeSharedRandomGenerator());
         }},
        // The device storage follows the removal of computers. It shares the
        // filed cloning validation and credential mappers; the hardware,
        // device, hash and salt mappers and the fingerprint comparer over the
        // built-in blacklist are its own.
        {"Authentication::CCloningValidationMapper",
         [](MapperBuildContext& c)
         {
             return std::make_shared<
                 Brix::Database::Common::DAL::OdbcOtl::Server::Authentication::CCloningValidationMapper>(
                 c.databaseType, c.pool, ProductInstanceIdOf(c));
         }},
        {"Authentication::CDeviceStorage",
         [](MapperBuildContext& c)
         {
             namespace Authentication = Brix::Database::Common::DAL::OdbcOtl::Server::Authentication;
             auto logger = Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
                 Brix::Common::TraceLog::LoggerScope::Authentication);
             auto blacklist = std::make_shared<Brix::Authentication::Common::CBlacklistStorage>();
             return std::make_shared<Authentication::CDeviceStorage>(
                 c.databaseType, c.pool, c.reportContext.staticGroupHierarchy,
                 std::make_shared<Authentication::CHardwareMapper>(c.databaseType, c.pool, logger),
                 std::make_shared<Authentication::CDeviceFingerprintHashMapper>(c.databaseType, c.pool),
                 std::make_shared<Authentication::CDeviceFingerprintSaltMapper>(c.databaseType, c.pool),
                 std::make_shared<Authentication::CDeviceMapper>(c.databaseType, c.pool, logger),
                 std::dynamic_pointer_cast<Authentication::ICloningValidationMapper>(
                     c.builder.FindMapper(MapperType::CloningValidationMapper)),
                 std::dynamic_pointer_cast<Authentication::ICredentialMapper>(
                     c.builder.FindMapper(MapperType::CredentialMapper)),
                 std::make_shared<Brix::Authentication::Common::CFingerprintComparer>(blacklist), blacklist,
                 logger);
         },
         true},
        {"CWakeUpMapper",
         [](MapperBuildContext& c) {
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::CWakeUpMapper>(c.pool,
                                                                                          c.databaseType);
         }},
        // The server-task mapper is the permanent decorator around the stored
        // server tasks: callers see the permanent triggers and tasks beside
        // the stored ones.
        {"CActionsMapperServerTaskPermanentDecorator",
         [](MapperBuildContext& c)
         {
             auto decorator = std::make_shared<
                 Brix::Database::Common::CActionsMapperServerTaskPermanentDecorator>(
                 std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CAutomationMapperServerTasks>(
                     c.databaseType, c.pool, c.reportContext.staticGroupHierarchy,
                     c.builder.GetStaticObjectChangesMapper().get(),
                     c.reportContext.staticGroupHierarchy.get()));
             decorator->AddServerPermanentSet();
             return decorator;
         }},
        // The accelerator access type is held by a mapper that offers no
        // interface; callers that convert it to its family's interface get
        // nothing and skip their step.
        {"Accelerator::CNullAcceleratorAccessMapper",
         [](MapperBuildContext&)
         {
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::CTypeOnlyMapper>(
                 MapperType::AcceleratorAccessMapper);
         }},
        // The dynamic-group storage's mapper over the run's one storage.
        {"DataStorage::CDGMemStorageMapper",
         [](MapperBuildContext& c)
         {
             return std::make_shared<
                 Brix::Database::Common::DAL::OdbcOtl::Server::DataStorage::CDGMemStorageMapper>(
                 c.reportContext.dgMemStorage);
         }},
        // The tables of the first-generation tag store.
        {"CMapper",
         [](MapperBuildContext& c) {
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CMapper>(c.databaseType,
                                                                                            c.pool);
         }},
        // The table of the second-generation tag store.
        {"TagsG2DataMapper",
         [](MapperBuildContext& c)
         {
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::TagsG2::TagsG2DataMapper>(
                 c.databaseType, c.pool);
         }},
        // The tags management over both tag store generations, filed before
        // it, and the run's hierarchies; its mapper checks rights through the
        // run's user security and drops the tags of removed objects. A later
        // run keeps the first one: a second would follow every change twice.
        {"CTagsManagementMapper",
         [](MapperBuildContext& c) -> std::shared_ptr<Brix::Common::Database::IMapper>
         {
             namespace Server = Brix::Database::Common::DAL::OdbcOtl::Server;
             if (c.builder.FindMapper(MapperType::TagsManagementMapper))
                 return nullptr;
             auto tagsManagement = std::make_shared<Server::CTagsManagement>(
                 nullptr,
                 std::dynamic_pointer_cast<Brix::Common::Database::IKeyValueAccessMapper>(
                     c.builder.FindMapper(MapperType::KeyValueAccessMapper)),
                 Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
                     Brix::Common::TraceLog::LoggerScope::Tags));
             tagsManagement->SetG1Mapper(std::dynamic_pointer_cast<Brix::Common::Database::ITagsMapper>(
                 c.builder.FindMapper(MapperType::TagsMapper)));
             tagsManagement->SetG2Mappers(
                 std::dynamic_pointer_cast<Brix::Common::Database::ITagsG2DataMapper>(
                     c.builder.FindMapper(MapperType::TagsOrlithDataMapper)),
                 c.reportContext.staticGroupHierarchy, c.reportContext.staffUserHierarchy);
             c.reportContext.tagsManagement = tagsManagement;
             return std::make_shared<Server::CTagsManagementMapper>(
                 c.databaseType, c.pool, c.reportContext.userSecurity,
                 c.reportContext.staticGroupHierarchy.get(), c.reportContext.staffUserHierarchy.get(),
                 tagsManagement);
         },
         true},
        // The clients aggregate table follows every change of computers and
        // client tasks; it is filed after the other log ETL mappers.
        {"CETLClientsMapper",
         [](MapperBuildContext& c)
         {
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CETLClientsMapper>(
                 c.databaseType, c.pool, c.builder.GetStaticObjectChangesMapper().get());
         },
         true},
        // The session token register works in the transactions of the run's
        // transaction manager, with a token mapper and a collision handling
        // mapper of its own; it follows the removal of computers.
        {"Authentication::CSessionTokenRegister",
         [](MapperBuildContext& c)
         {
             namespace Authentication = Brix::Database::Common::DAL::OdbcOtl::Server::Authentication;
             auto manager =
                 std::dynamic_pointer_cast<Brix::Database::Common::DAL::OdbcOtl::ITransactionManagerOtl>(
                     c.transactionManager);
             if (!manager)
                 throw std::runtime_error(
                     "CSessionTokenRegister: the transaction manager offers no connections");
             return std::make_shared<Authentication::CSessionTokenRegister>(
                 c.transactionManager, std::make_shared<Authentication::CSessionTokenMapper>(manager),
                 std::make_shared<Authentication::CAuthenticationCollisionHandlingMapper>(manager),
                 Brix::Common::Library::Random::MakeSharedRandomGenerator());
         },
         true},
        // The static object type lookup reads the shared change log; the
        // change-log test mapper keeps a change log of its own without
        // listeners, so that what tests and tools write is announced to no
        // store.
        {"CStaticObjectMapper",
         [](MapperBuildContext& c)
         {
             return std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CStaticObjectMapper>(
                 c.databaseType, c.pool, c.builder.GetStaticObjectChangesMapper().get());
         }},
        {"CStaticObjectChangesTestMapper",
         [](MapperBuildContext& c)
         {
             return std::make_shared<
                 Brix::Database::Common::DAL::OdbcOtl::Server::CStaticObjectChangesTestMapper>(c.databaseType,
                                                                                               c.pool);
         }},
    };
}

}  // namespace Brix::Database::Engines
