// The background application of pending client trigger targets.
#include "database/mappers/automation/ClientTriggerTargetTrackerMapper.h"

#include "database/mappers/automation/NotImplemented.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CAutomationClientTriggerTargetTrackerMapper::CAutomationClientTriggerTargetTrackerMapper(
    DatabaseType databaseType, std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
    CStaticObjectChangesMapper* changesMapper, CHierarchyMap* hierarchy)
    : m_connection{databaseType, std::move(pool), changesMapper}, m_hierarchy(hierarchy)
{
}

CAutomationClientTriggerTargetTrackerMapper::~CAutomationClientTriggerTargetTrackerMapper() = default;

void CAutomationClientTriggerTargetTrackerMapper::ModifyClientTriggerTargets(const Uuid&,
                                                                             StaticObjectIdentification&,
                                                                             UuidTexts&, bool&)
{
    ThrowNotImplemented("CAutomationClientTriggerTargetTrackerMapper::ModifyClientTriggerTargets");
}

std::vector<std::shared_ptr<CAutomationClientTriggerTargetTrackerMapper::ClientTriggerDTO>>
CAutomationClientTriggerTargetTrackerMapper::GetAllUnprocessedTriggerGroups()
{
    ThrowNotImplemented("CAutomationClientTriggerTargetTrackerMapper::GetAllUnprocessedTriggerGroups");
}

std::shared_ptr<CAutomationClientTriggerTargetTrackerMapper::ClientTriggerDTO>
CAutomationClientTriggerTargetTrackerMapper::GetClientTriggerGroup(const Uuid&)
{
    ThrowNotImplemented("CAutomationClientTriggerTargetTrackerMapper::GetClientTriggerGroup");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
