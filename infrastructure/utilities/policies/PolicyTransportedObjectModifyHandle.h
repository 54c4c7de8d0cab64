#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include <boost/container_hash/hash.hpp>
#include <boost/uuid/uuid.hpp>

#include "DataDefinition/StaticObject/staticobjectidentification_proto.pb.h"
#include "infrastructure/utilities/policies/TargetsInfo.h"

namespace Brix::Common::Policies
{

/// One transported object to move or delete: the store fills the transport
/// policy that holds it and the targets it has now.
class PolicyTransportedObjectModifyHandle
{
public:
    using Groups = std::unordered_map<boost::uuids::uuid, std::vector<PolicyTransportedObjectModifyHandle>,
                                      boost::hash<boost::uuids::uuid>>;

    /// The targets of the transport policy that carries the object, split by
    /// whether the reading user holds the use right on them; both lists in
    /// the order of the policy's assignments. One is shared by every handle
    /// of the same transport policy.
    struct TargetsInfo
    {
        UuidList UnusableTargets;
        UuidList UsableTargets;
    };

    explicit PolicyTransportedObjectModifyHandle(
        DataDefinition::StaticObject::StaticObjectIdentification object);

    void SetTargetsInfo(std::shared_ptr<const TargetsInfo> targets) { m_targets = std::move(targets); }
    /// Throws "PolyciTransportedObjectModifyHandle::GetTargetsInfo: Targets
    /// info not set." when the store has not set it.
    const TargetsInfo& GetTargetsInfo() const;

    /// The handles by transport policy UUID, each list in input order; throws
    /// at the first handle whose UUID is nil.
    static Groups GroupByTransportPolicyUuid(const std::vector<PolicyTransportedObjectModifyHandle>& handles);

    DataDefinition::StaticObject::StaticObjectIdentification objectIdentification;
    boost::uuids::uuid transportPolicyUuid{};

private:
    std::shared_ptr<const TargetsInfo> m_targets;
};

}  // namespace Brix::Common::Policies
