/*
 * Gives access to a handle's targets and groups handles by transport policy, refusing handles
 * whose needed field was not filled after construction.
 */
#include "infrastructure/utilities/policies/PolicyTransportedObjectModifyHandle.h"

#include <stdexcept>

namespace Brix::Common::Policies
{

PolicyTransportedObjectModifyHandle::PolicyTransportedObjectModifyHandle(
    DataDefinition::StaticObject::StaticObjectIdentification object)
    : objectIdentification(std::move(object))
{
}

const PolicyTransportedObjectModifyHandle::TargetsInfo& PolicyTransportedObjectModifyHandle::GetTargetsInfo()
    const
{
    // Null means never set; an info whose two lists are empty counts as set and is returned.
    if (!m_targets)
        throw std::runtime_error(
            "PolyciTransportedObjectModifyHandle::GetTargetsInfo: Targets info not set.");
    return *m_targets;
}

PolicyTransportedObjectModifyHandle::Groups PolicyTransportedObjectModifyHandle::GroupByTransportPolicyUuid(
    const std::vector<PolicyTransportedObjectModifyHandle>& handles)
{
    Groups groups;
    for (const auto& handle : handles)
    {
        // Nil is the initial value, so it marks a handle without a known policy. Throwing discards
        // the groups built so far.
        if (handle.transportPolicyUuid.is_nil())
            throw std::runtime_error(
                "PolyciTransportedObjectModifyHandle::GroupByTransportPolicyUuid: Handle has "
                "nil transport policy UUID.");
        // Stores a copy of the handle, which shares its targets info with the original.
        groups[handle.transportPolicyUuid].push_back(handle);
    }
    return groups;
}

}  // namespace Brix::Common::Policies
