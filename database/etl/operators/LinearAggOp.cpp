/*
 * Groups the rows of one input by key columns and writes aggregates per group into a new table.
 * GetNext pulls the input, lays out the output columns, and configures one aggregate per requested
 * function. It then either treats the whole input as one group or builds a multimap from key to
 * row numbers and walks it group by group. The walk returns a GroupRows list, from which the key
 * cells are filled in last. The finished block is kept and returned by later calls.
 */
#include "database/etl/operators/LinearAggOp.h"

#include "database/etl/operators/Aggregate.h"
#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/plan/AggregationPlanNode.h"
#include "database/etl/store/MultiHashMap.h"
#include "database/etl/store/Table.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

/// The output rows of one group: its first input row and the range of
/// output rows it wrote.
struct GroupRows
{
    // Input row whose key cells stand for the whole group; any member would do, since they share
    // the key.
    std::uint64_t firstRow;
    std::uint64_t outputRow;
    std::uint64_t outputCount;
};

// Walks the map one key at a time, lets the aggregates write their values, and returns where each
// group's rows landed. Key cells are left to the caller. K must be the key count the map was built
// with, because the downcast below is unchecked.
template <std::size_t K>
std::vector<GroupRows> AggregateGroups(AbstractTable& input, AbstractTable& output,
                                       CAggregationPlanNode& node,
                                       const std::vector<std::uint64_t>& destinations,
                                       AbstractHashMap& hashMap)
{
    const auto& aggregates = node.aggregates;
    std::shared_ptr<CAggregate> fullAggregate;
    for (const auto& aggregate : aggregates)
    {
        if (aggregate->m_full)
        {
            // The size of the whole list is tested, so the position of the FULL aggregate among
            // the others does not matter. It has to stand alone because it decides how many rows a
            // group writes, while the others write one.
            if (aggregates.size() > 1)
                throw std::runtime_error(
                    "FULL aggregate function cannot be mixed with other aggregate function.");
            fullAggregate = aggregate;
            break;
        }
    }
    const auto& map = static_cast<MultiHashMap<K>&>(hashMap).map;
    std::vector<GroupRows> groups;
    groups.reserve(map.size());
    std::uint64_t outputRow = 0;
    auto entry = map.begin();
    while (entry != map.end())
    {
        // Entries with equal keys lie next to each other in a multimap, so this range is the
        // complete group, and its end is the start of the next one.
        const auto range = map.equal_range(entry->first);
        std::vector<std::uint64_t> rows;
        rows.reserve(10);
        for (auto member = range.first; member != range.second; ++member)
            rows.push_back(static_cast<std::uint64_t>(member->second));
        // The group has at least the row of the current entry, so front() is valid. One output row
        // is the default; the FULL branch replaces the count.
        GroupRows group{rows.front(), outputRow, 1};
        if (fullAggregate)
        {
            CAggregate& a = *fullAggregate;
            a.Process(rows, input, output, destinations.front(), outputRow);
            // Each reference column gets one cell per selected row, written downwards from the
            // group's first output row. Process must run before this, as it provides the selected
            // rows.
            for (std::size_t i = 0; i < a.m_refSrcColumns.size(); ++i)
                for (std::size_t k = 0; k < a.m_selectedRows.size(); ++k)
                    CopyCell(output, input, a.m_refSrcColumns[i], a.m_selectedRows[k], a.m_refDstColumns[i],
                             outputRow + k);
            group.outputCount = a.m_selectedRows.size();
        }
        else
        {
            for (std::size_t index = 0; index < aggregates.size(); ++index)
            {
                CAggregate& a = *aggregates[index];
                a.Process(rows, input, output, destinations[index], outputRow);
                // Reference cells come from the row this aggregate selected, so two aggregates of
                // one group may take them from different input rows.
                for (std::size_t i = 0; i < a.m_refSrcColumns.size(); ++i)
                    CopyCell(output, input, a.m_refSrcColumns[i], a.m_selectedRow, a.m_refDstColumns[i],
                             outputRow);
            }
        }
        // Keeps the groups' output ranges adjacent: groups that write 2, 1 and 3 rows start at
        // rows 0, 2 and 3.
        outputRow += group.outputCount;
        groups.push_back(group);
        entry = range.second;
    }
    return groups;
}

// Builds the multimap and aggregates over it, timing both steps for the statistics: hash reports
// the input rows, agg the groups. The map ends with this call; the returned groups hold plain row
// numbers and do not depend on it.
template <std::size_t K>
std::vector<GroupRows> GroupAndAggregate(AbstractTable& input, AbstractTable& output,
                                         CAggregationPlanNode& node, const std::vector<std::uint64_t>& keys,
                                         const std::vector<std::uint64_t>& destinations,
                                         StatisticsEntry& hash, StatisticsEntry& agg, const COperator& op)
{
    MultiHashMap<K> map;
    std::clock_t start = std::clock();
    FillMultiHashMap<K>(input, keys, map);
    hash = MakeEntry(op, "hash", "", start);
    hash.rowCount = input.getRowCount();
    start = std::clock();
    auto groups = AggregateGroups<K>(input, output, node, destinations, map);
    agg = MakeEntry(op, "agg", "", start);
    agg.secondRowCount = groups.size();
    return groups;
}

}  // namespace

void CLinearAggOp::Init()
{
    planNode->ComputeRoots();
    NodeAs<CAggregationPlanNode>(planNode, "CLinearAggOp::dynamic_cast<>");
    RequireChildCount(*planNode, 1, "CLinearAggOp::size() != 1");
    m_input = planNode->children.front()->operatorRef.lock();
    children.push_back(m_input);
}

std::shared_ptr<CBlock> CLinearAggOp::GetNext(std::int32_t)
{
    if (outputBlock)
        return outputBlock;
    const auto input = PullInput(*this, 0);
    auto& node = NodeAs<CAggregationPlanNode>(planNode, "CLinearAggOp::dynamic_cast<>");
    // The clocks start after the input was pulled, so the time spent in that pull is not counted
    // here.
    const std::clock_t operatorStart = std::clock();
    const std::int64_t wallStart = WallNanosecondsNow();

    std::vector<ColumnSpec> specs;
    // Appends an output column with the type data of an input column but a new name, and returns
    // its position in the output.
    const auto addColumn = [&](std::uint64_t inputColumn, const std::string& name)
    {
        specs.push_back(input->getColumnSpec(inputColumn, 0));
        specs.back().description.name = name;
        return static_cast<std::uint64_t>(specs.size() - 1);
    };
    const std::vector<std::uint64_t> keys = ColumnIndexes(*input, node.srcColumnNames);
    node.keyColumnIndexes.insert(node.keyColumnIndexes.end(), keys.begin(), keys.end());
    // Keys must be added first: the store loop at the end takes key number i to be output column
    // i. With two keys and one reference per aggregate, the first aggregate gets column 2, its
    // reference column 3, and the next aggregate column 4.
    for (std::size_t i = 0; i < keys.size(); ++i)
        addColumn(keys[i], node.dstColumnNames[i]);

    std::vector<std::shared_ptr<CAggregate>> aggregates;
    std::vector<std::uint64_t> destinations;
    for (std::size_t a = 0; a < node.aggTypes.size(); ++a)
    {
        const auto source = static_cast<std::uint64_t>(input->getColumnIndex(node.aggSourceColumns[a]));
        destinations.push_back(addColumn(source, node.aggOutputColumns[a]));
        std::vector<std::uint64_t> refSources;
        std::vector<std::uint64_t> refDestinations;
        for (const auto& reference : node.aggRefColumns[a].outputs)
        {
            const auto refSource =
                static_cast<std::uint64_t>(input->getColumnIndex(node.GetSrcOfColumnName(reference)));
            refSources.push_back(refSource);
            refDestinations.push_back(addColumn(refSource, reference));
        }
        auto aggregate = CAggregateFactory::create(AggregationFunctionTypeFromString(node.aggTypes[a]));
        aggregate->m_srcColumn = static_cast<std::int64_t>(source);
        aggregate->m_refSrcColumns = refSources;
        aggregate->m_refDstColumns = refDestinations;
        aggregates.push_back(aggregate);
        // The grouped path reads the node's list and the path without keys the local one. Both
        // index destinations by the aggregate's position, so the lists must be filled in step.
        node.aggregates.push_back(aggregate);
    }

    outputBlock = std::make_shared<CBlock>();
    auto output = std::make_shared<CTable>(specs);
    outputBlock->table = output;

    StatisticsEntry hash;
    StatisticsEntry agg;
    std::vector<GroupRows> groups;
    switch (keys.size())
    {
        // Without keys no map is needed: all input rows form one group written from output row 0.
        // The hash entry is still made so that two statistics entries follow in every case, and
        // groups stays empty because there are no key cells to store.
        case 0:
        {
            std::clock_t start = std::clock();
            hash = MakeEntry(*this, "hash", "", start);
            hash.rowCount = input->getRowCount();
            start = std::clock();
            std::vector<std::uint64_t> all(input->getRowCount());
            for (std::uint64_t row = 0; row < all.size(); ++row)
                all[row] = row;
            ApplyAggregatesToGroup(*input, *output, aggregates, destinations, all, 0);
            agg = MakeEntry(*this, "agg", "", start);
            agg.secondRowCount = 0;
            break;
        }
        // The key count is a template argument, so each supported count needs its own case; seven
        // or more keys end in the exception below.
        case 1:
            groups = GroupAndAggregate<1>(*input, *output, node, keys, destinations, hash, agg, *this);
            break;
        case 2:
            groups = GroupAndAggregate<2>(*input, *output, node, keys, destinations, hash, agg, *this);
            break;
        case 3:
            groups = GroupAndAggregate<3>(*input, *output, node, keys, destinations, hash, agg, *this);
            break;
        case 4:
            groups = GroupAndAggregate<4>(*input, *output, node, keys, destinations, hash, agg, *this);
            break;
        case 5:
            groups = GroupAndAggregate<5>(*input, *output, node, keys, destinations, hash, agg, *this);
            break;
        case 6:
            groups = GroupAndAggregate<6>(*input, *output, node, keys, destinations, hash, agg, *this);
            break;
        default:
            throw std::runtime_error("agg not enough parameters");
    }
    stepStatistics.push_back(hash);
    stepStatistics.push_back(agg);

    // Every output row of a group carries the group's key cells.
    const std::clock_t storeStart = std::clock();
    // A group with first row 7, output row 2 and count 3 has the key cells of input row 7 copied
    // to output rows 2, 3 and 4.
    for (std::size_t i = 0; i < keys.size(); ++i)
        for (const GroupRows& group : groups)
            for (std::uint64_t k = 0; k < group.outputCount; ++k)
                CopyCell(*output, *input, keys[i], group.firstRow, i, group.outputRow + k);
    TraceOperatorTime(storeStart, " -store: ");
    TraceOperatorTime(operatorStart, "-OPERATOR: ");
    elapsedMs = static_cast<std::uint64_t>(WallMillisecondsSince(wallStart));
    return outputBlock;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
