#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/automation/AutomationClientTriggerTargetTrackerMapper.h"
#include "database/mappers/automation/MapperOperation.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CHierarchyMap;
class CStaticObjectChangesMapper;
class CClientTriggerGroupRecord;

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
    /// Target uuid text and kind of each per-target trigger one call made.
    using CreatedTargets = std::vector<std::pair<std::string, std::int32_t>>;

    /// For a computer, whether the hierarchy holds it; for a group kind,
    /// whether it knows a group of the uuid.
    bool IsTargetInHierarchy(const std::string& target, std::int32_t kind) const;
    /// A new per-target trigger of the group on a target the hierarchy
    /// knows; false, nothing written, for any other target.
    bool AddClientTrigger(CTransactionWork& work, const CClientTriggerGroupRecord& group, std::int32_t kind,
                          const std::string& target, std::int32_t targetId);
    /// Deletes one per-target trigger of the kind; one already gone is
    /// logged and passed over.
    void RemoveClientTrigger(CTransactionWork& work, const std::string& trigger, std::int32_t objectType);
    void RecountTriggerGroupTargets(CTransactionWork& work, std::int32_t triggerGroupId,
                                    const std::string& triggerGroup);
    /// In a transaction of its own: removes again the triggers just made
    /// whose target left the hierarchy meanwhile; the computers among them.
    UuidTexts RemoveOrphanedTriggers(const Uuid& triggerGroup, const CreatedTargets& created);

    MapperConnection m_connection;
    CHierarchyMap* m_hierarchy;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
