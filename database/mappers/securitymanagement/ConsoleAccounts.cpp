/*
 * Wraps a change to accounts in the mapper's frame and carries its audit trail. RunModification
 * runs the caller's body and then refreshes the access rights; inside that body callers load and
 * store records and report through the audit helpers. Those helpers accept a null log, so callers
 * need no check of their own.
 */
#include "database/mappers/securitymanagement/ConsoleAccounts.h"

#include <algorithm>
#include <boost/uuid/uuid_io.hpp>

#include "database/mappers/security/SecurityUserRecord.h"
#include "database/mappers/securitymanagement/TwoFactorRegistration.h"
#include "kernel/module/interfaces/AuditLog.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ConsoleAccounts
{

void RunModification(CSecurityManagementMapper& mapper, Brix::Common::Module::IAuditLog* auditLog,
                     const char* operation, const CSecurityManagementMapper::FrameBody& body)
{
    mapper.RunFrame({.auditLog = auditLog, .modifierOperation = operation, .staffLock = true},
                    [&](CSecurityManagementMapper::FrameContext& frame)
                    {
                        body(frame);
                        // Reached only when the body returns normally, so an exception from it
                        // skips the reload. Both pointers are dereferenced unchecked, which relies
                        // on the modifier and staff lock requested above.
                        mapper.ReloadAccessRights(*frame.modifier, *frame.staff, frame.work);
                    });
}

void AuditDetail(Brix::Common::Module::IAuditLog* auditLog, std::int64_t message,
                 const std::vector<AuditArgument>& arguments)
{
    if (auditLog != nullptr)
        auditLog->AddDetailToLastLog(FormatAuditDetail(message, arguments));
}

void AuditModification(Brix::Common::Module::IAuditLog* auditLog, std::uint64_t domain,
                       const std::string& object, std::int64_t message,
                       const std::vector<AuditArgument>& arguments)
{
    if (auditLog != nullptr)
        auditLog->AddLog(domain, object, kModifiedAuditAction, FormatAuditDetail(message, arguments));
}

void AuditTarget(Brix::Common::Module::IAuditLog* auditLog, const boost::uuids::uuid& object)
{
    if (auditLog == nullptr)
        return;
    Brix::Common::Module::IAuditLog::UuidBytes bytes{};
    // The 16 bytes go over unchanged, in the order in which the uuid's text form prints them.
    std::copy(object.begin(), object.end(), bytes.begin());
    auditLog->AddTargetToLastLog(bytes);
}

void RemoveTwoFactorRegistration(CSecurityManagementMapper::TwoFactorHolder& holder,
                                 CSecurityUserRecord& user)
{
    // The prepare function must have put an object of the user's kind in
    // the holder; without one the registration could not be removed and
    // would outlive the account.
    if (!holder)
        throw std::runtime_error("RemoveTwoFactorRegistration: No two-factor authentication object");
    RemoveTwoFactorRegistrationThrough(*holder, user);
    // Cleared only after the removal has returned, so an exception from it leaves the flag set.
    user.twoFactorAuthEnabled = false;
}

std::string UuidText(const CDatabaseRecord& record)
{
    return boost::uuids::to_string(record.uuid);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ConsoleAccounts
