// The change history of client tasks and what the replication of static objects reads of them.
#include "database/mappers/automation/AutomationManagementMapper.h"

#include "database/mappers/automation/NotImplemented.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

CAutomationManagementMapper::ClientTaskChanges CAutomationManagementMapper::GetClientTaskHistory(
    const std::string&, const std::string&)
{
    ThrowNotImplemented("CAutomationManagementMapper::GetClientTaskHistory");
}

void CAutomationManagementMapper::RecordClientTaskChange(IAuditLog&, CTransactionWork&, const std::string&,
                                                         const ClientTaskConfiguration&,
                                                         const ClientTaskConfiguration&)
{
    ThrowNotImplemented("CAutomationManagementMapper::RecordClientTaskChange");
}

void CAutomationManagementMapper::LoadAllClientTriggersForReplication(const ReplicationObjectCallback&,
                                                                      CTransactionWork&, ReplicationStatus&)
{
    ThrowNotImplemented("CAutomationManagementMapper::LoadAllClientTriggersForReplication");
}

ReplicationData CAutomationManagementMapper::LoadClientTaskReplicationData(CTransactionWork&,
                                                                           const ReplicationChange&)
{
    ThrowNotImplemented("CAutomationManagementMapper::LoadClientTaskReplicationData");
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
