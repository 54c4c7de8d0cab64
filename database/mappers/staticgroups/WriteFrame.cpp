/*
 * Runs a write operation as one transaction and answers questions about static groups. A write
 * hands its steps over as a body, which receives the transaction and the hierarchy modifier
 * through a context. Commit follows only when the body returns, so an exception leaves the work
 * uncommitted.
 */
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "database/transactions/TransactionRetry.h"
#include "database/transactions/TransactionWork.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void CStaticGroupsManagementMapper::RunWriteFrame(IAuditLog* audit, const char* operation,
                                                  const FrameBody& body, const char* workName)
{
    // Modifier, work and context are built inside the lambda, so a repeated run starts afresh;
    // whatever the body captured from outside keeps its changes.
    ExecuteWithTransactionRetry(m_databaseType,
                                [&]
                                {
                                    // Declared in taking order, so the work (rolled back
                                    // unless committed) goes before the modifier ends.
                                    AccessModifier modifier(*m_hierarchy, operation);
                                    CTransactionWork work(m_databaseType, m_pool, workName, m_changesMapper,
                                                          audit);
                                    modifier.RegisterInTransaction(work);
                                    FrameContext context{work, modifier};
                                    body(context);
                                    work.Commit();
                                });
}

std::shared_ptr<CGroup> CStaticGroupsManagementMapper::FindStaticGroup(const AccessModifier& modifier,
                                                                       const std::string& uuid)
{
    auto group = modifier.GetGroup(uuid);
    // A dynamic group is answered like an unknown uuid: both give null, which callers must check.
    if (!group || CHierarchyMap::IsDynamic(group->objectType))
        return nullptr;
    return group;
}

bool CStaticGroupsManagementMapper::IsPredefinedGroup(const std::string& uuid)
{
    // Only the 36-character hyphenated form can match; 32 bare digits or a braced form of 38 give
    // false.
    return uuid.size() == 36 && (uuid == kRootGroup || uuid == kLostAndFoundGroup);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
