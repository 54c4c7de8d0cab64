#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/automation/ActionsManagementMapper.h"

namespace Brix::Common::Database
{

/// The background side of client trigger targets
/// (MapperType::AutomationClientTriggerTargetTrackerMapper): applies the
/// target changes that the management mapper left pending, in portions, and
/// lists the trigger groups that still have some.
class IAutomationClientTriggerTargetTrackerMapper : public IMapper, public AutomationTypes
{
public:
    /// At most one portion of the group's pending changes. `computers` gets
    /// the newly targeted computers appended; `finished` tells whether
    /// anything is still pending.
    virtual void ModifyClientTriggerTargets(const Uuid& triggerGroup, StaticObjectIdentification& result,
                                            UuidTexts& computers, bool& finished) = 0;
    virtual std::vector<std::shared_ptr<ClientTriggerDTO>> GetAllUnprocessedTriggerGroups() = 0;
    /// Empty when there is no such trigger group.
    virtual std::shared_ptr<ClientTriggerDTO> GetClientTriggerGroup(const Uuid& triggerGroup) = 0;
};

}  // namespace Brix::Common::Database
