/*
 * Builds the detail text of a staff audit entry and writes the entry to the audit log.
 */
#include "database/staff/StaffAuditEntry.h"

#include <sstream>

#include "kernel/module/interfaces/AuditLog.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

std::ostream& AppendIcuArgument(std::ostream& stream, const std::string& text)
{
    stream << ';';
    for (const char c : text)
    {
        // A backslash keeps the argument's own separators from ending it early: "a;b" is written
        // as ";a\;b".
        if (c == '\\' || c == ';' || c == '#')
            stream << '\\';
        stream << c;
    }
    return stream;
}

void AddStaffAuditEntry(Brix::Common::Module::IAuditLog* auditLog, std::uint64_t domain,
                        const std::string& object, std::uint64_t action, std::uint64_t message,
                        const std::vector<std::string>& arguments)
{
    if (auditLog == nullptr)
        return;
    std::ostringstream detail;
    detail << "ICU(" << message;
    for (const auto& argument : arguments)
        AppendIcuArgument(detail, argument);
    detail << ')';
    // The detail attaches to the entry opened last, so AddLog has to come directly before it.
    auditLog->AddLog(domain, object, action, std::string());
    auditLog->AddDetailToLastLog(detail.str());
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
