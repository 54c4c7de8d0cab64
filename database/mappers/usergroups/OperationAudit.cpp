/*
 * Writes an audit entry in two steps: one function opens it with an empty detail, the other fills
 * the detail of the entry opened last. A caller must therefore finish one entry before it opens
 * the next.
 */
#include "database/mappers/usergroups/OperationAudit.h"

#include <sstream>

#include "kernel/module/AuditDetailText.h"
#include "kernel/module/interfaces/AuditLog.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void OpenStaffAuditEntry(Brix::Common::Module::IAuditLog* auditLog, std::uint64_t domain,
                         const std::string& object, std::uint64_t action)
{
    if (auditLog != nullptr)
        auditLog->AddLog(domain, object, action, std::string());
}

void SetStaffAuditDetail(Brix::Common::Module::IAuditLog* auditLog, std::uint64_t message,
                         const std::vector<std::string>& arguments)
{
    if (auditLog == nullptr)
        return;
    std::ostringstream detail;
    // The message id comes first and the arguments follow in vector order, so each caller has to
    // list them in the order its message expects.
    Brix::Common::Module::BeginIcuText(detail, static_cast<std::int64_t>(message));
    for (const auto& argument : arguments)
        Brix::Common::Module::AppendIcuText(detail, argument);
    auditLog->AddDetailToLastLog(Brix::Common::Module::FinishIcuText(detail));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
