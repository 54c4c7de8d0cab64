#pragma once

#include <memory>

#include "database/etl/plan/Operator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Merges received status rows (first input) into the stored ones (second
/// input) by the "diff" key codes: block 0 the rows to insert, block 1 the
/// stored rows to delete, block 2 the stored rows that stay. A received row
/// replaces its stored row when its key frame is not older and its sequence
/// number is higher; stored rows of an older key frame without a received
/// row are deleted.
class CStatusLogOperator final : public COperator
{
public:
    using COperator::COperator;

    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;
    /// Makes every diff pair share the stored column's dictionary.
    CColumnDomain ComputeDomain(const std::string& columnName) override;

private:
    std::shared_ptr<CBlock> Block(std::int32_t blockId) const;

    std::shared_ptr<COperator> m_firstInput;
    std::shared_ptr<COperator> m_secondInput;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
