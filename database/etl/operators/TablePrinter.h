#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/etl/plan/Operator.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// A diagnostic sink: writes the node's name, the row count and the first
/// 200 rows of its input as a framed text table to standard output, and
/// returns no block.
class CTablePrinter final : public COperator
{
public:
    using COperator::COperator;

    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;

    std::vector<std::string> printColumns;
    std::uint64_t maxRows = 200;

private:
    std::shared_ptr<COperator> m_input;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
