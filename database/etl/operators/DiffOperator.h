#pragma once

#include <memory>

#include "database/etl/plan/Operator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class AbstractTable;
class CDiffPlanNode;

/// The rows of the left input whose "diff" key codes the right input
/// lacks, in left order, copied by value with all of the left columns.
/// With the run's imprints on it narrows a right scan of a dimension table
/// to the keys that the dimension's imprint gives for the left rows.
class CDiffOperator final : public COperator
{
public:
    using COperator::COperator;

    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;
    /// Makes every diff pair share the right column's dictionary.
    CColumnDomain ComputeDomain(const std::string& columnName) override;

private:
    /// With imprints on: hands a scan of a text dimension table the keys of
    /// the imprint entries whose fingerprints the left rows carry.
    void PushDownImprintFilter(const CDiffPlanNode& node, const std::shared_ptr<AbstractTable>& left);

    std::shared_ptr<COperator> m_left;
    std::shared_ptr<COperator> m_right;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
