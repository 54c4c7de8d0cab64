/*
 * Runs a table scan: completes the plan node's SQL, reads the result into the output table in one
 * pass and records row counts and timings. GetNext pulls the child operators first, because a
 * placeholder may turn into a condition built from their tables; the expand methods then leave the
 * finished text in the shared member query. Once the stream is open, MatchResultColumns checks its
 * columns against the output table and fills readTypes, which the read loop uses side by side with
 * the positions it returns. Imprint and duplicate checks follow after the stream is closed. The
 * block is kept, so a later pull returns it without reading again.
 */
#include <ctime>
#include <map>
#include <set>
#include <stdexcept>

#include <boost/algorithm/string/replace.hpp>

#include "database/etl/operators/CsnParameters.h"
#include "database/etl/operators/DuplicateValuesDetector.h"
#include "database/etl/operators/ImprintOnOperator.h"
#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/operators/ScanSupport.h"
#include "database/etl/operators/SqlScanOp.h"
#include "database/etl/operators/WhereClause.h"
#include "database/etl/plan/ExecutorEngine.h"
#include "database/etl/plan/ScanPlanNode.h"
#include "database/etl/resource/ListOfIdResource.h"
#include "database/etl/store/Table.h"
#include "database/odbc/OtlStream.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

constexpr int kSelectBufferRows = 5000;
// These limits are inclusive and count list entries: 100 ids still go into the query text as
// single values, while 101 take the temporary table or the intervals.
constexpr std::size_t kIdListInListLimit = 100;
constexpr std::size_t kDimensionFilterInListLimit = 50;
constexpr std::size_t kIdListRangeLimit = 25;

// Replaces every occurrence of the placeholder; text that does not contain it comes back
// unchanged.
std::string Replaced(const std::string& text, const std::string& placeholder, const std::string& by)
{
    return boost::algorithm::replace_all_copy(text, placeholder, by);
}

// Passing nullopt for rows leaves the entry without a row count, as the two partial timings in
// GetNext do.
StatisticsEntry Entry(const CPlanNode& node, const std::string& label, std::int64_t elapsed,
                      std::optional<std::uint64_t> rows)
{
    StatisticsEntry entry;
    entry.label = label;
    entry.name = node.name;
    entry.type = static_cast<std::int32_t>(node.type);
    entry.elapsedMs = static_cast<std::uint64_t>(elapsed);
    entry.rowCount = rows;
    return entry;
}

}  // namespace

std::shared_ptr<CBlock> CSqlScanOp::GetNext(std::int32_t)
{
    if (outputBlock)
        return outputBlock;
    outputBlock = std::make_shared<CBlock>();
    outputBlock->table = outputTable;
    CScanPlanNode& node = ScanNode();

    std::map<std::string, std::shared_ptr<CBlock>> inputs;
    // Children are keyed by plan node name, the name by which a WHERE fragment looks them up. With
    // two children of the same name both are pulled, but emplace keeps the block of the first.
    for (const auto& child : children)
        inputs.emplace(child->GetPlanNode()->name, child->GetNext(-1));

    // The clocks start after the children have run, so the scan's own figures leave out the time
    // spent in its inputs.
    const std::clock_t cpuStart = std::clock();
    const std::int64_t wallStart = WallNanosecondsNow();
    // With no usage parameters this loop does nothing, and query is run as it stood before the
    // call.
    for (const auto& [placeholder, parameter] : node.usageParameters)
        ExpandUsageParameter(placeholder, parameter, inputs);

    const std::int64_t openStart = WallNanosecondsNow();
    // Streamed: the loop below only fills the output table, and whatever else
    // the scan runs on the connection runs before the open or after the close.
    otl_nocommit_stream stream;
    // OTL's LOB stream mode works with a buffer of one row, so a scan with a blob column fetches
    // row by row; other scans fetch up to 5,000 rows at a time. The modes are set before the open,
    // which is when they take effect.
    stream.set_lob_stream_mode(hasBlobColumn);
    stream.set_result_mode(otl_result_mode::streamed);
    stream.open(hasBlobColumn ? 1 : kSelectBufferRows, query.c_str(), *engine->GetConnection());
    // Must come before the first read: it fills readTypes and throws if the query and the output
    // table do not fit together.
    const std::vector<std::uint64_t> positions = MatchResultColumns(stream);

    CDuplicateValuesDetector detector(std::dynamic_pointer_cast<CScanPlanNode>(planNode), outputTable.get(),
                                      engine);
    // Stays null when imprints are off, which is why both later uses test the pointer.
    std::unique_ptr<CImprintOnScan> imprint;
    if (engine->ImprintsEnabled())
        imprint = std::make_unique<CImprintOnScan>(
            outputTable,
            ImprintKeys{node.duplicateKeys.empty() ? std::string() : node.duplicateKeys.front(),
                        node.duplicateValues},
            engine);
    rowsSinceFlush = 0;
    const std::int64_t loopStart = WallNanosecondsNow();
    while (!stream.eof())
    {
        const auto row = static_cast<std::uint64_t>(nextRow++);
        // The stream hands out values strictly in select-list order. This loop relies on positions
        // following that order, which MatchResultColumns has verified by name.
        for (std::size_t j = 0; j < positions.size(); ++j)
            readers.at(readTypes[j])(stream, *outputTable, positions[j], row);
        // Runs once the row's selected values are stored but before the computed columns of that
        // row are filled.
        if (imprint)
            imprint->ComputeImprintIfRequired(row);
        // The output table is both source and target here, so a computed column can draw on the
        // values just read for the same row.
        for (const auto& function : adHocFunctions)
            function->Compute(*outputTable, row, *outputTable, row);
        // The limit is tested after the row is stored: with a rowLimit of 3, rows 0, 1 and 2 are
        // kept and the loop ends without asking the stream for more.
        if (++rowsSinceFlush >= rowLimit)
            break;
    }
    outputTable->compactDictionaries();
    stream.close();
    rowsSinceFlush = 0;

    // nextRow was advanced once per stored row, so it now stands one past the last row index.
    const auto rows = static_cast<std::uint64_t>(nextRow);
    elapsedMs = static_cast<std::uint64_t>(WallMillisecondsSince(wallStart));
    rowCount = rows;
    sqlText = query;
    // The first entry holds CPU time and the second wall time, both for the whole scan under an
    // empty label. The two after them split the wall time: one from the start of the loop, one
    // from before the open. Both also cover the dictionary compaction and the close, as they are
    // taken afterwards.
    stepStatistics.push_back(
        Entry(node, "", static_cast<std::int64_t>(CpuMillisecondsSince(cpuStart)), rows));
    stepStatistics.push_back(Entry(node, "", WallMillisecondsSince(wallStart), rows));
    stepStatistics.push_back(Entry(node, "loop_otl_eof()", WallMillisecondsSince(loopStart), std::nullopt));
    stepStatistics.push_back(
        Entry(node, "otl_open() + loop_otl_eof()", WallMillisecondsSince(openStart), std::nullopt));

    AfterRead();
    if (imprint)
        imprint->CheckImprint(node.table);
    ReportDuplicates(detector);
    return outputBlock;
}

// Picks the expansion by function name. Returns false for a name it does not know and leaves query
// untouched.
bool CSqlScanOp::ExpandUsageParameter(const std::string& placeholder, const UsageParameter& parameter,
                                      const std::map<std::string, std::shared_ptr<CBlock>>& inputs)
{
    const CScanPlanNode& node = ScanNode();
    if (parameter.fnName == "WHERE_FRAGMENT_FN")
        ExpandWhereFragment(placeholder, parameter, inputs);
    else if (parameter.fnName == "CSN_FRAGMENT_FN")
    {
        const auto [planName, tableName] = ParseCsnParameters(parameter.parameters);
        query = Replaced(node.sql, placeholder, BuildCsnFragment(*engine, planName, tableName));
    }
    else if (parameter.fnName == "ID_LIST_FRAGMENT_FN")
        ExpandIdList(placeholder, parameter);
    else if (parameter.fnName == "DIM_FILTER_FRAGMENT_FN")
        ExpandDimensionFilter(placeholder, parameter);
    else
        return false;
    return true;
}

// Turns each (node name, column) pair into a pair of that child's table and column, then lets
// CWhereClause build the filter. A node name that is not among the executed children throws, as
// there would be no data to filter by.
void CSqlScanOp::ExpandWhereFragment(const std::string& placeholder, const UsageParameter& parameter,
                                     const std::map<std::string, std::shared_ptr<CBlock>>& inputs)
{
    const CScanPlanNode& node = ScanNode();
    CWhereClause clause;
    for (const auto& [nodeName, column] : parameter.nodeColumns)
    {
        const auto input = inputs.find(nodeName);
        if (input == inputs.end())
            throw std::runtime_error("CScanOperator: cannot find operator " + nodeName +
                                     " among executed nodes; required for parameter " + placeholder);
        clause.pairs.push_back({input->second->table, column});
    }
    // The temporary table route needs permission from the engine, a join form of the SQL, a table
    // name and exactly one pair. With two pairs the condition is written into the query text.
    if (engine->TemporaryTablesAllowed() && !node.sqlJoin.empty() && clause.pairs.size() == 1 &&
        !node.table.empty())
    {
        clause.BuildWithTemporaryTable(*engine, node.table);
        // An empty temporary table name after the build means that the clause holds a condition
        // text instead, so the plain SQL is used. Otherwise the placeholder in the join SQL
        // becomes the table's name.
        query = clause.temporaryTableName.empty()
                    ? Replaced(node.sql, placeholder, clause.conditionText)
                    : Replaced(node.sqlJoin, placeholder, clause.temporaryTableName);
        return;
    }
    clause.BuildCondition();
    query = Replaced(node.sql, placeholder, clause.conditionText);
}

// Chooses the form of the filter by list length. For example, 40 ids become a WHERE condition on
// single values; 300 ids go to a temporary table if the node has a join form, and otherwise become
// intervals.
void CSqlScanOp::ExpandIdList(const std::string& placeholder, const UsageParameter& parameter)
{
    const CScanPlanNode& node = ScanNode();
    const auto texts =
        StringParameters(parameter.parameters, 2, "ID_LIST_FRAGMENT_FN::", "ID_LIST_FRAGMENT_FN: object[");
    const std::string& column = texts[0];
    const std::vector<std::int32_t>& ids = GetResource<CListOfIdResource>(*engine, texts[1])->ids;
    // An empty list means no restriction: the placeholder disappears and the scan reads without an
    // id filter.
    if (ids.empty())
        query = Replaced(node.sql, placeholder, "");
    else if (ids.size() <= kIdListInListLimit)
        query = Replaced(node.sql, placeholder, " WHERE " + BuildIdFilter(column, {}, ids, {}));
    else if (!node.sqlJoin.empty())
        query = Replaced(node.sqlJoin, placeholder,
                         FillIdTemporaryTable(*engine, "tbl_id_list_fragment", "id", ids));
    else
    {
        // The set sorts the ids and drops duplicates before the intervals are formed. The length
        // tests above count duplicates, so a list of 150 entries with only 80 distinct ids still
        // gets here.
        const IdIntervals intervals =
            ComputeIntervals(std::set<std::int32_t>(ids.begin(), ids.end()), kIdListRangeLimit);
        query = Replaced(
            node.sql, placeholder,
            " WHERE " + BuildIdFilter(column, intervals.ranges, intervals.singles, intervals.exclusions));
    }
}

// Applies the filter pushed down to this scan, if there is one. The condition starts with AND, not
// WHERE as in ExpandIdList, so the node's SQL must already have a condition in front of the
// placeholder.
void CSqlScanOp::ExpandDimensionFilter(const std::string& placeholder, const UsageParameter& parameter)
{
    const CScanPlanNode& node = ScanNode();
    const auto texts = StringParameters(parameter.parameters, 1,
                                        "DIM_FILTER_FRAGMENT_FN::", "DIM_FILTER_FRAGMENT_FN: object [");
    const std::string& column = texts[0];
    // Sets the unfiltered query first. The early return and both logged cases below keep it, so
    // the scan then reads more rows rather than failing.
    query = Replaced(node.sql, placeholder, "");
    if (!pushDownFilter)
        return;
    const std::vector<std::int32_t>& keys = pushDownFilter->keys;
    if (keys.empty())
        LogEtlError("CSqlScanOp::GetNext(): Detected push-down filter without data.");
    else if (node.sqlJoin.empty())
        LogEtlError("CSqlScanOp::GetNext(): Detected wrong plan. Missing SqlJoin statement for table '" +
                    node.table + "'.");
    else if (keys.size() <= kDimensionFilterInListLimit)
        query = Replaced(node.sql, placeholder, " AND " + BuildIdFilter(column, {}, keys, {}));
    else
        query = Replaced(node.sqlJoin, placeholder,
                         FillIdTemporaryTable(*engine, "tbl_list_filter_fragment_skey", "skey", keys));
}

// Compares the described result columns with the output table and returns the table index for each
// result column, in select order. Each table column must be either returned by the query or
// computed by an ad hoc function, and any misfit throws before a row is read.
std::vector<std::uint64_t> CSqlScanOp::MatchResultColumns(otl_nocommit_stream& stream)
{
    int count = 0;
    const otl_var_desc* described = stream.describe_out_vars(count);
    std::map<std::string, std::int32_t> resultTypes;
    std::vector<std::string> resultNames;
    for (int i = 0; i < count; ++i)
    {
        // A name returned twice takes one slot in the map but two in the list, so the size
        // comparison further down rejects it.
        resultTypes[described[i].name] = described[i].ftype;
        resultNames.push_back(described[i].name);
    }

    std::set<std::string> computed;
    for (const auto& function : adHocFunctions)
        computed.insert(function->column);
    std::vector<std::string> matchedNames;
    std::vector<std::uint64_t> matchedIndexes;
    std::vector<std::uint64_t> selectedIndexes;
    readTypes.clear();
    for (std::uint64_t column = 0; column < outputTable->getColumnCount(); ++column)
    {
        const std::string name = outputTable->getColumnNameFromIndex(column);
        // selectedIndexes collects the columns expected from the query, whether or not the query
        // returns them; matchedIndexes collects those it does return.
        if (computed.count(name) == 0)
            selectedIndexes.push_back(column);
        const auto result = resultTypes.find(name);
        if (result != resultTypes.end())
        {
            const ColumnType type = outputTable->getColumnMetadata(column).dataType;
            const std::int32_t readType = OtlTypeOfColumnType(type);
            // Types must be equal, with one exception: an integer result may fill a bigint column,
            // since each of its values fits. The value is then read as bigint, because readTypes
            // takes the table's type.
            if (result->second != readType && !(result->second == OtlInt && readType == OtlBigint))
                throw std::runtime_error("CSqlScanOp::GetNext(): Data types of column " + name +
                                         " are different (sql-type: " + std::to_string(result->second) +
                                         ", table-type: " + ColumnTypeName(type) + ")");
            readTypes.push_back(readType);
            matchedNames.push_back(name);
            matchedIndexes.push_back(column);
        }
        else if (computed.count(name) == 0)
            throw std::runtime_error("CSqlScanOp::GetNext(): Cannot find column name " + name +
                                     " in the select_clause or adHoc list");
    }

    if (resultNames.size() != matchedNames.size())
        throw std::runtime_error(
            "CSqlScanOp::GetNext(): number of columns from select_clause is different to "
            "expected number of columns in select_clause");
    // Same names in another order would put values into the wrong columns, since the read loop
    // goes by position alone.
    for (std::size_t i = 0; i < resultNames.size(); ++i)
        if (resultNames[i] != matchedNames[i])
            throw std::runtime_error("CSqlScanOp::GetNext(): column on position " + std::to_string(i) +
                                     " has different name. Column name in select_clause is " +
                                     resultNames[i] + ". Expected name is " + matchedNames[i] +
                                     ". Different ordering of column names.");
    // A table of 5 columns with 2 ad hoc functions therefore needs exactly 3 columns from the
    // query.
    if (adHocFunctions.size() + resultNames.size() != outputTable->getColumnCount())
        throw std::runtime_error(
            "CSqlScanOp::GetNext(): adHoc.size() + select_clause.size() != tbl.columns()");
    // A computed column that the query also returns would be in matchedIndexes but not in
    // selectedIndexes.
    if (selectedIndexes != matchedIndexes)
        throw std::runtime_error("CSqlScanOp::GetNext(): mismatch in indices");
    return matchedIndexes;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
