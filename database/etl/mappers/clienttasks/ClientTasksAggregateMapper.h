#pragma once

#include <cstdint>
#include <memory>

#include "database/etl/mappers/ETLMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

namespace ETL
{
class CMemoryTableImprintManager;
}

/// Folds the client-task status events stored since the last run into
/// tbl_client_task_aggr with the built-in client-task plan, through the ETL
/// engine, in one transaction per run; the position advances only when it
/// commits.
class CClientTasksAggregateMapper final : public CETLMapper
{
public:
    using CETLMapper::CETLMapper;
    ~CClientTasksAggregateMapper() override;

    std::int32_t GetMapperType() override;
    /// Throws "Unknown database type." for a type other than MySQL and SQL
    /// Server, "Parsing ETL ClientTasks plan: " with the reader's messages
    /// for a plan text that does not parse, and
    /// "CClientTasksAggregateMapper::m_dimImprint not set." before the
    /// imprint manager is set, each before any transaction; answers true.
    bool ProcessETLData() override;

    /// The database builder sets the imprint manager that the logs ETL uses.
    void SetDimensionImprints(std::shared_ptr<ETL::CMemoryTableImprintManager> imprints);
    const std::shared_ptr<ETL::CMemoryTableImprintManager>& GetDimensionImprints() const
    {
        return m_dimImprint;
    }

private:
    std::shared_ptr<ETL::CMemoryTableImprintManager> m_dimImprint;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
