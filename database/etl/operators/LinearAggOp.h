#pragma once

#include <memory>

#include "database/etl/plan/Operator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Groups its input by the codes of up to six "columns" and writes, per
/// group, the key cells, the aggregate values of "agg" and the reference
/// cells of each aggregate's selected row; groups come in the hash map's
/// walk order. With the FULL aggregate a group takes one row per selected
/// row, each with the group's key cells.
class CLinearAggOp final : public COperator
{
public:
    using COperator::COperator;

    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;

private:
    std::shared_ptr<COperator> m_input;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
