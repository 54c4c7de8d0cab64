#include "database/mappers/usergroups/OperationAudit.h"

#include <sstream>

#include "database/staff/StaffAuditEntry.h"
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
    detail << "ICU(" << message;
    for (const auto& argument : arguments)
        AppendIcuArgument(detail, argument);
    detail << ')';
    auditLog->AddDetailToLastLog(detail.str());
}

std::string StaffGroupPath(const CStaffUserGroupHierarchy::CUniqueModifier& modifier,
                           const boost::uuids::uuid& group)
{
    const auto& groups = modifier.hierarchy->groups;
    std::vector<const std::string*> names;
    for (auto found = groups.find(group); found != groups.end();
         found = groups.find(found->second->parentUuid))
        names.push_back(&found->second->name);
    if (names.empty())
        return "\\";
    std::string path = *names.back();
    for (auto name = names.rbegin() + 1; name != names.rend(); ++name)
        path += '\\' + **name;
    return path;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
