/*
 * Gives every operation its transaction: takes the modifiers the options ask for, starts the work,
 * registers the modifiers with it, runs the step and commits.
 */
#include <optional>

#include "database/mappers/usergroups/UserGroupsManagementMapper.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// The whole body can run again on a retry, with new modifiers and a new work, so a step must reset
// what it hands out.
void CUserGroupsManagementMapper::RunFrame(const FrameOptions& options, const FrameStep& step)
{
    ExecuteWithTransactionRetry(
        m_databaseType,
        [&]
        {
            // Declared in taking order, so they are released in reverse: the
            // work (rolled back unless committed), then the group modifier,
            // then the staff modifier.
            std::optional<StaffModifier> staff;
            if (options.staffModifier)
                staff.emplace(*m_staffHierarchy);
            std::optional<GroupModifier> groups;
            // An operation name alone is not enough: without the staff modifier the group modifier
            // is not taken either.
            if (options.staffModifier && options.groupModifierOperation != nullptr)
                groups.emplace(*m_groupHierarchy, options.groupModifierOperation);
            CTransactionWork work(m_databaseType, m_pool, options.workName, m_changesMapper,
                                  options.auditLog);
            if (staff && options.invalidator)
                staff->RegisterHierarchyInvalidator(work);
            if (groups)
                groups->RegisterInTransaction(work);
            FrameContext context{work, staff ? &*staff : nullptr, groups ? &*groups : nullptr};
            // A plain return from the step, even an early one, still leads to the commit; only an
            // exception skips it.
            step(context);
            work.Commit();
        });
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
