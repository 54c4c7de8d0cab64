/*
 * Exports the computers of a group as text through the hierarchy, after noting the group's path in
 * the audit entry that is already open.
 */
#include "database/mappers/staticgroups/StaticGroupsManagementMapper.h"
#include "kernel/module/interfaces/AuditLog.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{
constexpr std::int64_t kExportDetail = 0x10000040d;
}  // namespace

void CStaticGroupsManagementMapper::ExportComputers(IAuditLog* audit, const std::string& user,
                                                    const Uuid& group, bool includeSubgroups,
                                                    std::string& text, bool forCloud)
{
    // The caller has opened the export's entry.
    const std::string path = BuildGroupPathLocked(group.uuid());
    // The detail is added before the export runs, so it is already in the entry if the hierarchy
    // ends the export with an exception.
    if (audit != nullptr)
        audit->AddDetailToLastLog(AuditDetail(kExportDetail, {path}));
    text = m_hierarchy->ExportComputers(user, group.uuid(), includeSubgroups, forCloud);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
