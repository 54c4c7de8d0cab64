/*
 * Supports scan operators that filter by identifier, either with an inline SQL condition or with a
 * temporary table filled with the identifiers. Further helpers check the JSON parameters of a
 * fragment function, match requested column names with known ones and log duplicate values as a
 * warning. The functions keep no state between calls, so results travel through return values and
 * reference arguments. Column and table names go into the SQL text exactly as passed, without
 * quoting.
 */
#include "database/etl/operators/ScanSupport.h"

#include <stdexcept>

#include <boost/algorithm/string/predicate.hpp>

#include "database/dal/TemporaryTable.h"
#include "database/dal/TemporaryTableBatch.h"
#include "database/etl/operators/DuplicateValuesDetector.h"
#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/plan/ExecutorEngine.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

// Appends to the text in place, so the caller writes the surrounding parentheses; an empty list
// adds nothing.
void AppendJoined(std::string& text, const std::vector<std::int32_t>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        if (i != 0)
            text += ",";
        text += std::to_string(values[i]);
    }
}

// Rows of the temporary table per INSERT statement.
constexpr std::uint64_t kTemporaryRowsPerInsert = 250;

}  // namespace

// The first match in requested order ends the search, so a name listed twice in different case
// still gives one entry. For requested {"Id", "CSN"} and name "csn" the entry is called "CSN".
// found is only ever set to true here, so the caller must initialise it.
void AddKnownColumn(const std::vector<std::string>& requested, std::vector<ColumnMetadata>& metadata,
                    const std::string& name, ColumnType type, bool& found)
{
    for (const auto& column : requested)
    {
        if (!boost::algorithm::iequals(column, name))
            continue;
        ColumnMetadata entry;
        entry.name = column;
        entry.dataType = type;
        entry.valueSize = 512;
        entry.metadataType = ColumnMetadataType::Plain;
        entry.options = kColumnOptions;
        metadata.push_back(entry);
        found = true;
        return;
    }
}

std::string BuildIdFilter(const std::string& column, const std::vector<IdRange>& ranges,
                          const std::vector<std::int32_t>& ids, const std::vector<std::int32_t>& exclusions)
{
    // The outer parentheses hold the or-terms together, because "and" binds tighter than "or" in
    // SQL. With column C, range 1 to 5, ids 8 and 9 and exclusion 3 the result is "((C between 1
    // and 5) or C in(8,9)) and (C not in(3))".
    std::string text = "(";
    for (std::size_t i = 0; i < ranges.size(); ++i)
    {
        if (i != 0)
            text += " or ";
        text += "(" + column + " between " + std::to_string(ranges[i].first) + " and " +
                std::to_string(ranges[i].second) + ")";
    }
    if (!ranges.empty() && !ids.empty())
        text += " or ";
    if (!ids.empty())
    {
        text += column + " in(";
        AppendJoined(text, ids);
        text += ")";
    }
    text += ")";
    if (!exclusions.empty())
    {
        if (!ranges.empty())
            text += " and ";
        text += "(" + column + " not in(";
        AppendJoined(text, exclusions);
        text += "))";
    }
    return text;
}

std::vector<std::string> StringParameters(const Json::Value& parameters, Json::ArrayIndex count,
                                          const std::string& head, const std::string& element)
{
    if (!parameters.isArray())
        throw std::runtime_error(head + " is not array");
    // The exact count is checked before the loop, so each index below is known to exist.
    if (parameters.size() != count)
        throw std::runtime_error(head + " size != " + std::to_string(count));
    std::vector<std::string> texts;
    for (Json::ArrayIndex i = 0; i < count; ++i)
    {
        // The element text must bring its own opening bracket: with "p[" and a number in second
        // place the message reads "p[1] is not string".
        if (!parameters[i].isString())
            throw std::runtime_error(element + std::to_string(i) + "] is not string");
        texts.push_back(parameters[i].asString());
    }
    return texts;
}

void ReportDuplicates(const CDuplicateValuesDetector& detector)
{
    // The pairs decide whether anything is logged; the limit of 10 applies to the message text
    // only.
    std::vector<DuplicatePair> pairs;
    detector.Detect(pairs);
    if (!pairs.empty())
        LogEtlWarning(detector.FormatDuplicates(pairs, 10));
}

std::string IdColumnDefinitions(const std::string& column)
{
    return "(" + column + " INT, PRIMARY KEY (" + column + "))";
}

std::string IdInsertPrefix(const std::string& tableName, const std::string& column)
{
    return "INSERT INTO " + tableName + " (" + column + ") VALUES ";
}

std::string FillIdTemporaryTable(IExecutorEngine& engine, const std::string& baseName,
                                 const std::string& column, const std::vector<std::int32_t>& values)
{
    // Table and batch share the engine's connection, because a session's temporary table is
    // visible to that session alone.
    otl_connect& connection = *engine.GetConnection();
    CTemporaryTable table(connection, engine.GetDatabaseType(), baseName);
    table.Create(IdColumnDefinitions(column));
    CTemporaryTableBatch batch(connection, engine.GetDatabaseType(), kTemporaryRowsPerInsert);
    // The prefix uses the table's own name, not baseName, since the two differ. 600 values go out
    // as three statements of 250, 250 and 100 rows.
    batch.InsertRows(values, values.size(), IdInsertPrefix(table.GetName(), column), {"<int>"});
    return table.GetName();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
