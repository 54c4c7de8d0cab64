#pragma once

#include <memory>
#include <vector>

#include "database/etl/plan/Operator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// All rows of every input in input order, duplicates kept, under the
/// node's columns matched by name; a composite view, nothing copied.
class CUnionOperator final : public COperator
{
public:
    using COperator::COperator;

    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;
    /// Makes every union column share one dictionary across the inputs.
    CColumnDomain ComputeDomain(const std::string& columnName) override;

    std::vector<std::shared_ptr<COperator>> inputs;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
