/*
 * Adapts certificate data to the audit log's types and to uuid text; both audit steps add to the
 * log's last entry, so the caller must have opened it before.
 */
#include "database/mappers/securitymanagement/CertificateOperations.h"

#include <boost/uuid/uuid_io.hpp>

#include "database/mappers/securitymanagement/SecurityMapperHelpers.h"
#include "kernel/module/interfaces/AuditLog.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

void SetCertificateAuditDetail(Brix::Common::Module::IAuditLog* auditLog, std::int64_t message,
                               const std::vector<std::string>& arguments)
{
    if (auditLog == nullptr)
        return;
    // Each string becomes one audit argument in the order given.
    auditLog->AddDetailToLastLog(
        FormatAuditDetail(message, std::vector<AuditArgument>(arguments.begin(), arguments.end())));
}

void SetCertificateAuditTarget(Brix::Common::Module::IAuditLog* auditLog, const CDatabaseRecord& record)
{
    if (auditLog == nullptr)
        return;
    // The log has its own uuid type, so the bytes are copied over; it must have room for all 16.
    Brix::Common::Module::IAuditLog::UuidBytes target{};
    std::copy(record.uuid.begin(), record.uuid.end(), target.begin());
    auditLog->AddTargetToLastLog(target);
}

std::string UuidText(const CDatabaseRecord& record)
{
    return boost::uuids::to_string(record.uuid);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
