#pragma once

#include <string>

#include "database/staff/StaffUserGroupHierarchy.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The names of the group and of every group above it, topmost first,
/// joined by "\" (the argument audit details give for a group); "\" alone
/// for a uuid that is no group of the hierarchy. The caller holds the
/// hierarchy's unique modifier.
std::string GetStaffGroupPath(const CStaffUserGroupHierarchy& hierarchy, const std::string& group);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
