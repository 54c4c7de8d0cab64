/*
 * Hands its input's block through and, for one function name, records a change sequence number
 * found in that block. Init takes the single child, and GetNext pulls the block once and keeps it.
 * The CSN action works on a small record that must have its engine, table and parsed parameters
 * before Store is called.
 */
#include "database/etl/operators/ParameterOperator.h"

#include <stdexcept>

#include "database/etl/operators/AdHocFunction.h"
#include "database/etl/operators/CsnParameters.h"
#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/operators/ScanSupport.h"
#include "database/etl/plan/ParameterPlanNode.h"
#include "database/etl/store/AbstractTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void CParameterOperator::Init()
{
    input = TakeOnlyInput(*this, "CParameterOperator::size() != 1");
}

std::shared_ptr<CBlock> CParameterOperator::GetNext(std::int32_t)
{
    // Repeated calls end here, so the input is pulled once and a stored CSN is not written again.
    if (outputBlock)
        return outputBlock;
    const auto& node = NodeAs<CParameterPlanNode>(planNode, "CParameterPlanNode::dynamic_cast<>");
    outputBlock = input->GetNext(-1);
    // Any other function name leaves the operator a plain pass-through.
    if (node.fnName == "CSN_FRAGMENT_FN_OUT")
    {
        CCSNOutOperator record;
        record.engine = engine;
        record.table = outputBlock->table;
        CCSNOutOperator::Parse(record, node.parameters);
        CCSNOutOperator::Store(record);
    }
    return outputBlock;
}

void CCSNOutOperator::Parse(CCSNOutOperator& record, const Json::Value& parameters)
{
    const auto texts = StringParameters(parameters, 3, "CCSNOutOperator:", "CCSNOutOperator: object[");
    record.procedureKey1 = texts[0];
    record.procedureKey2 = texts[1];
    record.csnColumn = texts[2];
}

void CCSNOutOperator::Store(CCSNOutOperator& record)
{
    // The column is looked up before the row count is tested, so the lookup takes place for an
    // empty table too.
    const auto column = static_cast<std::uint64_t>(record.table->getColumnIndex(record.csnColumn));
    // The row count must be tested first, since an empty table has no row 0 to ask about.
    if (record.table->getRowCount() == 0 || record.table->isNull(column, 0))
        return;
    const auto value = GetCellValue<std::int64_t>(*record.table, column, 0);
    StoreCsn(*record.engine, record.procedureKey1, record.procedureKey2, value);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
