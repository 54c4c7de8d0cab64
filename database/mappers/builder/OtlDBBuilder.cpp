/*
 * Sets up the ODBC side of the database module: a connection creator first, then one map of data
 * mappers keyed by numeric type. CreateMappers makes a transaction manager, packs it with shared
 * objects into a context, runs the factories of the mapper set in list order, files their results,
 * and then makes the database setupper from mappers already filed. Engine-specific pieces come
 * from virtual calls that a derived builder answers. Lookups read the map without a lock, so
 * filing has to be over before other threads ask for mappers.
 */
#include "database/mappers/builder/OtlDBBuilder.h"

#include <spdlog/spdlog.h>
#include <stdexcept>

#include "database/connection/ConnectionCreator.h"
#include "database/connection/ConnectionResource.h"
#include "database/connection/OtlConnectionCreator.h"
#include "database/etl/imprint/MemoryTableImprintManager.h"
#include "database/etl/interfaces/ETLMappers.h"
#include "database/groups/DGMemStorage.h"
#include "database/hierarchy/HierarchyMap.h"
#include "database/interfaces/Transaction.h"
#include "database/logmappers/interfaces/UpgradeLogMapper.h"
#include "database/setup/upgrade/DBSetupper.h"
#include "database/staff/StaffUserGroupHierarchy.h"
#include "database/tags/TableChangesStatus.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{

using Brix::Common::Database::IMapper;
using Brix::Common::Database::MapperType;

namespace
{

// The access hierarchies log on the database's trace scope; where no trace
// log is set up (tools, tests without one) on spdlog's default logger.
std::shared_ptr<spdlog::logger> HierarchyLogger()
{
    // Only std::runtime_error leads to the default logger; any other exception from the lookup
    // passes on to CreateMappers.
    try
    {
        return Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
            Brix::Common::TraceLog::LoggerScope::Database);
    }
    catch (const std::runtime_error&)
    {
        return spdlog::default_logger();
    }
}

}  // namespace

COtlDBBuilder::COtlDBBuilder(std::vector<MapperFactoryEntry> mapperSet)
    : m_mapperSet(std::move(mapperSet)),
      m_staticObjectChangesMapper(std::make_shared<Server::CStaticObjectChangesMapper>())
{
}

COtlDBBuilder::~COtlDBBuilder() = default;

void COtlDBBuilder::Initialize(const std::shared_ptr<Brix::Database::Common::BuildInfo>& buildInfo)
{
    if (!buildInfo)
        throw std::runtime_error("COtlDBBuilder::Initialize: no connection parameters");
    m_connectionCreator = std::make_shared<COtlConnectionCreator>(
        buildInfo->connectionString, buildInfo->maxConnectAttempts, buildInfo->maxConnectSeconds);
    // CreateConnectionResource is left to the derived engine builder, so Initialize must not be
    // called from this class's constructor, where that override is not yet in place.
    auto prototype = CreateConnectionResource();
    m_connectionCreator->SetConnectionPrototype(prototype);
}

std::shared_ptr<Brix::Database::Common::IConnectionCreator> COtlDBBuilder::GetConnectionCreator()
{
    return m_connectionCreator;
}

// Keys are the numeric enum values because a mapper reports its own type as a plain number; the
// error text shows the same number.
std::shared_ptr<IMapper> COtlDBBuilder::GetMapper(MapperType type)
{
    const auto found = m_mappers.find(static_cast<std::int32_t>(type));
    if (found == m_mappers.end())
        throw std::runtime_error("Unable to find mapper. Mapper Type: " +
                                 std::to_string(static_cast<std::int32_t>(type)));
    return found->second;
}

std::shared_ptr<IMapper> COtlDBBuilder::CloneMapper(MapperType type)
{
    const auto mapper = GetMapper(type);
    const auto clonable = std::dynamic_pointer_cast<Brix::Common::Database::IClonableMapper>(mapper);
    if (!clonable)
        throw std::runtime_error("The mapper is not clonable!");
    return clonable->Clone();
}

bool COtlDBBuilder::FileMapper(const std::shared_ptr<IMapper>& mapper, bool listener)
{
    // A factory may answer nothing; its entry is then skipped, listener flag included, without an
    // error.
    if (!mapper)
        return false;
    const std::int32_t type = mapper->GetMapperType();
    // emplace keeps an existing entry: of two mappers of type 7 the first stays, the second yields
    // false, and lookups go on answering the first.
    const bool filed = m_mappers.emplace(type, mapper).second;
    if (listener)
    {
        // A wrong listener flag in the mapper set thus stops CreateMappers instead of leaving a
        // mapper without its change notices.
        const auto asListener = std::dynamic_pointer_cast<IStaticObjectChangeListener>(mapper);
        if (!asListener)
            throw std::runtime_error("The mapper of type " + std::to_string(type) +
                                     " does not follow static-object changes");
        m_staticObjectChangesMapper->AddListener(asListener);
    }
    return filed;
}

std::shared_ptr<IMapper> COtlDBBuilder::FindMapper(MapperType type) const
{
    const auto found = m_mappers.find(static_cast<std::int32_t>(type));
    return found == m_mappers.end() ? nullptr : found->second;
}

std::vector<std::int32_t> COtlDBBuilder::GetFiledTypes() const
{
    std::vector<std::int32_t> types;
    for (const auto& entry : m_mappers)
        types.push_back(entry.first);
    return types;
}

std::shared_ptr<Brix::Common::Database::ITransactionManager> COtlDBBuilder::CreateMappers(
    const std::shared_ptr<Brix::Database::Common::IConnectionPool>& pool,
    const std::shared_ptr<Brix::Common::Library::Service::CResourceCollection>& resources)
{
    auto transactionManager = CreateTransactionManager(pool);
    // The braces fill the context in the declaration order of MapperBuildContext, so a new field
    // must take the same place in both. The report record starts empty and is filled below.
    MapperBuildContext context{*this,
                               GetDatabaseType(),
                               pool,
                               transactionManager,
                               resources,
                               {},
                               std::make_shared<Server::CModuleFeatureToggling>(),
                               std::make_shared<Server::ETL::CMemoryTableImprintManager>(),
                               std::make_shared<Server::TableChanges::TableChangesStatus>()};
    context.reportContext.databaseType = static_cast<std::int32_t>(context.databaseType);
    context.reportContext.pool = pool;
    // Made once: mappers of an earlier run keep the second map.
    if (!m_hierarchy)
    {
        // m_hierarchy stands for the whole group: hierarchies, user security and group storage are
        // made together on the first run and reused later, while the context with its toggles,
        // imprints and change status is new in each run.
        const auto logger = HierarchyLogger();
        m_hierarchy = std::make_shared<Server::CHierarchyMap>(nullptr, logger);
        m_accessHierarchy = std::make_shared<Server::CHierarchyMap>(m_hierarchy, logger);
        m_staffHierarchy = std::make_shared<Server::CStaffUserGroupHierarchy>(
            Server::CStaffUserGroupHierarchy::kRootStaffGroup, logger);
        m_userSecurity = std::make_shared<Server::CUserSecurityComposite>();
        // The access hierarchy is added before the staff hierarchy, matching the order of asking
        // that ReportMapperContext gives for userSecurity.
        m_userSecurity->AddMember(m_accessHierarchy);
        m_userSecurity->AddMember(m_staffHierarchy);
        // One dynamic-group storage per process: the storage mapper, the log
        // plug-in that keeps it current and the report contexts share it.
        m_dgMemStorage = std::make_shared<Server::DataStorage::DGMemStorage>();
        m_dgMemStorage->GetLogger()->info("DGMemStorage was turned on.");
    }
    context.reportContext.staticGroupHierarchy = m_accessHierarchy;
    context.reportContext.staffUserHierarchy = m_staffHierarchy;
    context.reportContext.userSecurity = m_userSecurity;
    context.reportContext.dgMemStorage = m_dgMemStorage;
    // The factories receive the same context by reference, so what one entry changes in it or
    // files in the builder is visible to later entries, and the order of the set matters. An entry
    // whose type is already filed stays out of the map without an error.
    for (const auto& entry : m_mapperSet)
        FileMapper(entry.factory(context), entry.listener);

    // The setupper holds the mappers of the log schema upgrade and of the log
    // processing weakly: they live in this map.
    std::weak_ptr<Server::LogMappers::IUpgradeLogMapper> upgrade =
        std::dynamic_pointer_cast<Server::LogMappers::IUpgradeLogMapper>(
            FindMapper(MapperType::UpgradeLogMapper));
    // FindMapper is used here rather than GetMapper: when the mapper is not filed or lacks the
    // interface, the setupper receives an empty weak pointer and the run goes on. These lookups
    // must follow the loop that files the mappers.
    std::weak_ptr<Brix::Common::Database::IETLClientsMapper> etlClients =
        std::dynamic_pointer_cast<Brix::Common::Database::IETLClientsMapper>(
            FindMapper(MapperType::ETLClientsMapper));
    std::weak_ptr<Brix::Common::Database::IETLLogMapper> etlLog =
        std::dynamic_pointer_cast<Brix::Common::Database::IETLLogMapper>(
            FindMapper(MapperType::LogsETLMapper));
    m_dbSetupper = CreateDBSetupper(pool, upgrade, etlClients, etlLog);
    // When the engine makes no setupper the pointer is empty, and FileMapper then does nothing.
    FileMapper(m_dbSetupper);
    return transactionManager;
}

std::shared_ptr<Brix::Common::Database::IDBSetupper> COtlDBBuilder::GetDBSetupper()
{
    return m_dbSetupper;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl
