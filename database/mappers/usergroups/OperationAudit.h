#pragma once

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "database/mappers/usergroups/StaffGroupPath.h"
#include "database/staff/UniqueModifier.h"

namespace Brix::Common::Module
{
class IAuditLog;
}

// Audit entries of the mapper's changes whose detail is known only after
// the entry is opened (the object is loaded, or its uuid made, in between).

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Opens an entry without detail; no audit log, nothing.
void OpenStaffAuditEntry(Brix::Common::Module::IAuditLog* auditLog, std::uint64_t domain,
                         const std::string& object, std::uint64_t action);
/// Gives the last entry the detail that refers to `message` with the
/// arguments; no audit log, nothing.
void SetStaffAuditDetail(Brix::Common::Module::IAuditLog* auditLog, std::uint64_t message,
                         const std::vector<std::string>& arguments);

/// The audit path of the group that the modifier's tree holds.
inline std::string GroupPath(const CStaffUserGroupHierarchy::CUniqueModifier& modifier,
                             const boost::uuids::uuid& group)
{
    return GetStaffGroupPath(*modifier.hierarchy, boost::uuids::to_string(group));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
