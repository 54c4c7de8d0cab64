/*
 * Inserts the input block into a table through multi-row INSERT statements. Init creates the ad
 * hoc functions and a side table for their results. GetNext resolves the input columns, builds the
 * statement head, computes the side table, runs the imprint check and only then sends rows. Input
 * columns come first and computed columns second in the column list, the placeholders and the
 * written values alike, and these three must stay in step. Row numbers of the side table equal
 * those of the input.
 */
#include "database/etl/operators/SqlWriteOp.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "database/etl/invoker/DimensionTableImprints.h"
#include "database/etl/metadata/ColumnMetadataBuilder.h"
#include "database/etl/operators/ImprintOnInsert.h"
#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/operators/SqlOperatorFailure.h"
#include "database/etl/plan/ExecutorEngine.h"
#include "database/etl/plan/InsertPlanNode.h"
#include "database/etl/store/AbstractDictionary.h"
#include "database/etl/store/Table.h"
#include "database/odbc/OtlStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

constexpr const char* kNodeCast = "CInsertPlanNode::dynamic_cast<>";

// Puts the connection's maximum long-value size back when the inserts end,
// also when they fail.
class CLongSizeRestore
{
public:
    // Takes the size to put back as an argument, because the connection may already have been
    // given a larger one by the time the guard is made.
    CLongSizeRestore(otl_connect& connection, int size) : m_connection(connection), m_size(size) {}
    ~CLongSizeRestore() { m_connection.set_max_long_size(m_size); }
    CLongSizeRestore(const CLongSizeRestore&) = delete;
    CLongSizeRestore& operator=(const CLongSizeRestore&) = delete;

private:
    otl_connect& m_connection;
    int m_size;
};

}  // namespace

// The registry must be filled before Init, which creates the node's functions from it.
CSqlWriteOp::CSqlWriteOp(const std::shared_ptr<CPlanNode>& node) : COperator(node)
{
    RegisterAdHocFunctions(functionRegistry);
}

void CSqlWriteOp::Init()
{
    auto& node = NodeAs<CInsertPlanNode>(planNode, kNodeCast);
    RequireChildCount(node, 1, "CSqlWriteOp::size() != 1");
    inputOperator = node.children.front()->operatorRef.lock();
    children.push_back(inputOperator);
    tableName = node.tname;
    // Keeps the number of variables per statement in bounds: 2 columns make 500 x 2 = 1,000
    // variables, 10 columns make 50 x 10 = 500. Computed columns are not counted here.
    rowsPerStatement = node.columnPairs.size() <= 2 ? 500 : 50;
    // Without an engine the writers are made with no connection, so Init does not depend on one
    // being set.
    writers = MakeColumnWriters(engine != nullptr ? engine->GetConnection() : nullptr);

    CColumnMetadataBuilder builder;
    for (const auto& scalar : node.scalars)
    {
        auto function = CreateAdHocFunction(functionRegistry, scalar.second);
        adHocFunctions.push_back(function);
        builder.CreateMetadata(function->GetOutputType(), function->column, false, false, 512);
    }
    std::vector<ColumnMetadata> metadata = builder.TakeMetadata();
    // A function's non-zero code replaces the metadata type chosen by the builder; zero keeps it.
    // Indexing by i relies on one metadata entry per function, in the same order.
    for (std::size_t i = 0; i < adHocFunctions.size(); ++i)
        if (const std::int32_t code = adHocFunctions[i]->GetMetadataCode(); code != 0)
            metadata[i].metadataType = static_cast<ColumnMetadataType>(code);
    adHocTable = std::make_shared<CTable>(metadata);
}

std::shared_ptr<CBlock> CSqlWriteOp::GetNext(std::int32_t)
{
    // Also prevents a second insert: a later pull gets the kept block and sends nothing.
    if (outputBlock)
        return outputBlock;
    const auto inputBlock =
        inputOperator->GetNext(planNode->childOutputs.empty() ? -1 : planNode->childOutputs[0]);
    const std::shared_ptr<AbstractTable> input = inputBlock->table;
    auto& node = NodeAs<CInsertPlanNode>(planNode, kNodeCast);
    inputColumns.clear();
    for (const auto& pair : node.columnPairs)
        inputColumns.push_back(input->getColumnIndex(pair.first));
    // Needs inputColumns to be resolved first, as the type tags are looked up through them.
    BuildStatementText(*input);

    outputBlock = std::make_shared<CBlock>();
    outputBlock->table = input;
    const std::uint64_t rows = input->getRowCount();
    // An empty input ends here, before any imprint check, SQL or statistics entry.
    if (rows == 0)
        return outputBlock;

    // Every function walks the whole input before the first value is computed, so a result may
    // depend on more than its own row.
    for (const auto& function : adHocFunctions)
        function->Walk(*input, *adHocTable);
    StatisticsEntry entry{node.name, node.name, static_cast<std::int32_t>(node.type), {}, {}, {}, {}};
    const std::clock_t cpuStart = std::clock();
    const std::int64_t wallStart = WallNanosecondsNow();

    otl_connect& connection = *engine->GetConnection();
    const int initialLongSize = connection.get_max_long_size();
    const std::uint64_t longSize = LongValueSize(*input);
    const bool longValues = longSize > 0;
    // The limit is only raised. A block whose largest value already fits leaves the connection as
    // it is, but longValues still forces one set per execution.
    if (longValues && static_cast<std::uint64_t>(initialLongSize) < longSize)
        connection.set_max_long_size(static_cast<int>(longSize));

    // The side table is filled completely before the first insert, so a failing function stops the
    // run before any row is sent.
    for (std::uint64_t row = 0; row < rows; ++row)
        for (const auto& function : adHocFunctions)
            function->Compute(*input, row, *adHocTable, row);
    CheckImprint(input);

    try
    {
        CLongSizeRestore restore(connection, initialLongSize);
        const auto total = static_cast<std::int64_t>(rows);
        // With 1,230 rows at 500 per statement, rest is 230 and groups is 2: one statement of 500
        // rows takes rows 0 to 999 in an array of 2 sets, and a second of 230 rows takes the
        // others.
        const std::int64_t rest = total % rowsPerStatement;
        // A statement's rows are sent in parameter arrays of up to
        // rowsPerStatement sets; an array holds no more sets than the block
        // fills, since every set reserves room for its variables' largest
        // values. A long-value block sends one set per execution.
        const std::int64_t groups = (total - rest) / rowsPerStatement;
        if (groups > 0)
            InsertRows(*input, rowsPerStatement, longValues ? 1 : std::min(groups, rowsPerStatement), 0,
                       static_cast<std::uint64_t>(total - rest));
        // The remainder needs its own statement, because the number of rows is fixed in the VALUES
        // text.
        if (rest != 0)
            InsertRows(*input, rest, 1, static_cast<std::uint64_t>(total - rest),
                       static_cast<std::uint64_t>(total));
    }
    catch (const std::exception& error)
    {
        // The failure is logged with the node's name and passed on, so the caller still sees it.
        LogOperatorFailure(node.name, error);
        throw;
    }

    // The operator's own figure is wall time, while the statistics entry below gets CPU time.
    elapsedMs = static_cast<std::uint64_t>(WallMillisecondsSince(wallStart));
    rowCount = rows;
    writtenRowCount = rows;
    entry.elapsedMs = CpuMillisecondsSince(cpuStart);
    entry.rowCount = rows;
    entry.secondRowCount = rows;
    stepStatistics.push_back(entry);
    return outputBlock;
}

// Column numbers start at 0 and row numbers at 1; together they make each placeholder unique, so 3
// columns and 50 rows give 150 different names. Placeholders run row by row, the order in which
// WriteRow supplies values.
std::string CSqlWriteOp::ValuesText(std::int64_t rows) const
{
    std::string text;
    for (std::int64_t r = 1; r <= rows; ++r)
    {
        text += '(';
        for (std::size_t j = 0; j < boundColumns.size(); ++j)
        {
            if (j != 0)
                text += ',';
            text += ':' + std::to_string(j) + '_' + std::to_string(r) + typeTags[j];
        }
        text += r == rows ? ");" : "),";
    }
    return text;
}

void CSqlWriteOp::BuildStatementText(AbstractTable& input)
{
    auto& node = NodeAs<CInsertPlanNode>(planNode, kNodeCast);
    statementHead = "insert into " + tableName + " (";
    for (std::size_t i = 0; i < node.columnPairs.size(); ++i)
        statementHead += (i == 0 ? "" : ",") + node.columnPairs[i].second;
    // The comma is left out only when there are no input columns and this is the first computed
    // one.
    for (std::size_t i = 0; i < adHocFunctions.size(); ++i)
        statementHead += (i == 0 && node.columnPairs.empty() ? "" : ",") + adHocFunctions[i]->column;
    statementHead += ") values ";

    // Cleared and refilled in the order of the column list above, since ValuesText takes one
    // placeholder per entry.
    boundColumns.clear();
    typeTags.clear();
    for (const std::int64_t column : inputColumns)
    {
        boundColumns.push_back(input.getColumnNameFromIndex(static_cast<std::uint64_t>(column)));
        typeTags.push_back(ColumnTypeTag(input, static_cast<std::uint64_t>(column)));
    }
    for (std::uint64_t column = 0; column < adHocTable->getColumnCount(); ++column)
    {
        boundColumns.push_back(adHocTable->getColumnNameFromIndex(column));
        typeTags.push_back(ColumnTypeTag(*adHocTable, column));
    }
}

// Looks at every non-null cell of each blob column, so its cost grows with the number of rows.
std::uint64_t CSqlWriteOp::LongValueSize(AbstractTable& input)
{
    bool found = false;
    std::uint64_t largest = 0;
    for (const std::int64_t index : inputColumns)
    {
        const auto column = static_cast<std::uint64_t>(index);
        if (getDataType(input.getColumnDataType(column)) != DataType::BlobType)
            continue;
        found = true;
        for (std::uint64_t row = 0; row < input.getRowCount(); ++row)
            if (!input.isNullValue(column, row))
                largest = std::max(largest, input.getDictionary(column, row)
                                                ->getValueSizeInBytes(input.getSurrogateValue(column, row)));
    }
    if (!found)
        return 0;
    // A blob column holding only nulls or empty values gives 1 rather than 0, so the caller still
    // treats the block as one with long values.
    return std::max<std::uint64_t>(largest, 1);
}

void CSqlWriteOp::CheckImprint(const std::shared_ptr<AbstractTable>& input)
{
    if (!engine->ImprintsEnabled())
        return;
    const auto imprints = GetResource<CDimensionTableImprints>(*engine, "dimFingerprint");
    auto& node = NodeAs<CInsertPlanNode>(planNode, kNodeCast);
    CImprintOnInsert check(input, DimensionKey{node.dimensionKeyColumn, node.dimensionValueColumns});
    check.Run(*imprints, tableName);
}

void CSqlWriteOp::InsertRows(AbstractTable& input, std::int64_t rows, std::int64_t arraySize,
                             std::uint64_t first, std::uint64_t last)
{
    // A separate write connection is preferred when the engine has one; otherwise the inserts
    // share the ordinary connection.
    otl_connect* connection = engine->GetWriteConnection();
    if (connection == nullptr)
        connection = engine->GetConnection();
    const std::string statement = statementHead + ValuesText(rows);
    otl_nocommit_stream stream(static_cast<int>(arraySize), statement.c_str(), *connection);
    int count = 0;
    const otl_var_desc* variables = stream.describe_in_vars(count);
    variableTypes.clear();
    // Only the variables of the statement's first row are looked at. The other rows repeat the
    // same type tags, so these types hold for them too.
    for (std::size_t k = 0; k < inputColumns.size() && static_cast<int>(k) < count; ++k)
        variableTypes.push_back(variables[k].ftype);
    // The range has to be a multiple of the statement's row count, or the last set would stay
    // incomplete. GetNext passes either whole groups or exactly the remainder.
    for (std::uint64_t row = first; row < last; ++row)
        WriteRow(stream, input, row);
    // Sets in a partly filled array go out at the close. With 3,500 rows at 50 per statement there
    // are 70 sets: 50 fill one array and 20 are left for this call.
    stream.close();
}

// Writes one row's values, input columns before computed ones, to match the placeholders.
void CSqlWriteOp::WriteRow(otl_nocommit_stream& stream, AbstractTable& input, std::uint64_t row)
{
    for (std::size_t k = 0; k < inputColumns.size(); ++k)
    {
        const auto column = static_cast<std::uint64_t>(inputColumns[k]);
        const ColumnMetadata metadata = input.getColumnMetadata(column);
        if (IsUuidColumn(metadata.dataType))
            WriteUuidCell(stream, input, column, row);
        else
            WriterFor(writers, variableTypes.at(k))(stream, input, column, row, metadata.metadataType);
    }
    for (std::uint64_t column = 0; column < adHocTable->getColumnCount(); ++column)
    {
        const ColumnMetadata metadata = adHocTable->getColumnMetadata(column);
        if (IsUuidColumn(metadata.dataType))
            WriteUuidCell(stream, *adHocTable, column, row);
        else
            WriterFor(writers, OtlTypeOfColumnType(metadata.dataType))(stream, *adHocTable, column, row,
                                                                       metadata.metadataType);
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
