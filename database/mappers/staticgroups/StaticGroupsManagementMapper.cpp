/*
 * Connects the mapper to the access hierarchy: the constructor keeps its collaborators and
 * installs two callbacks, through which the hierarchy later has this object fill it with groups,
 * computers and templates.
 */
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"

#include <utility>

#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CStaticGroupsManagementMapper::CStaticGroupsManagementMapper(
    DatabaseType databaseType, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
    CHierarchyMap* hierarchy, CStaticObjectChangesMapper* changesMapper)
    : m_databaseType(databaseType),
      m_pool(std::move(pool)),
      m_hierarchy(hierarchy),
      m_changesMapper(changesMapper),
      m_logger(Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
          Brix::Common::TraceLog::LoggerScope::Database))
{
    // `hierarchy` must not be null, since it is dereferenced here. The lambdas only store the way
    // back to this object; no rows are read during construction.
    m_hierarchy->hierarchyLoader = [this](Groups& groups, Computers& computers)
    { HierarchyLoader(groups, computers); };
    m_hierarchy->dynamicGroupTemplatesLoader = [this](Templates& templates)
    { DynamicGroupTemplatesLoader(templates); };
}

CStaticGroupsManagementMapper::~CStaticGroupsManagementMapper() = default;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
