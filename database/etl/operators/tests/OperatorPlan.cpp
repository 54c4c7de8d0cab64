/*
 * Builds tables from literal cells, runs plan texts over them through the real engine and turns
 * the results back into text for comparison. A CPlanRun replaces the creator for scan nodes, so a
 * scan named "src" returns the table that the test put into sources under that name. Values live
 * as codes in per-column dictionaries, so both writing and reading a cell go through the
 * dictionary of its column. Tests fill sources and the engine's resources first, then run the
 * plan, then inspect blocks and operators.
 */
#include "database/etl/operators/tests/OperatorPlan.h"

#include <stdexcept>

#include "database/etl/operators/CellCopy.h"
#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/operators/ValueDispatch.h"
#include "database/etl/plan/PlanNode.h"
#include "database/etl/plan/PlanText.h"
#include "database/etl/store/BaseDictionary.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
{

std::shared_ptr<CTable> MakeTable(const std::vector<TestColumn>& columns,
                                  const std::vector<std::vector<Cell>>& rows)
{
    std::vector<ColumnDescription> descriptions;
    for (const auto& column : columns)
        descriptions.push_back({column.name, column.type, 512, ColumnMetadataType::Plain, kColumnOptions});
    auto table = std::make_shared<CTable>(descriptions);
    // Without rows the table still has its columns. Cells are written up to the length of the
    // given row, so a row should supply a cell for each column.
    for (std::size_t row = 0; row < rows.size(); ++row)
        for (std::size_t column = 0; column < rows[row].size(); ++column)
            PutCell(*table, column, row, rows[row][column]);
    return table;
}

void PutCell(AbstractTable& table, std::uint64_t column, std::uint64_t row, const Cell& cell)
{
    // Handled before the type dispatch, so a null can be put into a column type that has no test
    // form below.
    if (cell.kind == Cell::Kind::Null)
    {
        table.setNullValue0(column, row);
        return;
    }
    VisitValueType(table.getColumnDescription(column, 0).dataType,
                   [&]<class T>()
                   {
                       // The cast to a reference throws std::bad_cast if the dictionary does not
                       // hold the column's value type.
                       auto& dictionary = dynamic_cast<BaseDictionary<T>&>(*table.getDictionary(column, 0));
                       // The column type decides which member of the cell is read, and the cell's
                       // kind is not compared with it. A number put into a text column would be
                       // stored as the empty text, so the literals in a test have to fit their
                       // columns.
                       if constexpr (std::is_integral_v<T>)
                           table.setSurrogateValue0(column, row,
                                                    dictionary.getCodeForValue(static_cast<T>(cell.number)));
                       else if constexpr (std::is_same_v<T, std::string>)
                           table.setSurrogateValue0(column, row, dictionary.getCodeForValue(cell.text));
                       else if constexpr (std::is_same_v<T, brix_blob_t>)
                       {
                           const auto& text = cell.text;
                           table.setSurrogateValue0(
                               column, row,
                               dictionary.getCodeForValue(brix_blob_t(text.begin(), text.end())));
                       }
                       else
                           throw std::invalid_argument("PutCell: no test form for the column type");
                   });
}

std::string HexText(const std::string& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const char byte : bytes)
    {
        // char may be signed, and a byte such as A8 would then be negative and give an index
        // outside the digits. As unsigned it is 168: 168 >> 4 is 10, "A", and 168 & 15 is 8, "8".
        const auto value = static_cast<unsigned char>(byte);
        text += kDigits[value >> 4];
        text += kDigits[value & 15];
    }
    return text;
}

std::vector<std::vector<std::string>> Rows(AbstractTable& table)
{
    std::vector<std::vector<std::string>> rows;
    for (std::uint64_t row = 0; row < table.getRowCount(); ++row)
    {
        std::vector<std::string> cells;
        for (std::uint64_t column = 0; column < table.getColumnCount(); ++column)
        {
            // Checked before decoding, since a null cell has no value to look up. A text cell with
            // the content "null" looks the same in the result.
            if (table.isNullValue(column, row))
            {
                cells.push_back("null");
                continue;
            }
            cells.push_back(VisitValueType(
                table.getColumnDescription(column, row).dataType,
                [&]<class T>()
                {
                    const auto& dictionary =
                        dynamic_cast<const BaseDictionary<T>&>(*table.getDictionary(column, row));
                    // Blobs are shown as hexadecimal digits; other types use the text form their
                    // dictionary supplies.
                    if constexpr (std::is_same_v<T, brix_blob_t>)
                    {
                        const brix_blob_t bytes =
                            dictionary.getValueForCode(table.getSurrogateValue(column, row));
                        return HexText(std::string(bytes.begin(), bytes.end()));
                    }
                    else
                        return dictionary.getStringForCode(table.getSurrogateValue(column, row));
                }));
        }
        rows.push_back(cells);
    }
    return rows;
}

CTestSourceOperator::CTestSourceOperator(const std::shared_ptr<CPlanNode>& node,
                                         std::shared_ptr<AbstractTable> table)
    : COperator(node), m_table(std::move(table))
{
    // CPlanRun looks the table up with operator[], which yields an empty pointer for a name the
    // test did not prepare. Failing here names the node.
    if (!m_table)
        throw std::invalid_argument("no prepared table for node " + node->name);
    // Remembers the columns with their present dictionaries, because the domains may replace those
    // before the first pull.
    for (std::uint64_t column = 0; column < m_table->getColumnCount(); ++column)
        m_prepared.push_back(m_table->getColumnSpec(column, 0));
}

void CTestSourceOperator::Init()
{
    planNode->ComputeRoots();
    engine->GetRegisteredTables()[m_table] = 0;
}

// The first pull builds the block and later ones return the same block, whatever block id is asked
// for. The pulls counter also counts the repeated calls.
std::shared_ptr<CBlock> CTestSourceOperator::GetNext(std::int32_t)
{
    ++pulls;
    if (!outputBlock)
    {
        // The prepared codes belong to the prepared dictionaries; a column
        // whose dictionary the domains replaced gets its values re-coded.
        CTable prepared(m_prepared);
        // The codes are saved under the old dictionaries before anything is overwritten, because
        // the loop below writes back into m_table itself. The saved table is the target of this
        // copy and the source of the next.
        for (std::uint64_t row = 0; row < m_table->getRowCount(); ++row)
            CopyRow(prepared, *m_table, row, row);
        for (std::uint64_t column = 0; column < m_table->getColumnCount(); ++column)
            if (m_table->getDictionary(column, 0) != m_prepared[column].dictionary)
                for (std::uint64_t row = 0; row < m_table->getRowCount(); ++row)
                    CopyCellByValue(prepared, column, row, *m_table, column, row);
        outputBlock = std::make_shared<CBlock>();
        outputBlock->table = m_table;
    }
    return outputBlock;
}

CColumnDomain CTestSourceOperator::ComputeDomain(const std::string& columnName)
{
    return OwnColumnDomain(*this, m_table, columnName);
}

CPlanRun::CPlanRun()
{
    COperatorFactory factory;
    // The lambda captures this, so the CPlanRun must stay at its address while the engine may
    // create operators. It reads sources at creation time, which lets tests fill the map after
    // construction but before the run.
    factory.SetCreator(PlanNodeType::SCAN_PLAN_NODE, [this](const std::shared_ptr<CPlanNode>& node)
                       { return std::make_shared<CTestSourceOperator>(node, sources[node->name]); });
    engine = std::make_unique<CExecutorEngine>(std::move(factory));
}

// The engine runs the whole plan first and the named operator is asked for its block afterwards,
// so the node need not be the last one. Exceptions from parsing or running pass through to the
// test.
std::shared_ptr<CBlock> CPlanRun::Run(const std::string& planText, const std::string& nodeName)
{
    engine->Run(ParsePlanText(planText));
    return Operator(nodeName).GetNext(-1);
}

// Parsing is inside the try block as well, so an error in the plan text is also returned as a
// message.
std::string CPlanRun::Failure(const std::string& planText)
{
    try
    {
        engine->Run(ParsePlanText(planText));
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return {};
}

COperator& CPlanRun::Operator(const std::string& nodeName)
{
    // An unknown name makes at() throw std::out_of_range. The pointer from lock() is released when
    // the function returns, so the reference is valid just as long as something else, such as the
    // engine's run, keeps the operator alive.
    return *engine->nodesById.at(engine->nodeIdsByName.at(nodeName))->operatorRef.lock();
}

// The table name "t" is a filler, since the test source is found by node name. Column names are
// pasted in without escaping and must not contain quotes or backslashes.
std::string SourceNode(const std::vector<std::string>& columns)
{
    std::string text = R"({"type":"SCAN_PLAN_NODE","table":"t","columns":[)";
    for (std::size_t i = 0; i < columns.size(); ++i)
        text += (i == 0 ? "\"" : ",\"") + columns[i] + "\"";
    return text + "]}";
}

// The members follow a comma that is added here, so they must not be empty or start with one. Node
// "x" with the members "bits":"ip" ends as "x":{"type":...,"bits":"ip"} with the edge ["src","x"].
std::string SingleInputPlan(const std::vector<std::string>& sourceColumns, const std::string& nodeName,
                            const std::string& nodeType, const std::string& members)
{
    return R"({"nodes":{"src":)" + SourceNode(sourceColumns) + ",\"" + nodeName + R"(":{"type":")" +
           nodeType + "\"," + members + R"(}},"edges":[["src",")" + nodeName + "\"]]}";
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL::Testing
