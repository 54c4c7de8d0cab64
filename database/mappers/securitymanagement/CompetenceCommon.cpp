/*
 * Small helpers for the permission-set operations: one collects the users of a group, the others
 * write audit entries and tolerate a null log. An entry is built up in steps, first opened and
 * then given its detail or target, and the later steps reach whichever entry the log opened last,
 * so their order matters.
 */
#include "database/mappers/securitymanagement/CompetenceCommon.h"

#include "database/mappers/security/SecurityLookups.h"
#include "database/mappers/securitymanagement/SecurityMapperHelpers.h"
#include "kernel/module/interfaces/AuditLog.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::CompetenceCommon
{

namespace
{

std::string Detail(std::int64_t message, const std::vector<std::string>& arguments)
{
    // FormatAuditDetail takes AuditArgument values, so each text is converted, in the order the
    // message expects them.
    return FormatAuditDetail(message, std::vector<AuditArgument>(arguments.begin(), arguments.end()));
}

}  // namespace

void AppendGroupMembers(CTransactionWork& work, const std::string& group, std::vector<std::string>& users)
{
    // Members are read into a local list and appended, so what `users` already holds stays and a
    // user found through two groups appears twice.
    std::vector<SecurityRelationUuids> members;
    GetUsersByGroup(work, group, members);
    for (const auto& member : members)
        users.push_back(member.objectUuid);
}

void AddEntry(Brix::Common::Module::IAuditLog* auditLog, std::uint64_t domain, const std::string& target,
              std::uint64_t action, std::int64_t message, const std::vector<std::string>& arguments)
{
    if (auditLog != nullptr)
        auditLog->AddLog(domain, target, action, Detail(message, arguments));
}

void AddEntry(Brix::Common::Module::IAuditLog* auditLog, std::uint64_t domain, const std::string& target,
              std::uint64_t action)
{
    if (auditLog != nullptr)
        auditLog->AddLog(domain, target, action, std::string());
}

void SetDetail(Brix::Common::Module::IAuditLog* auditLog, std::int64_t message,
               const std::vector<std::string>& arguments)
{
    // The text is formatted only inside this branch, and lands on the wrong entry if another one
    // was opened in between.
    if (auditLog != nullptr)
        auditLog->AddDetailToLastLog(Detail(message, arguments));
}

void SetTarget(Brix::Common::Module::IAuditLog* auditLog, const std::string& target)
{
    if (auditLog != nullptr)
        auditLog->AddTargetToLastLog(target);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::CompetenceCommon
