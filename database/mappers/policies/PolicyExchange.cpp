#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/mappers/UserSecurity.h"
#include "database/mappers/policies/PoliciesAccess.h"
#include "database/mappers/policies/PoliciesManagementMapper.h"
#include "database/mappers/policies/PolicyAudit.h"
#include "database/mappers/policies/PolicyRecord.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/interfaces/ConfigEngineModuleResource.h"
#include "kernel/module/interfaces/AuditLog.h"
#include "kernel/module/security/UserContext.h"

// Import and export of policies. The policy data passes through the
// configuration engine on the way out and on the way in; the engine is asked
// outside the database transaction, so the transaction stays short.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

using namespace PolicyAudit;

namespace
{

/// The policy data of one imported item as the engine answers it, with the
/// change id the engine gave it.
struct ProcessedImport
{
    Brix::Common::DataDefinition::Policy::ExportedPolicies policies;
    std::vector<std::string> changeIds;
};

ProcessedImport ProcessForImport(const Brix::Common::Security::CUserContext& user,
                                 const Brix::Common::DataDefinition::Policy::ExportedPolicies& given,
                                 Brix::Common::Kernel::IConfigEngineModuleResource& engine)
{
    // The engine takes the user by shared context; it reads only the user.
    auto context = std::make_shared<Brix::Common::Security::CUserContext>(user.GetUser());
    ProcessedImport processed{given, {}};
    processed.changeIds.reserve(given.policies_size());
    for (auto& item : *processed.policies.mutable_policies())
    {
        auto* data = item.mutable_policy_data();
        auto [policy, changeId] = engine.ProcessPolicyForImport(context, data->data(), data->product());
        data->set_data(std::move(policy));
        processed.changeIds.push_back(std::move(changeId));
    }
    return processed;
}

}  // namespace

void CPoliciesManagementMapper::ExportPolicies(IAuditLog& audit, const std::string& user,
                                               const UuidMessages& policies, ExportedPolicies& exported,
                                               std::vector<std::string>& exportedUuids,
                                               IConfigEngineModuleResource& engine)
{
    const auto body = [&](CTransactionWork& work)
    {
        exported.Clear();
        exportedUuids.clear();
        std::vector<std::string> uuids;
        if (policies.empty())
            GetAllPolicyUuids(work, uuids);
        else
            for (const Uuid& policy : policies)
                uuids.push_back(policy.uuid());
        for (const std::string& uuid : uuids)
        {
            // What the user may not read is left out, not refused.
            if (!m_userSecurity->IsUserAuthorized(user, uuid, true, false, false))
                continue;
            auto* item = exported.add_policies();
            CPolicyRecord record;
            if (!record.Load(work, uuid))
                ThrowNotAuthorizedForObject(user, uuid);
            item->mutable_object_data()->set_name(record.name);
            item->mutable_object_data()->set_description(record.description);
            *item->mutable_policy_data() = record.policyData;
            exportedUuids.push_back(uuid);
        }
        work.Commit();
    };
    RunInTransaction("CPoliciesManagementMapper::ExportPolicies", nullptr, body);
    audit.AddLog(kPolicyDomain, "", kExportAction, "");
    audit.AddDetailToLastLog(PolicyAuditDetail(kExportMessage, {}));
    for (auto& item : *exported.mutable_policies())
        item.mutable_policy_data()->set_data(engine.ProcessPolicyForExport(item.policy_data().data()));
}

void CPoliciesManagementMapper::ImportPolicies(IAuditLog& audit, const CUserContext& user,
                                               const ExportedPolicies& policies,
                                               IConfigEngineModuleResource& engine, UuidBytes& imported)
{
    // A failing engine stops the import before anything is written; a retried
    // attempt reuses what the engine answered.
    const ProcessedImport processed = ProcessForImport(user, policies, engine);
    const std::string userUuid = user.GetUserUuid();
    const auto body = [&](CTransactionWork& work)
    {
        AuthorizeUser(userUuid, kPoliciesAccessObject, false, false, true);
        audit.AddLog(kPolicyDomain, "", kImportAction, "");
        audit.AddDetailToLastLog(PolicyAuditDetail(kImportMessage, {}));
        UuidBytes created;
        for (int i = 0; i < processed.policies.policies_size(); ++i)
        {
            const auto& item = processed.policies.policies(i);
            audit.AddLog(kPolicyDomain, "", kCreatedAction, "");
            audit.AddDetailToLastLog(PolicyAuditDetail(kCreatedMessage, {item.object_data().name()}));
            if (static_cast<std::size_t>(i) < processed.changeIds.size())
                audit.AddChangeIdToLastLog(processed.changeIds[static_cast<std::size_t>(i)]);
            // Every item becomes a new ordinary policy with a new uuid.
            CPolicyRecord record(item.object_data().name(), item.object_data().description(),
                                 item.policy_data(), -1);
            record.Store(work, userUuid, -1, false);
            AddPolicyTargetToLastLog(audit, record.uuid);
            created.push_back(record.GetObjectUuid());
        }
        work.Commit();
        // Only the policies of the attempt that commits are answered.
        imported = std::move(created);
    };
    RunInTransaction(kWorkName, &audit, body);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
