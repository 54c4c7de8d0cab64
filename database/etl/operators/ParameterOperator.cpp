#include "database/etl/operators/ParameterOperator.h"

#include <stdexcept>

#include "database/etl/operators/AdHocFunction.h"
#include "database/etl/operators/CsnParameters.h"
#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/plan/ParameterPlanNode.h"
#include "database/etl/store/AbstractTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void CParameterOperator::Init()
{
    RequireChildCount(*planNode, 1, "CParameterOperator::size() != 1");
    input = planNode->children.front()->operatorRef.lock();
    children.push_back(input);
}

std::shared_ptr<CBlock> CParameterOperator::GetNext(std::int32_t)
{
    if (outputBlock)
        return outputBlock;
    const auto& node = NodeAs<CParameterPlanNode>(planNode, "CParameterPlanNode::dynamic_cast<>");
    outputBlock = input->GetNext(-1);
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
    if (!parameters.isArray())
        throw std::runtime_error("CCSNOutOperator: is not array");
    if (parameters.size() != 3)
        throw std::runtime_error("CCSNOutOperator: size != 3");
    for (Json::ArrayIndex i = 0; i < parameters.size(); ++i)
        if (!parameters[i].isString())
            throw std::runtime_error("CCSNOutOperator: object[" + std::to_string(i) + "] is not string");
    record.procedureKey1 = parameters[0].asString();
    record.procedureKey2 = parameters[1].asString();
    record.csnColumn = parameters[2].asString();
}

void CCSNOutOperator::Store(CCSNOutOperator& record)
{
    const auto column = static_cast<std::uint64_t>(record.table->getColumnIndex(record.csnColumn));
    if (record.table->getRowCount() == 0 || record.table->isNull(column, 0))
        return;
    const auto value = GetCellValue<std::int64_t>(*record.table, column, 0);
    StoreCsn(*record.engine, record.procedureKey1, record.procedureKey2, value);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
