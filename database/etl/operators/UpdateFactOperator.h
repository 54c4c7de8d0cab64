#pragma once

#include <memory>

#include "database/etl/plan/Operator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The update-fact node: an empty table of the "lcolumns" of its left input
/// followed by the "rcolumns" of its right input.
class CUpdateFactOperator final : public COperator
{
public:
    using COperator::COperator;

    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;

private:
    std::shared_ptr<COperator> m_left;
    std::shared_ptr<COperator> m_right;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
