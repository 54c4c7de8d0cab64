#pragma once

#include <cstdint>
#include <memory>

#include "database/etl/plan/Operator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The operator of a SQL_EXEC node: once its input block is there, runs the
/// node's commands in order, each text unchanged and without parameters, on
/// the engine's connection, skipping those marked "skip_if_empty" when the
/// block has no rows. Its output block is its input block. Never commits.
class CSqlExecOp final : public COperator
{
public:
    using COperator::COperator;

    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;

    std::shared_ptr<COperator> inputOperator;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
