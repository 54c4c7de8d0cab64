#pragma once

#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <vector>

#include "database/mappers/types/Mapper.h"
#include "infrastructure/utilities/policies/PolicyTransportedObjectInOutParameters.h"
#include "infrastructure/utilities/policies/PolicyTransportedObjectModifyHandle.h"
#include "infrastructure/utilities/policies/TransportPolicyInOut.h"

namespace Brix::Common::Module
{
class IAuditLog;
}

namespace Brix::Common::Database
{

/// A stored transport policy as the readings answer it.
using TransportPolicyEntry = Brix::Common::Policies::TransportPolicyRecord;

/// How the transport policies of transported objects are read: for whom the
/// targets are split into all and usable ones, and whether they are read.
struct TransportPoliciesReadOptions
{
    boost::uuids::uuid user{};
    bool readTargetsInfo = false;
};

/// The store of exclusions (mapper type 337). Exclusions reach computers
/// inside hidden transport policies, one per target set, which the store
/// creates, re-uses and removes with the exclusions they carry.
class IExclusionsManagementMapper : public IMapper
{
public:
    using IAuditLog = Brix::Common::Module::IAuditLog;
    using TargetsHash = Brix::Common::Policies::TargetsHash;
    using UuidList = Brix::Common::Policies::UuidList;
    using ModifyHandle = Brix::Common::Policies::PolicyTransportedObjectModifyHandle;
    using PlannedChanges = Brix::Common::Policies::PolicyTransportedObjectInOutParameters<
        Brix::Common::Policies::PolicyTransportedExclusionData>;

    static constexpr std::int32_t kMapperType = 337;

    /// The transport policies whose target set has this hash.
    virtual std::vector<TransportPolicyEntry> GetTransportPolicyForTargets(const TargetsHash& hash) = 0;
    /// Fills each handle's transport policy (and, when asked, its targets)
    /// and appends the transport policies that carry them.
    virtual void ReadTransportedObjectsTransportPolicies(std::vector<ModifyHandle>& handles,
                                                         const TransportPoliciesReadOptions& options,
                                                         std::vector<TransportPolicyEntry>& policies) = 0;
    /// Writes the planned exclusions and transport policies in one
    /// transaction; the results go into `changes`.
    virtual void WriteExclusionsAndTransportPolicies(const boost::uuids::uuid& user,
                                                     PlannedChanges& changes) = 0;
    /// One audit entry per target the exclusion leaves and per target it
    /// newly reaches.
    virtual void WriteExclusionTargetsAudit(IAuditLog& audit, const boost::uuids::uuid& exclusion,
                                            const UuidList& targetsBefore, const UuidList& targetsAfter) = 0;
};

}  // namespace Brix::Common::Database
