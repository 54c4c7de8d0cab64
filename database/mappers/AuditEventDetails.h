#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "DataDefinition/Audit/audithistories_proto.pb.h"

namespace Brix::Database::Common::DAL::OdbcOtl
{
class CTransactionWork;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The details kept with the audit entries of an object, one row per object
/// uuid in "tbl_audit_event_details", zlib-compressed, with the time the
/// object was removed once it is. What a row holds follows the object's type
/// in the change log: a policy (80) keeps the PolicyData it had before its
/// removal, client tasks (50), dynamic groups (70) and dynamic group
/// templates (71) keep their AuditHistories. Works inside the caller's
/// transaction. Both operations log their own failures instead of passing
/// them on, except a deadlock or a retry request, after which the
/// transaction itself is lost and must be repeated.
class CAuditEventDetails
{
public:
    using AuditHistories = Brix::Common::DataDefinition::Audit::AuditHistories;
    using Time = std::chrono::system_clock::time_point;

    /// The object's details; empty when none are stored or they cannot be
    /// read back.
    static std::optional<AuditHistories> Get(CTransactionWork& work, const std::string& objectUuid);
    /// Replaces the object's details; `removed` sets the removal time.
    static void Update(CTransactionWork& work, const std::string& objectUuid, const AuditHistories& histories,
                       std::optional<Time> removed);
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
