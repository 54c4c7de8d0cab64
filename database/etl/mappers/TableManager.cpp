/*
 * Builds a fixed map from each table or view name to its column names when the manager is
 * constructed, and answers look-ups in it without changing it.
 */
#include "database/etl/mappers/TableManager.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

// The sets order their entries themselves, so the order written here has no effect, but the
// spelling does: "CSN" is known for vw_log_apps_installed_status, and "csn" for
// tbl_log_apps_installed_status.
CTableManager::CTableManager()
    : m_tables{
          {"tbl_client_task_aggr",
           {"sequence_no", "progress", "is_finished_with_error", "is_successfully_finished", "is_running",
            "taskid", "sourceuuid_id", "status"}},
          {"tbl_log_task_client_event",
           {"progress", "product", "status", "instanceid", "taskid", "sourceuuid_id", "sequence_no", "csn"}},
          {"tbl_client_task_plans", {"removed", "is_trigger_alive"}},
          {"enwiki", {"title"}},
          {"_test", {"DeltaAction", "csn", "Identifier", "SourceUuid_id", "sequence_no", "keyfram_no"}},
          {"vw_log_apps_installed_status",
           {"app_sk", "SupportsQuietUninstall", "Version", "Vendor", "Name", "Identifier", "Severity",
            "SourceUuid_id", "CSN"}},
          {"tbl_log_apps_installed_status",
           {"app_sk", "SupportsQuietUninstall", "Version", "Vendor", "Severity", "DeltaAction", "Name",
            "Identifier", "SourceUuid_id", "sequence_no", "keyfram_no", "csn"}},
          {"dim_log_apps_installed_status", {"app_sk", "Version", "Vendor"}},
          {"dim0_log_apps_installed_status", {"app_sk", "Vendor"}},
          {"dim1_log_apps_installed_status", {"app_sk", "Identifier"}},
      }
{
}

const std::set<std::string>* CTableManager::FindColumns(const std::string& name) const
{
    // Unlike operator[], find adds no entry for an unknown name. The returned pointer refers into
    // m_tables, so it must not outlive the manager.
    const auto found = m_tables.find(name);
    return found == m_tables.end() ? nullptr : &found->second;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
