/*
 * Turns the schema of its single input into rows of text, so that column names and types can be
 * read like data; the block is built on the first GetNext and handed out again on later calls.
 */
#include "database/etl/operators/DescribeColumnsOperator.h"

#include "database/etl/operators/AdHocFunction.h"
#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/plan/PlanNode.h"
#include "database/etl/store/Table.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void CDescribeColumnsOperator::Init()
{
    input = TakeOnlyInput(*this, "CDescribeColumnsOperator::size() != 1");
}

std::shared_ptr<CBlock> CDescribeColumnsOperator::GetNext(std::int32_t)
{
    if (outputBlock)
        return outputBlock;
    // The input has to be pulled although none of its cells are read, because the column list
    // comes from the table it returns.
    const std::shared_ptr<AbstractTable> described = input->GetNext(-1)->table;
    outputBlock = std::make_shared<CBlock>();
    std::vector<ColumnDescription> columns;
    for (const char* name : {"TABLE_NAME", "COLUMN_NAME", "COLUMN_TYPE"})
        columns.push_back({name, ColumnType::STRING, 512, ColumnMetadataType::Plain, kColumnOptions});
    auto table = std::make_shared<CTable>(columns);
    outputBlock->table = table;
    for (std::uint64_t column = 0; column < described->getColumnCount(); ++column)
    {
        const ColumnMetadata entry = described->getColumnMetadata(column);
        // The output row number is the input column index, so the order of the input's columns is
        // kept.
        SetCellValue(*table, 0, column, std::string("--"));
        SetCellValue(*table, 1, column, entry.name);
        SetCellValue(*table, 2, column, ColumnTypeName(entry.dataType));
    }
    return outputBlock;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
