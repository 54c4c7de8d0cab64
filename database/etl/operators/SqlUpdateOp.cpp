/*
 * Updates database rows from the input block, running one parameterised statement per input row.
 * Init begins the statement text and GetNext completes it once the input table is there to supply
 * column types, so Init has to run once before the first pull. The order of SET columns followed
 * by condition columns ties everything together: the placeholders, the described variable types
 * and the values sent by WriteRows all follow it.
 */
#include "database/etl/operators/SqlUpdateOp.h"

#include <stdexcept>

#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/plan/ExecutorEngine.h"
#include "database/etl/plan/UpdatePlanNode.h"
#include "database/etl/store/AbstractTable.h"
#include "database/odbc/OtlStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

constexpr const char* kNodeCast = "CUpdatePlanNode::dynamic_cast<>";
constexpr int kArraySize = 1024;

}  // namespace

CSqlUpdateOp::CSqlUpdateOp(const std::shared_ptr<CPlanNode>& node) : COperator(node) {}

CSqlUpdateOp::~CSqlUpdateOp() = default;

void CSqlUpdateOp::Init()
{
    auto& node = NodeAs<CUpdatePlanNode>(planNode, kNodeCast);
    RequireChildCount(node, 1, "CSqlUpdateOp::size() != 1");
    // The plan node's reference is locked into a shared pointer, so this operator keeps its input
    // alive.
    inputOperator = node.children.front()->operatorRef.lock();
    children.push_back(inputOperator);
    writers = MakeColumnWriters(nullptr);
    statementText = "UPDATE " + node.tname + " SET ";
}

std::shared_ptr<CBlock> CSqlUpdateOp::GetNext(std::int32_t)
{
    // The statement is built by appending to its text and the rows are
    // sent once: a later pull does nothing.
    if (outputBlock || m_pulled)
        return outputBlock;
    // Set before the work starts, so a pull after a failed attempt returns the null block instead
    // of appending to the statement again.
    m_pulled = true;
    auto& node = NodeAs<CUpdatePlanNode>(planNode, kNodeCast);
    const std::shared_ptr<AbstractTable> input = inputOperator->GetNext(-1)->table;
    AbstractTable& table = *input;
    for (std::size_t i = 0; i < node.srcColumnNames.size(); ++i)
    {
        const std::int32_t column = table.getColumnIndex(node.srcColumnNames[i]);
        setColumns.push_back(column);
        // The alias is the column name in the target table, the source name the one in the input.
        // The alias list must be at least as long as the source list, or at() throws.
        setNames.push_back(node.aliasColumnNames.at(i));
        setTags.push_back(ColumnTypeTag(table, static_cast<std::uint64_t>(column)));
    }
    // Aliases price and qty, both integers, give "price=:_price<int>,qty=:_qty<int>". The tag
    // comes from the input column's type and tells OTL how to bind the variable.
    for (std::size_t i = 0; i < setNames.size(); ++i)
        statementText += (i == 0 ? "" : ",") + setNames[i] + "=:_" + setNames[i] + setTags[i];
    statementText += " WHERE ";
    std::vector<std::uint64_t> conditionColumns;
    // Source names a column of the input and target a column of the updated table. Several pairs
    // are joined with AND, so a row is changed only if all of them match.
    for (std::size_t i = 0; i < node.conditionPairs.size(); ++i)
    {
        const auto& [source, target] = node.conditionPairs[i];
        const auto column = static_cast<std::uint64_t>(table.getColumnIndex(source));
        conditionColumns.push_back(column);
        statementText += (i == 0 ? "" : " AND ") + target + " = :_" + target + ColumnTypeTag(table, column);
    }

    stream =
        std::make_unique<otl_nocommit_stream>(kArraySize, statementText.c_str(), *engine->GetConnection());
    int count = 0;
    const otl_var_desc* variables = stream->describe_in_vars(count);
    std::vector<std::int32_t> setTypes;
    std::vector<std::int32_t> conditionTypes;
    // Variables are described in statement order, so the first setColumns.size() belong to SET.
    // With 2 SET columns and 1 condition, variables 0 and 1 go to setTypes and 2 to
    // conditionTypes.
    for (int k = 0; k < count; ++k)
        (static_cast<std::size_t>(k) < setColumns.size() ? setTypes : conditionTypes)
            .push_back(variables[k].ftype);

    try
    {
        WriteRows(table, setTypes, conditionColumns, conditionTypes);
    }
    catch (const std::exception&)
    {
        // Rows written but not sent are dropped: the failing run rolls back,
        // and nothing may reach the database when the operator goes.
        stream->rewind();
        stream.reset();
        throw;
    }
    // The buffered rows go now, inside the run's transaction, not when the
    // network is destroyed after the commit.
    stream->flush();
    stream->close();
    return outputBlock;
}

void CSqlUpdateOp::WriteRows(AbstractTable& table, const std::vector<std::int32_t>& setTypes,
                             const std::vector<std::uint64_t>& conditionColumns,
                             const std::vector<std::int32_t>& conditionTypes)
{
    // Each pass supplies one full set of variables, SET values first and then condition values.
    // Changing this order would bind values to the wrong placeholders.
    for (std::uint64_t row = 0; row < table.getRowCount(); ++row)
    {
        for (std::size_t k = 0; k < setColumns.size(); ++k)
        {
            const auto column = static_cast<std::uint64_t>(setColumns[k]);
            WriterFor(writers, setTypes.at(k))(*stream, table, column, row,
                                               table.getColumnMetadata(column).metadataType);
        }
        for (std::size_t k = 0; k < conditionColumns.size(); ++k)
        {
            const std::uint64_t column = conditionColumns[k];
            const ColumnMetadata metadata = table.getColumnMetadata(column);
            // UUID condition cells have a writer of their own, so their described type is not
            // consulted.
            if (IsUuidColumn(metadata.dataType))
                WriteUuidCell(*stream, table, column, row);
            else
                WriterFor(writers, conditionTypes.at(k))(*stream, table, column, row, metadata.metadataType);
        }
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
