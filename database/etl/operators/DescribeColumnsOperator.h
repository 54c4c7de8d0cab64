#pragma once

#include <memory>

#include "database/etl/plan/Operator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Describes its input's columns: one row per input column with
/// "TABLE_NAME" ("--"), "COLUMN_NAME" and "COLUMN_TYPE" (the column type's
/// name).
class CDescribeColumnsOperator final : public COperator
{
public:
    using COperator::COperator;

    /// Exactly one child: "CDescribeColumnsOperator::size() != 1" otherwise.
    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;

    std::shared_ptr<COperator> input;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
