#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/dialect/DatabaseType.h"
#include "database/etl/mappers/interfaces/ETLClientTriggerMapper.h"

class otl_connect;

namespace spdlog
{
class logger;
}

namespace Brix::Database::Common
{
class IConnectionPool;
}

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class CHierarchyMap;

/// Hands the computers that entered, left or stay in a client trigger's
/// target to the stored procedures that keep tbl_client_task_plans and the
/// is_planned flags of tbl_client_task_aggr in step, through session
/// temporary tables of one-column identifiers. No state between calls.
class CETLClientTriggerManagerMapper : public Brix::Common::Database::IETLClientTriggerMapper,
                                       public Brix::Common::Database::IETLClientTriggerTestMapper
{
public:
    /// The hierarchy map is kept for the mapper's lifetime and not used.
    /// Throws the logging system's error when it is not running.
    CETLClientTriggerManagerMapper(DatabaseType databaseType,
                                   std::shared_ptr<Brix::Database::Common::IConnectionPool> pool,
                                   std::shared_ptr<CHierarchyMap> hierarchy);
    ~CETLClientTriggerManagerMapper() override;

    std::int32_t GetMapperType() override;
    /// The access hierarchy map the mapper was given.
    const std::shared_ptr<CHierarchyMap>& GetHierarchy() const { return m_hierarchy; }

    void ClientTriggerTargetsAfterCreate(std::int32_t triggerGroupId, std::int32_t taskId,
                                         const std::vector<std::int32_t>& computerIds) override;
    void ClientTriggerTargetsSynchronize(std::int32_t triggerGroupId, std::int32_t taskId,
                                         const std::vector<std::int32_t>& addedComputerIds,
                                         const std::vector<std::int32_t>& removedComputerIds) override;
    void ClientTriggerTargetsAfterUpdate(std::int32_t triggerGroupId, std::int32_t taskId,
                                         const std::vector<std::int32_t>& computerIds) override;
    /// Throws "Not implemented for this database type" for a type other than
    /// MySQL and SQL Server, before any statement.
    void DeleteAll() override;
    /// The lists are emptied at the start of every attempt, so a repeated
    /// attempt returns each row once. Throws as DeleteAll.
    void SelectAll(std::vector<Brix::Common::Database::ClientTaskAggregateRow>& aggregates,
                   std::vector<Brix::Common::Database::ClientTaskPlanRow>& plans) override;

    /// Drops the session's identifier table of that name and creates it empty.
    void RecreateTempIdTable(otl_connect& connection, const std::string& name) const;
    /// Inserts the identifiers into the session's identifier table of that name.
    void FillTempIdTable(otl_connect& connection, const std::vector<std::int32_t>& ids,
                         const std::string& name) const;

private:
    /// One identifier table of an operation: its identifiers, its name and
    /// the text of its log line.
    struct IdTable
    {
        const std::vector<std::int32_t>* ids;
        const char* name;
        const char* logText;
    };

    /// In one transaction named after the operation: recreates and fills
    /// the tables, then calls the procedure with the trigger group and task.
    void RunWithIdTables(const std::string& operation, const std::string& procedure,
                         std::int32_t triggerGroupId, std::int32_t taskId,
                         const std::vector<IdTable>& tables);
    /// Recreates and fills one identifier table, logging `what` with its name,
    /// the time taken and the row count.
    void WriteIds(otl_connect& connection, const std::vector<std::int32_t>& ids, const std::string& name,
                  const char* what) const;
    /// Calls the procedure with the trigger group and task identifiers.
    void CallProcedure(otl_connect& connection, const std::string& procedure, std::int32_t triggerGroupId,
                       std::int32_t taskId) const;

    DatabaseType m_databaseType;
    std::shared_ptr<Brix::Database::Common::IConnectionPool> m_pool;
    std::shared_ptr<spdlog::logger> m_logger;
    std::shared_ptr<CHierarchyMap> m_hierarchy;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
