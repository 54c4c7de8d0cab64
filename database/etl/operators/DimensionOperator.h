#pragma once

#include <memory>

#include "database/etl/plan/Operator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Runs the sub-plan of a dimension node over its inputs (0: the stored
/// dimension rows, 1: the rows to key): output 0 the rows with their keys,
/// output 1 the new dimension rows with their new keys, output 2 every
/// dimension row.
class CDimensionOperator final : public COperator
{
public:
    using COperator::COperator;

    void Init() override;
    /// Output 1 or 2 for those ids, output 0 for any other.
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;
    CColumnDomain ComputeDomain(const std::string& columnName) override;

private:
    std::shared_ptr<CBlock> Select(std::int32_t blockId) const;

    std::shared_ptr<COperator> m_dimensionInput;
    std::shared_ptr<COperator> m_rowsInput;
    std::shared_ptr<COperator> m_distinctOp;
    std::shared_ptr<COperator> m_diffOp;
    std::shared_ptr<COperator> m_surrogateKeyOp;
    std::shared_ptr<COperator> m_newJoinOp;
    std::shared_ptr<COperator> m_oldJoinOp;
    std::shared_ptr<COperator> m_icuOp;
    std::shared_ptr<COperator> m_ipOp;
    std::shared_ptr<COperator> m_unionOp;
    std::shared_ptr<COperator> m_unionDimOp;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
