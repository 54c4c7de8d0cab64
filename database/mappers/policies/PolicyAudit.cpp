/*
 * Turns policy changes into what the audit log takes: a detail text, target bytes, or a whole
 * entry for an assignment change. PolicyAuditDetail builds the text that the entry functions and
 * the policy mappers pass on; nothing is kept between calls.
 */
#include "database/mappers/policies/PolicyAudit.h"

#include <algorithm>
#include <sstream>

#include "database/mappers/policies/PoliciesManagementMapper.h"
#include "database/mappers/policies/PolicyTargetResolver.h"
#include "kernel/module/AuditDetailText.h"
#include "kernel/module/interfaces/AuditLog.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::string PolicyAuditDetail(std::int64_t message, std::initializer_list<std::string_view> arguments)
{
    std::ostringstream stream;
    Brix::Common::Module::BeginIcuText(stream, message);
    for (const auto argument : arguments)
        Brix::Common::Module::AppendIcuText(stream, argument);
    return Brix::Common::Module::FinishIcuText(stream);
}

// Call it after the AddLog of the entry it belongs to and before the next one, because the target
// goes to the last entry.
void AddPolicyTargetToLastLog(Brix::Common::Module::IAuditLog& audit, const boost::uuids::uuid& policy)
{
    Brix::Common::Module::IAuditLog::UuidBytes bytes{};
    std::copy(policy.begin(), policy.end(), bytes.begin());
    audit.AddTargetToLastLog(bytes);
}

void AddTargetChangeLog(Brix::Common::Module::IAuditLog& audit, const std::string& targetUuid,
                        const PolicyTargetInfo& target, const std::string& policyName, bool assigned)
{
    // The relation type picks the domain and both messages together, so the entry's domain and
    // text describe the same kind of target.
    const auto ids = CPoliciesManagementMapper::GetResourceIdsForAuditByRelationType(target.relationType);
    const auto message = static_cast<std::int64_t>(assigned ? ids.assignedMessage : ids.removedMessage);
    audit.AddLog(ids.domain, targetUuid, PolicyAudit::kAssignmentAction,
                 PolicyAuditDetail(message, {policyName, target.name, target.path}));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
