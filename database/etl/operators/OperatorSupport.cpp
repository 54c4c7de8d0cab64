/*
 * Gives plan operators their common steps: checking and fetching inputs, finding columns, merging
 * column dictionaries, and reporting statistics and log lines. An operator calls TakeOnlyInput
 * while it is set up, which fills its children list, and PullInput later reads from that list. The
 * functions keep no state of their own; whatever they change belongs to the operator or the
 * domains passed in.
 */
#include "database/etl/operators/OperatorSupport.h"

#include <stdexcept>

#include <spdlog/spdlog.h>

#include "database/etl/plan/ColumnDomain.h"
#include "database/etl/plan/Operator.h"
#include "database/etl/plan/PlanNode.h"
#include "database/etl/store/AbstractTable.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void RequireChildCount(const CPlanNode& node, std::size_t count, const std::string& message)
{
    if (node.children.size() != count)
        throw std::runtime_error(message);
}

// Result i belongs to names[i], and a repeated name yields its index again, so callers can walk
// both lists side by side.
std::vector<std::uint64_t> ColumnIndexes(const AbstractTable& table, const std::vector<std::string>& names)
{
    std::vector<std::uint64_t> indexes;
    indexes.reserve(names.size());
    for (const auto& name : names)
        indexes.push_back(static_cast<std::uint64_t>(table.getColumnIndex(name)));
    return indexes;
}

// The start must be a std::clock() reading taken before the measured work, as the entry holds
// processor time and not wall time.
StatisticsEntry MakeEntry(const COperator& op, const std::string& label, const std::string& letter,
                          std::clock_t start)
{
    StatisticsEntry entry;
    entry.label = label;
    entry.name = op.nodeName;
    entry.type = static_cast<std::int32_t>(op.nodeType);
    entry.letter = letter;
    entry.elapsedMs = CpuMillisecondsSince(start);
    return entry;
}

void UnifyDomains(COperator& op, CColumnDomain& left, CColumnDomain& right)
{
    // Compares the pointers, not the contents: two dictionaries with equal values still count as
    // different and are merged.
    if (left.dictionary == right.dictionary)
        return;
    // Must come before the assignment below, because the old left dictionary tells which table
    // columns are to be switched.
    op.ReplaceDictionaryInTables(left.dictionary, right.dictionary);
    left.dictionary = right.dictionary;
    COperator::ApplyDomainDictionary(left);
    COperator::ApplyDomainDictionary(right);
}

namespace
{

void LogEtl(spdlog::level::level_enum level, const std::string& text)
{
    const auto logger = ::Brix::Common::TraceLog::LoggersModuleState::GetLoggerForScope(
        ::Brix::Common::TraceLog::LoggerScope::Etl);
    if (logger->should_log(level))
        logger->log(level, text);
}

}  // namespace

void LogEtlError(const std::string& text)
{
    LogEtl(spdlog::level::err, text);
}

void LogEtlWarning(const std::string& text)
{
    LogEtl(spdlog::level::warn, text);
}

CColumnDomain OwnColumnDomain(const COperator& op, const std::shared_ptr<AbstractTable>& table,
                              const std::string& columnName)
{
    // No column is looked up for an empty name, so the table may even be null in that case.
    if (columnName.empty())
        return {};
    CColumnDomain domain;
    domain.sources.push_back({table, columnName});
    domain.dictionary = table->getDictionaryByName(columnName);
    domain.nodeName = op.nodeName;
    domain.columnName = columnName;
    return domain;
}

std::shared_ptr<COperator> TakeOnlyInput(COperator& op, const std::string& message)
{
    RequireChildCount(*op.planNode, 1, message);
    // The node holds its operator weakly, so the child operator must already exist and be kept
    // alive elsewhere until this point. The children list then shares ownership of it.
    auto input = op.planNode->children.front()->operatorRef.lock();
    op.children.push_back(input);
    return input;
}

// children and childOutputs run in parallel: entry i of the second is the block id to ask child i
// for. An index past either list throws std::out_of_range.
std::shared_ptr<AbstractTable> PullInput(COperator& op, std::size_t child)
{
    const auto block = op.children.at(child)->GetNext(op.planNode->childOutputs.at(child));
    // Turns a missing block or table into an error that names the node and the input, so callers
    // can use the result without a null test.
    if (!block || !block->table)
        throw std::runtime_error("Node " + op.nodeName + ": input " + std::to_string(child) +
                                 " gave no table");
    return block->table;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
