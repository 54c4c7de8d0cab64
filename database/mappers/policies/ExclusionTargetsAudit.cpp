/*
 * Compares the targets of an exclusion before and after a change and logs the difference. Both
 * uuid lists are first resolved into maps keyed by target, so order and repetition in the lists do
 * not matter. Each target found in only one map becomes an entry, whose domain and message ids
 * depend on the kind of target.
 */
#include <boost/uuid/uuid_io.hpp>
#include <sstream>
#include <stdexcept>

#include "database/mappers/policies/ExclusionsManagementMapper.h"
#include "database/mappers/policies/PolicyTargetResolver.h"
#include "kernel/module/AuditDetailText.h"
#include "kernel/module/interfaces/AuditLog.h"

// The audit of a change of an exclusion's targets: one entry per target it
// leaves and per target it newly reaches, resolved to names and paths
// through the hierarchy. Reads no table.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace
{

// Builds the detail from the message id followed by three texts: exclusion, target name, target
// path. Their order is part of the message and must stay the same for both directions.
void AddTargetEntry(Brix::Common::Module::IAuditLog& audit, const std::string& exclusion,
                    const std::string& target, const PolicyTargetInfo& info, bool added)
{
    const auto ids = ExclusionsManagementMapper::GetResourceIdsForExclusionAudit(info.relationType);
    std::ostringstream detail;
    Brix::Common::Module::BeginIcuText(
        detail, static_cast<std::int64_t>(added ? ids.addedMessage : ids.removedMessage));
    Brix::Common::Module::AppendIcuText(detail, exclusion);
    Brix::Common::Module::AppendIcuText(detail, info.name);
    Brix::Common::Module::AppendIcuText(detail, info.path);
    audit.AddLog(ids.domain, target,
                 added ? ExclusionsManagementMapper::kTargetAddedAction
                       : ExclusionsManagementMapper::kTargetRemovedAction,
                 Brix::Common::Module::FinishIcuText(detail));
}

}  // namespace

// Only groups and computers have ids here. Another relation type throws before its entry is added,
// so a further kind of target needs a case first.
ExclusionsManagementMapper::ExclusionAuditResourceIds
ExclusionsManagementMapper::GetResourceIdsForExclusionAudit(std::int32_t relationType)
{
    switch (relationType)
    {
        case 81:
            return {0x0710000000000451, 0x000000010000B026, 0x000000010000B028};
        case 82:
            return {0x0710000000000453, 0x000000010000B025, 0x000000010000B029};
        case 83:
            return {0x0710000000000452, 0x000000010000B027, 0x000000010000B02A};
        default:
            throw std::runtime_error("GetResourceIdsForExclusionAudit : Unsupported relation type");
    }
}

void ExclusionsManagementMapper::WriteExclusionTargetsAudit(IAuditLog& audit,
                                                            const boost::uuids::uuid& exclusion,
                                                            const UuidList& targetsBefore,
                                                            const UuidList& targetsAfter)
{
    // Unknown targets drop out; the maps are ordered by uuid text and hold
    // each target once.
    ResolvedTargets before;
    // Both lists are resolved with the same settings, so a target missing from one map is a real
    // difference. The hierarchy is dereferenced and must not be null.
    CPolicyTargetResolver(m_userSecurity, *m_hierarchy).ResolveTargetUuids(targetsBefore, before, true);
    ResolvedTargets after;
    CPolicyTargetResolver(m_userSecurity, *m_hierarchy).ResolveTargetUuids(targetsAfter, after, true);

    const std::string exclusionText = boost::uuids::to_string(exclusion);
    // Removals are logged before additions. With A and B before and B and C after, A is logged as
    // removed and C as added, while B gives no entry.
    for (const auto& [target, info] : before)
        if (after.count(target) == 0)
            AddTargetEntry(audit, exclusionText, target, info, false);
    for (const auto& [target, info] : after)
        if (before.count(target) == 0)
            AddTargetEntry(audit, exclusionText, target, info, true);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
