/*
 * Changes the name and description of one computer inside a write frame. The old values are
 * compared with the request first, to write the audit entries, and only then is the user's right
 * checked and the record changed, in the hierarchy and after that in the database.
 */
#include "database/mappers/staticgroups/ComputerAudit.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/InterModuleException.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{
constexpr std::int64_t kRenameDetail = 0x10000043D;
constexpr std::int64_t kDescriptionDetail = 0x100000904;
}  // namespace

void CStaticGroupsManagementMapper::ModifyComputer(IAuditLog* audit, const std::string& user,
                                                   const StaticObjectIdentification& identification,
                                                   const StaticObjectData& data, bool allowNameDuplicates,
                                                   StaticObjectIdentification& stored)
{
    RunWriteFrame(
        audit, "Modify computer",
        [&](FrameContext& frame)
        {
            const auto& uuid = identification.uuid().uuid();
            const auto computer = frame.modifier.GetComputer(uuid);
            if (!computer)
                throw Brix::Common::Module::CLocalizedException(
                    "ModifyComputer: Specified computer was not found", kComputerNotFound);
            const std::string path = ModifierGroupPath(frame.modifier, computer->parent_uuid);
            if (data.name() != computer->computer_name)
            {
                // Each changed field opens an entry of its own; a request that changes neither
                // opens none, yet the record is still stored below.
                OpenComputerEntry(audit, uuid, kModifyAction);
                AddComputerDetail(audit, kRenameDetail, {computer->computer_name, path, data.name()});
            }
            // Unlike a group's, a computer's description is always replaced:
            // a request without one clears it.
            if (data.description() != computer->computer_comment)
            {
                OpenComputerEntry(audit, uuid, kModifyAction);
                // The new name is used because the rename entry comes first: PC1 renamed to PC2
                // with a new description gives one entry about PC1 and a second about PC2.
                AddComputerDetail(audit, kDescriptionDetail, {data.name(), path, data.description()});
            }
            frame.modifier.AuthorizeUser(user, uuid, false, false, true);
            computer->computer_name = data.name();
            computer->computer_comment = data.description();
            frame.modifier.ModifyComputer(computer, allowNameDuplicates);
            // The guard from the request goes into the store, which ties the change to the version
            // the caller has read.
            computer->Store(frame.work, user, identification.versionguard());
            // Filled after the store, so the caller receives the new guard for its next change.
            computer->WriteUuidTo(stored);
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
