#pragma once

#include <memory>

#include "database/etl/plan/Operator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Joins its left and right input on equal key codes: a hash multimap over
/// the right rows, probed by the left rows in order. An inner join is a
/// view over both inputs; a left outer join with rows is copied, the
/// right cells of a row without partner null. The other join types fail
/// in Init.
class CHashJoinOperator final : public COperator
{
public:
    using COperator::COperator;

    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;
    /// Makes every key pair share the right column's dictionary.
    CColumnDomain ComputeDomain(const std::string& columnName) override;

private:
    std::shared_ptr<COperator> m_left;
    std::shared_ptr<COperator> m_right;
};

/// Makes the columns of each (left name, right name) pair share one
/// dictionary, the right input's, through the two children's domains.
void UnifyKeyPairs(COperator& op, const std::vector<std::string>& leftNames,
                   const std::vector<std::string>& rightNames);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
