#pragma once

#include <memory>

#include "database/etl/plan/Operator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// Gives the rows of its second input surrogate keys after the largest key
/// of its first input, in a new last column. Without "group" every row gets
/// the next key (one block, computed on every call); with "group" a group
/// whose rows share one existing key keeps it, any other group gets one new
/// key, and block 1 holds the rows of the newly keyed groups. A key beyond
/// the 32-bit range fails.
class CSurrogateKeyOperator final : public COperator
{
public:
    using COperator::COperator;

    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;
    CColumnDomain ComputeDomain(const std::string& columnName) override;

private:
    std::shared_ptr<COperator> m_firstInput;
    std::shared_ptr<COperator> m_secondInput;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
