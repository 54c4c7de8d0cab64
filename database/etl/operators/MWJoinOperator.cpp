/*
 * Joins one fact table with several dimension tables in a single pass over the fact rows. GetNext
 * pulls all inputs, builds a hash multimap per dimension, and probes every map with each fact row.
 * Matches are recorded as row positions, one list per input, and the output is a CVTable over the
 * input tables and these lists. ComputeDomain separately unifies the domains of joined key
 * columns. Input numbers index children, tables and positions alike.
 */
#include "database/etl/operators/MWJoinOperator.h"

#include <algorithm>

#include "database/etl/operators/HashTable.h"
#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/plan/MWJoinPlanNode.h"
#include "database/etl/store/VTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

// Tells whether all dimensions join on the same set of fact columns. The lists are sorted as
// copies, so the order of the names does not count: (a, b) and (b, a) are the same clause, (a) and
// (a, b) are not. No dimensions at all count as the same.
bool SameFactClause(const std::map<std::uint64_t, CMWJoinPlanNode::DimensionJoin>& dimensions)
{
    if (dimensions.empty())
        return true;
    auto first = dimensions.begin()->second.factKeyColumns;
    std::sort(first.begin(), first.end());
    for (const auto& [input, dimension] : dimensions)
    {
        auto keys = dimension.factKeyColumns;
        if (keys.size() != first.size())
            return false;
        std::sort(keys.begin(), keys.end());
        if (keys != first)
            return false;
    }
    return true;
}

// The caller supplies the error text, so that the exception tells which side of the clause has an
// unknown name.
std::uint64_t InputNumber(const CMWJoinPlanNode& node, const std::string& name, const char* message)
{
    const auto found = node.inputIndexByKey.find(name);
    if (found == node.inputIndexByKey.end())
        throw std::runtime_error(message);
    return found->second;
}

}  // namespace

void CMWJoinOperator::Init()
{
    planNode->ComputeRoots();
    NodeAs<CMWJoinPlanNode>(planNode, "CMWJoinOperator::dynamic_cast<>");
    // A join needs the fact input and at least one dimension.
    if (planNode->children.size() < 2)
        throw std::runtime_error("CMWJoinOperator::size() < 2");
    TakeChildOperators();
}

// Goes through every join clause and unifies the domains of its key columns pair by pair, then
// answers for the requested column. The lookup has to come last so that it follows the
// unification. Names are translated to each child's root names first, since the children are asked
// by those.
CColumnDomain CMWJoinOperator::ComputeDomain(const std::string& columnName)
{
    const auto& node = NodeAs<CMWJoinPlanNode>(planNode, "CMWJoinOperator::dynamic_cast<>");
    for (std::size_t c = 0; c < node.clauseInputs.size(); ++c)
    {
        const auto first =
            InputNumber(node, node.clauseInputs[c].first, "Cannot find table index for left table");
        const auto second =
            InputNumber(node, node.clauseInputs[c].second, "Cannot find table index for right table");
        const auto& [firstKeys, secondKeys] = node.clauseKeyColumns[c];
        // Keys are paired by position; surplus names on the longer side are ignored.
        for (std::size_t k = 0; k < firstKeys.size() && k < secondKeys.size(); ++k)
        {
            CColumnDomain left =
                children.at(first)->ComputeDomain(node.children.at(first)->GetRootOfColumnName(firstKeys[k]));
            CColumnDomain right = children.at(second)->ComputeDomain(
                node.children.at(second)->GetRootOfColumnName(secondKeys[k]));
            UnifyDomains(*this, left, right);
        }
    }
    return FindChildDomain(columnName);
}

std::shared_ptr<CBlock> CMWJoinOperator::GetNext(std::int32_t)
{
    if (outputBlock)
        return outputBlock;
    std::vector<std::shared_ptr<AbstractTable>> tables;
    // All inputs are pulled before the wall clock starts, so their work is not part of elapsedMs.
    for (const auto& child : children)
        tables.push_back(child->GetNext(-1)->table);
    const std::int64_t wallStart = WallNanosecondsNow();
    const auto& node = NodeAs<CMWJoinPlanNode>(planNode, "CMWHashJoinOperator::dynamic_cast<>");
    const auto& fact = tables.at(node.factInput);
    const bool sameFactClause = SameFactClause(node.dimensionJoins);

    struct Dimension
    {
        // Number of the input table. It differs from the index in dimensions once the fact input
        // was skipped: with fact input 0, dimensions[0] is input 1.
        std::uint64_t input;
        std::vector<std::uint64_t> factKeys;
        // Maps a dimension key to its row numbers; rows with duplicate keys are all kept and each
        // gives its own match.
        JoinHashMultimap map;
    };
    std::vector<Dimension> dimensions;
    const std::clock_t hashStart = std::clock();
    for (std::uint64_t input = 0; input < tables.size(); ++input)
    {
        if (input == node.factInput)
            continue;
        const auto found = node.dimensionJoins.find(input);
        if (found == node.dimensionJoins.end())
            throw std::runtime_error("cannot find dimension id in plan node");
        const auto& table = *tables[input];
        const auto keys = ColumnIndexes(table, found->second.dimensionKeyColumns);
        Dimension dimension{input, {}, {}};
        dimension.map.reserve(table.getRowCount());
        const std::clock_t start = std::clock();
        for (std::uint64_t row = 0; row < table.getRowCount(); ++row)
            dimension.map.emplace(MakeKeyTuple(table, keys, row), static_cast<std::int32_t>(row));
        StatisticsEntry entry = MakeEntry(*this, "phash", "", start);
        entry.rowCount = table.getRowCount();
        stepStatistics.push_back(entry);
        dimensions.push_back(std::move(dimension));
    }
    stepStatistics.push_back(MakeEntry(*this, "hash", "", hashStart));
    // Only joins in which all dimensions use the same fact columns are supported; others stop
    // here, before any probing.
    if (!sameFactClause)
        throw std::runtime_error("sameFactClause == false");

    // Each dimension is probed with the fact columns in its own key order.
    for (auto& dimension : dimensions)
    {
        const auto& join = node.dimensionJoins.at(dimension.input);
        dimension.factKeys = ColumnIndexes(*fact, join.factKeyColumns);
        // Key pairs are matched only if both columns use the same dictionary. The check covers
        // every pair before the first probe, so a mismatch cannot leave a partial result.
        for (std::size_t j = 0; j < join.factKeyColumns.size(); ++j)
            if (fact->getDictionaryByName(join.factKeyColumns[j]) !=
                tables[dimension.input]->getDictionaryByName(join.dimensionKeyColumns[j]))
                throw std::runtime_error("Node " + node.name + ": columns with name '" +
                                         join.factKeyColumns[j] + "' and '" + join.dimensionKeyColumns[j] +
                                         "' do not share same dicts.");
    }

    // Entry n of every list together describes output row n. The reservation assumes one match per
    // fact row; the lists grow when there are more.
    std::vector<std::vector<std::uint64_t>> positions(tables.size());
    for (auto& list : positions)
        list.reserve(fact->getRowCount());
    const std::clock_t probeStart = std::clock();
    std::vector<std::vector<std::uint64_t>> matches(dimensions.size());
    for (std::uint64_t row = 0; row < fact->getRowCount(); ++row)
    {
        // Starts at 1 because it is a product: 2 matches in one dimension and 3 in another give 6
        // output rows. A single dimension without a match makes it 0, and the fact row is dropped
        // as in an inner join.
        std::uint64_t combinations = 1;
        for (std::size_t d = 0; d < dimensions.size(); ++d)
        {
            // The match lists are reused between fact rows, so the previous row's matches must go
            // first.
            matches[d].clear();
            const auto range =
                dimensions[d].map.equal_range(MakeKeyTuple(*fact, dimensions[d].factKeys, row));
            for (auto match = range.first; match != range.second; ++match)
                matches[d].push_back(static_cast<std::uint64_t>(match->second));
            combinations *= matches[d].size();
        }
        if (combinations == 0)
            continue;
        // An odometer whose fastest wheel is the lowest dimension.
        std::vector<std::size_t> wheel(dimensions.size(), 0);
        // With matches 4, 9 in the first dimension and 1, 3 in the second, the rows come out as
        // (4, 1), (9, 1), (4, 3), (9, 3).
        for (std::uint64_t combination = 0; combination < combinations; ++combination)
        {
            for (std::size_t d = 0; d < dimensions.size(); ++d)
                positions[dimensions[d].input].push_back(matches[d][wheel[d]]);
            for (std::size_t d = 0; d < dimensions.size(); ++d)
            {
                // A wheel that still has matches ends the step; one that ran out returns to 0 and
                // carries into the next dimension.
                if (++wheel[d] < matches[d].size())
                    break;
                wheel[d] = 0;
            }
        }
        // The fact row is repeated once per combination, which keeps its list as long as those of
        // the dimensions.
        positions[node.factInput].insert(positions[node.factInput].end(), combinations, row);
    }
    StatisticsEntry probe = MakeEntry(*this, "probe", "", probeStart);
    probe.rowCount = fact->getRowCount();
    stepStatistics.push_back(probe);
    for (const auto& list : positions)
        if (list.size() != positions.front().size())
            throw std::runtime_error("CMWJoinOperator::GetNext() different size of result positions.");

    std::vector<std::vector<std::uint64_t>> sources;
    std::vector<std::string> names;
    for (std::uint64_t input = 0; input < tables.size(); ++input)
    {
        std::vector<std::string> sourceNames;
        // An input without column pairs adds no output column but still gets an empty entry,
        // because sources must have one entry per table. Output names are collected in the same
        // order, input by input.
        if (input < node.inputColumnPairs.size())
            for (const auto& [source, output] : node.inputColumnPairs[input])
            {
                sourceNames.push_back(source);
                names.push_back(output);
            }
        sources.push_back(ColumnIndexes(*tables[input], sourceNames));
    }
    outputBlock = std::make_shared<CBlock>();
    // No cell values are copied in this method; the result is described by the input tables, the
    // chosen columns and the row positions.
    outputBlock->table = std::make_shared<CVTable>(tables, sources, names, positions);
    elapsedMs = static_cast<std::uint64_t>(WallMillisecondsSince(wallStart));
    return outputBlock;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
