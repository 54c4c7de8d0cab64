#pragma once

#include <memory>

#include "database/etl/plan/Operator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The rows of the left input whose "diff" key codes the right input
/// lacks, in left order, copied by value with all of the left columns.
class CDiffOperator final : public COperator
{
public:
    using COperator::COperator;

    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;
    /// Makes every diff pair share the right column's dictionary.
    CColumnDomain ComputeDomain(const std::string& columnName) override;

private:
    std::shared_ptr<COperator> m_left;
    std::shared_ptr<COperator> m_right;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
