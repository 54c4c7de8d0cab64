#pragma once

#include <memory>

#include "database/etl/plan/Operator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Joins one fact input with every dimension input in one pass: a hash
/// multimap per dimension, probed by each fact row; every combination of
/// one match per dimension is an output row of a view over all inputs.
class CMWJoinOperator final : public COperator
{
public:
    using COperator::COperator;

    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;
    /// Makes every clause key pair share the second input's dictionary.
    CColumnDomain ComputeDomain(const std::string& columnName) override;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
