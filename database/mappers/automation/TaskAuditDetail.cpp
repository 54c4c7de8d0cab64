/*
 * Starts a task's audit text in a stream and returns it unclosed, so that the caller can append
 * more and must finish it.
 */
#include "database/mappers/automation/TaskAuditDetail.h"

#include "kernel/module/AuditDetailText.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::ostringstream TypedTaskDetail(std::int64_t detail, const std::string& name, std::uint64_t typeText,
                                   const std::string* extra)
{
    std::ostringstream stream;
    Brix::Common::Module::BeginIcuText(stream, detail);
    Brix::Common::Module::AppendIcuText(stream, name) << ";#" << typeText;
    // Null adds nothing, while an empty string still goes through AppendIcuText.
    if (extra)
        Brix::Common::Module::AppendIcuText(stream, *extra);
    return stream;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
