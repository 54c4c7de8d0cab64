#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "kernel/module/interfaces/AuditLog.h"

// The audit entries of the computer operations: an entry opened on a
// computer before its detail is known, and the detail added once it is.
// Without an audit log nothing is written.

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Opens an entry of the computer domain on the uuid text, without detail.
inline void OpenComputerEntry(Brix::Common::Module::IAuditLog* audit, const std::string& computer,
                              std::uint64_t action)
{
    if (audit != nullptr)
        audit->AddLog(CStaticGroupsManagementMapper::kComputerDomain, computer, action, std::string());
}

/// Adds "ICU(<message>;<argument>...)" to the last entry.
inline void AddComputerDetail(Brix::Common::Module::IAuditLog* audit, std::int64_t message,
                              std::initializer_list<std::string_view> arguments)
{
    if (audit != nullptr)
        audit->AddDetailToLastLog(CStaticGroupsManagementMapper::AuditDetail(message, arguments));
}

/// The audit path of the group that the modifier's tree holds.
inline std::string ModifierGroupPath(const CHierarchyMap::CUniqueModifier& modifier,
                                     const boost::uuids::uuid& group)
{
    return CStaticGroupsManagementMapper::BuildGroupPath(*modifier.map, group);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
