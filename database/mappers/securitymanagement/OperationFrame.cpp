/*
 * Runs one operation's body inside a transaction handed to the retry helper. RunFrame takes the
 * locks the options ask for, opens the work, passes it to the body through the context and commits
 * when the body returns. An exception from the body skips the commit.
 */
#include <optional>

#include "database/mappers/securitymanagement/SecurityManagementMapper.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CSecurityManagementMapper::RunFrame(const FrameOptions& options, const FrameBody& body)
{
    ExecuteWithTransactionRetry(
        m_databaseType,
        [&]
        {
            // Declared in taking order, so they are released in reverse: the
            // work (rolled back unless committed), the staff lock, the
            // modifier.
            std::optional<AccessModifier> modifier;
            if (options.modifierOperation != nullptr)
                modifier.emplace(*m_accessHierarchy, options.modifierOperation);
            std::optional<StaffLock> staff;
            if (options.staffLock)
                staff.emplace(*m_staffHierarchy);
            CTransactionWork work(m_databaseType, m_pool, options.workName, m_changesMapper,
                                  options.auditLog);
            if (modifier)
                modifier->RegisterInTransaction(work);
            if (staff)
                staff->RegisterUsersInvalidator(work);
            // The pointers lead to locals of this run, so a body must not keep them; each is null
            // when the options did not ask for that lock.
            FrameContext context{work, modifier ? &*modifier : nullptr, staff ? &*staff : nullptr};
            body(context);
            work.Commit();
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
