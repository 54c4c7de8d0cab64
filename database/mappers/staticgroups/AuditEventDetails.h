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

/// The stored change histories of objects, one serialized AuditHistories per
/// object uuid in "tbl_audit_event_details", with the time the object was
/// removed once it is. Works inside the caller's transaction.
class CAuditEventDetails
{
public:
    using AuditHistories = Brix::Common::DataDefinition::Audit::AuditHistories;
    using Time = std::chrono::system_clock::time_point;

    /// The object's histories; false when none are stored or the stored
    /// bytes do not parse.
    static bool Get(CTransactionWork& work, const std::string& objectUuid, AuditHistories& histories);
    /// Replaces the object's histories; `removed` sets the removal time.
    static void Update(CTransactionWork& work, const std::string& objectUuid, const AuditHistories& histories,
                       std::optional<Time> removed);
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
