/*
 * Produces a table with the same row numbering as its input, in which address texts are turned
 * into bytes that can be sorted. GetNext first plans the columns, copied ones before converted
 * ones, then fills the converted columns row by row and the copied ones column by column. Both
 * passes are recorded as step statistics, and the block is kept in outputBlock for later calls.
 */
#include "database/etl/operators/IPAddressOperator.h"

#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/operators/SortableIpAddress.h"
#include "database/etl/plan/IPAddressPlanNode.h"
#include "database/etl/store/BaseDictionary.h"
#include "database/etl/store/Table.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void CIPAddressOperator::Init()
{
    NodeAs<CIPAddressPlanNode>(planNode, "CIPAddressOperator::dynamic_cast<>");
    RequireChildCount(*planNode, 1, "CIPAddressOperator::size() != 1");
    m_input = planNode->children.front()->operatorRef.lock();
    children.push_back(m_input);
}

std::shared_ptr<CBlock> CIPAddressOperator::GetNext(std::int32_t)
{
    if (outputBlock)
        return outputBlock;
    const auto block = children.at(0)->GetNext(-1);
    const auto input = block->table;
    const auto& node = NodeAs<CIPAddressPlanNode>(planNode, "CIPAddressOperator::dynamic_cast<>");

    std::vector<ColumnSpec> specs;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> copies;
    // Source and destination names correspond by index, so dstColumnNames needs at least as many
    // entries as srcColumnNames.
    for (std::size_t i = 0; i < node.srcColumnNames.size(); ++i)
    {
        const std::string& source = node.srcColumnNames[i];
        bool converted = false;
        // The second part of a bits entry is the name of a column created here. A requested name
        // that equals one is skipped, because it is to be computed and not looked up in the input.
        for (const auto& bit : node.bits)
            converted = converted || bit.second == source;
        if (converted)
            continue;
        const auto column = static_cast<std::uint64_t>(input->getColumnIndex(source));
        specs.push_back(input->getColumnSpec(column, 0));
        specs.back().description.name = node.dstColumnNames[i];
        copies.emplace_back(column, specs.size() - 1);
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> addresses;
    for (const auto& [source, output] : node.bits)
    {
        const auto column = static_cast<std::uint64_t>(input->getColumnIndex(source));
        specs.push_back({{output, ColumnType::STRING_U, 512, ColumnMetadataType::Raw16, kColumnOptions}, {}});
        addresses.emplace_back(column, specs.size() - 1);
    }

    outputBlock = std::make_shared<CBlock>();
    auto output = std::make_shared<CTable>(specs);
    outputBlock->table = output;
    // Taken after the child has delivered its block, so elapsedMs covers conversion and copying
    // but not the input's own work.
    const std::int64_t wallStart = WallNanosecondsNow();
    std::clock_t start = std::clock();
    for (std::uint64_t row = 0; row < input->getRowCount(); ++row)
    {
        for (const auto& [source, destination] : addresses)
        {
            // Nulls are handled before the dictionary is touched, as a null cell has no text to
            // look up.
            if (input->isNullValue(source, row))
            {
                output->setNullValue0(destination, row);
                continue;
            }
            // A cast to a reference throws std::bad_cast if the column's dictionary does not hold
            // strings, so only text columns can be converted.
            const auto& texts =
                dynamic_cast<const BaseDictionary<std::string>&>(*input->getDictionary(source, 0));
            auto& bytes = dynamic_cast<BaseDictionary<std::string>&>(*output->getDictionary(destination, 0));
            const std::string text = texts.getValueForCode(input->getSurrogateValue(source, row));
            output->setSurrogateValue0(destination, row, bytes.getCodeForValue(SortableIpAddressBytes(text)));
        }
    }
    StatisticsEntry trans = MakeEntry(*this, "trans", "", start);
    trans.rowCount = input->getRowCount();
    stepStatistics.push_back(trans);

    start = std::clock();
    // Each cell keeps its row number, which lines the copied columns up with the addresses
    // converted above.
    for (const auto& [source, destination] : copies)
        for (std::uint64_t row = 0; row < input->getRowCount(); ++row)
            CopyCell(*output, *input, source, row, destination, row);
    StatisticsEntry copy = MakeEntry(*this, "copy", "", start);
    copy.rowCount = input->getRowCount();
    stepStatistics.push_back(copy);
    elapsedMs = static_cast<std::uint64_t>(WallMillisecondsSince(wallStart));
    return outputBlock;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
