#pragma once

#include <cstdint>

#include "database/etl/mappers/ETLMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Consumes the stored notifications that a client trigger finished on a
/// computer: one procedure moves them into tbl_client_task_plans, recomputes
/// is_planned and deletes them. Keeps no position of its own.
class CETLClientTasksPlanMapper final : public CETLMapper
{
public:
    using CETLMapper::CETLMapper;

    std::int32_t GetMapperType() override;
    /// Runs the procedure in one transaction; answers true.
    bool ProcessETLData() override;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
