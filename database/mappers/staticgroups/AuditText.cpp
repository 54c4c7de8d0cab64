/*
 * Formats audit details and passes entries to an audit log that may be absent. An entry is opened
 * first; details and targets are then added to the last one, so another entry opened in between
 * would receive them instead.
 */
#include <algorithm>
#include <sstream>

#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "kernel/module/AuditDetailText.h"
#include "kernel/module/interfaces/AuditLog.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// The message number comes first, then the arguments in the order given, and the finishing call
// closes the text and returns it.
std::string CStaticGroupsManagementMapper::AuditDetail(std::int64_t message,
                                                       std::initializer_list<std::string_view> arguments)
{
    std::ostringstream stream;
    Brix::Common::Module::BeginIcuText(stream, message);
    for (const auto argument : arguments)
        Brix::Common::Module::AppendIcuText(stream, argument);
    return Brix::Common::Module::FinishIcuText(stream);
}

void CStaticGroupsManagementMapper::AppendAuditArgument(std::ostream& stream, std::string_view argument)
{
    Brix::Common::Module::AppendIcuText(stream, argument);
}

void CStaticGroupsManagementMapper::OpenAuditRecord(IAuditLog* audit, std::uint64_t domain,
                                                    const std::string& target, std::uint64_t action,
                                                    const std::string& detail)
{
    if (audit)
        audit->AddLog(domain, target, action, detail);
}

void CStaticGroupsManagementMapper::AddAuditDetail(IAuditLog* audit, const std::string& detail)
{
    if (audit)
        audit->AddDetailToLastLog(detail);
}

// Copies the uuid byte by byte into the log's own array type, keeping the byte order.
void CStaticGroupsManagementMapper::AddAuditTarget(IAuditLog* audit, const CDatabaseRecord& record)
{
    if (!audit)
        return;
    IAuditLog::UuidBytes bytes{};
    std::copy(record.uuid.begin(), record.uuid.end(), bytes.begin());
    audit->AddTargetToLastLog(bytes);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
