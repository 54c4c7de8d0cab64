#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/automation/AutomationClientTriggerTargetTrackerMapper.h"
#include "database/mappers/automation/MapperOperation.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CHierarchyMap;
class CStaticObjectChangesMapper;

/// Applies the pending target differences of client trigger groups (mapper
/// type 9): each call adds or removes at most one portion of per-target rows,
/// recounts the group's targets and stores the group under its guard, all in
/// one transaction, so a stop between portions loses no target and applies
/// none twice.
class CAutomationClientTriggerTargetTrackerMapper
    : public Brix::Common::Database::IAutomationClientTriggerTargetTrackerMapper
{
public:
    static constexpr std::int32_t kMapperType = 9;
    /// The most per-target rows one call adds or removes.
    static constexpr int kPortion = 100;

    CAutomationClientTriggerTargetTrackerMapper(DatabaseType databaseType,
                                                std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                                CStaticObjectChangesMapper* changesMapper,
                                                CHierarchyMap* hierarchy);
    ~CAutomationClientTriggerTargetTrackerMapper() override;

    std::int32_t GetMapperType() override { return kMapperType; }
    void ModifyClientTriggerTargets(const Uuid& triggerGroup, StaticObjectIdentification& result,
                                    UuidTexts& computers, bool& finished) override;
    std::vector<std::shared_ptr<ClientTriggerDTO>> GetAllUnprocessedTriggerGroups() override;
    std::shared_ptr<ClientTriggerDTO> GetClientTriggerGroup(const Uuid& triggerGroup) override;

private:
    MapperConnection m_connection;
    CHierarchyMap* m_hierarchy;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
