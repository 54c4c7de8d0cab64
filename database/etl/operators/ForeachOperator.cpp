/*
 * Hands the whole input table to the plan node's function object and joins its results with the
 * pass-through columns. Init asks the function for columns of its own, and that decides the path:
 * without them GetNext copies cells into a new table, with them it builds a view over the input
 * and the own table. Process may fill positions with the input row behind each output row, which
 * is how pass-through cells find their place.
 */
#include "database/etl/operators/ForeachOperator.h"

#include <mutex>

#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/operators/TaskStatusFunctions.h"
#include "database/etl/operators/TransformRID2String.h"
#include "database/etl/plan/ExecutorEngine.h"
#include "database/etl/plan/ForeachPlanNode.h"
#include "database/etl/store/Table.h"
#include "database/etl/store/VTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void RegisterForeachFunctions()
{
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            CForeachFunctionFactory::Register(0, [] { return std::make_shared<CMergeTaskStatus>(); });
            CForeachFunctionFactory::Register(1, [] { return std::make_shared<CTransformTaskStatus>(); });
            CForeachFunctionFactory::Register(2, [] { return std::make_shared<CTransformRID2String>(); });
        });
}

void CForeachOperator::Init()
{
    planNode->ComputeRoots();
    RequireChildCount(*planNode, 1, "CForeachOperator::size() != 1");
    m_input = planNode->children.front()->operatorRef.lock();
    children.push_back(m_input);
    auto& node = NodeAs<CForeachPlanNode>(planNode, "CColumnsOperator::dynamic_cast<>");
    node.function->GetOwnTableColumns(m_ownColumns);
    // Created here and not in GetNext because ComputeDomain also works on this table.
    if (!m_ownColumns.empty())
        m_ownTable = std::make_shared<CTable>(m_ownColumns);
}

CColumnDomain CForeachOperator::ComputeDomain(const std::string& columnName)
{
    if (m_ownColumns.empty() || children.empty())
        return COperator::ComputeDomain(columnName);
    const auto& passThrough = planNode->srcColumnNames;
    // Pass-through columns keep the child's domain; other names are looked up in the own table,
    // after it is entered among the engine's tables.
    if (std::find(passThrough.begin(), passThrough.end(), columnName) != passThrough.end())
        return children.front()->ComputeDomain(columnName);
    if (columnName.empty())
        return {};
    engine->GetRegisteredTables()[m_ownTable] = 1;
    return OwnColumnDomain(*this, m_ownTable, columnName);
}

std::shared_ptr<CBlock> CForeachOperator::GetNext(std::int32_t)
{
    if (outputBlock)
        return outputBlock;
    const auto input = m_input->GetNext(-1)->table;
    auto& node = NodeAs<CForeachPlanNode>(planNode, "CColumnsOperator::dynamic_cast<>");
    CForeachFunction& function = *node.function;
    const auto& passThrough = node.srcColumnNames;

    if (m_ownColumns.empty())
    {
        outputBlock = std::make_shared<CBlock>();
        std::vector<ColumnSpec> specs;
        function.GetResultColumns(*input, specs);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> copies;
        for (const auto& name : passThrough)
        {
            const auto column = static_cast<std::uint64_t>(input->getColumnIndex(name));
            // Pass-through columns come after the function's: two result columns and two names
            // give destinations 2 and 3.
            specs.push_back(input->getColumnSpec(column, 0));
            copies.emplace_back(column, specs.size() - 1);
        }
        auto output = std::make_shared<CTable>(specs);
        outputBlock->table = output;
        function.engine = engine;
        std::vector<std::uint64_t> positions;
        function.Process(*input, *output, positions);
        // Without this return, a function that wrote no rows and left positions empty would have
        // the whole input copied in below.
        if (output->getRowCount() == 0)
            return outputBlock;
        for (const auto& [column, destination] : copies)
        {
            // Positions {2, 5} fill output rows 0 and 1 from input rows 2 and 5. Empty positions
            // mean that output row n belongs to input row n.
            if (!positions.empty())
                for (std::size_t k = 0; k < positions.size(); ++k)
                    CopyCell(*output, *input, column, positions[k], destination, k);
            else
                for (std::uint64_t row = 0; row < input->getRowCount(); ++row)
                    CopyCell(*output, *input, column, row, destination, row);
        }
        return outputBlock;
    }

    function.engine = engine;
    std::vector<std::uint64_t> positions;
    function.Process(*input, *m_ownTable, positions);
    // The view takes one row list per table. The own table is read in its own order, so positions
    // {4, 4, 7} put own rows 0, 1, 2 beside input rows 4, 4, 7.
    std::vector<std::uint64_t> identity(positions.size());
    for (std::size_t k = 0; k < identity.size(); ++k)
        identity[k] = k;
    std::vector<std::string> names = passThrough;
    const std::vector<std::uint64_t> inputColumns = ColumnIndexes(*input, passThrough);
    const std::vector<std::string> ownNames = GetColumnNames(*m_ownTable);
    names.insert(names.end(), ownNames.begin(), ownNames.end());
    outputBlock = std::make_shared<CBlock>();
    outputBlock->table = std::make_shared<CVTable>(
        std::vector<std::shared_ptr<AbstractTable>>{input, m_ownTable},
        std::vector<std::vector<std::uint64_t>>{inputColumns, ColumnIndexes(*m_ownTable, ownNames)}, names,
        std::vector<std::vector<std::uint64_t>>{positions, identity});
    return outputBlock;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
