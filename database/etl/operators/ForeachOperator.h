#pragma once

#include <memory>
#include <vector>

#include "database/etl/plan/Operator.h"
#include "database/etl/store/ColumnDescription.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class CTable;

/// Runs the node's per-row function over its input. A function without own
/// table columns fills a new table of its columns followed by the
/// pass-through "columns"; one with an own table writes its rows there and
/// the result is a view of the pass-through columns of the input rows it
/// names beside the own table.
class CForeachOperator final : public COperator
{
public:
    using COperator::COperator;

    void Init() override;
    std::shared_ptr<CBlock> GetNext(std::int32_t blockId) override;
    CColumnDomain ComputeDomain(const std::string& columnName) override;

private:
    std::shared_ptr<COperator> m_input;
    std::shared_ptr<CTable> m_ownTable;
    std::vector<ColumnSpec> m_ownColumns;
};

/// Registers the foreach function classes with their factory, once per process.
void RegisterForeachFunctions();

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
