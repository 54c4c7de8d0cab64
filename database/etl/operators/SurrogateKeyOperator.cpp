/*
 * Copies the rows of one input into a table with an extra key column and numbers them onwards from
 * the largest key found in the other input. LargestKey supplies the starting point, CKeyCounter
 * holds the next free key, and WriteKey stores it through the dictionary that the new column
 * borrows from the key source. ComputeDomain prepares the domains for this sharing and belongs
 * before GetNext. With a group column GetNext fills two cached blocks, whereas without one it
 * leaves computedBlocks alone.
 */
#include "database/etl/operators/SurrogateKeyOperator.h"

#include <limits>

#include <boost/unordered_map.hpp>

#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/operators/ValueDispatch.h"
#include "database/etl/plan/SurrogateKeyPlanNode.h"
#include "database/etl/store/BaseDictionary.h"
#include "database/etl/store/Table.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

/// The largest key of the column; 0 without rows. Null cells hold no key.
std::int64_t LargestKey(AbstractTable& table, std::uint64_t column)
{
    // The type is chosen at run time but the check is made per instantiation: a column of a
    // non-integer type throws even if it has no rows.
    return VisitValueType(table.getColumnDescription(column, 0).dataType,
                          [&]<class T>() -> std::int64_t
                          {
                              if constexpr (!std::is_integral_v<T>)
                              {
                                  throw std::runtime_error("CMaxSKFunctor: is not integer");
                              }
                              else
                              {
                                  const auto& dictionary =
                                      dynamic_cast<const BaseDictionary<T>&>(*table.getDictionary(column, 0));
                                  std::int64_t largest = 0;
                                  // The flag lets a column of negative keys give its true maximum:
                                  // -5 and -3 yield -3, where comparing with the initial 0 would
                                  // yield 0.
                                  bool first = true;
                                  for (std::uint64_t row = 0; row < table.getRowCount(); ++row)
                                  {
                                      if (table.isNullValue(column, row))
                                          continue;
                                      const auto value = static_cast<std::int64_t>(
                                          dictionary.getValueForCode(table.getSurrogateValue(column, row)));
                                      if (first || value > largest)
                                          largest = value;
                                      first = false;
                                  }
                                  return largest;
                              }
                          });
}

/// Hands out keys one after the other, refusing those a 32-bit key column cannot hold.
class CKeyCounter
{
public:
    CKeyCounter(std::int64_t largest, std::string nodeName)
        : m_next(largest + 1), m_nodeName(std::move(nodeName))
    {
    }

    // The range is checked on reading, not on advancing. With a largest key of 2147483647 the
    // counter stands at 2147483648 without harm, and only a row that really needs a key makes it
    // throw.
    std::int32_t Current() const
    {
        if (m_next > std::numeric_limits<std::int32_t>::max())
            throw std::runtime_error("CSurrogateKeyOperator: new surrogate key " + std::to_string(m_next) +
                                     " is beyond the 32-bit range. Node: " + m_nodeName);
        return static_cast<std::int32_t>(m_next);
    }
    void Advance() { ++m_next; }

private:
    // Kept in 64 bits so that stepping past the 32-bit maximum can be detected instead of
    // overflowing.
    std::int64_t m_next;
    std::string m_nodeName;
};

// The cell holds a dictionary code, so the key is translated first. The reference cast throws
// std::bad_cast unless the column's dictionary holds 32-bit integers, which also binds the key
// source, as it lends its dictionary to the new column.
void WriteKey(AbstractTable& table, std::uint64_t column, std::uint64_t row, std::int32_t key)
{
    auto& dictionary = dynamic_cast<BaseDictionary<std::int32_t>&>(*table.getDictionary(column, 0));
    table.setSurrogateValue0(column, row, dictionary.getCodeForValue(key));
}

}  // namespace

// Input 0 supplies the existing keys and input 1 the rows to number. The child operators must
// already exist, or the locked pointers are null.
void CSurrogateKeyOperator::Init()
{
    planNode->ComputeRoots();
    NodeAs<CSurrogateKeyPlanNode>(planNode, "CSurrogateKeyOperator::dynamic_cast<>");
    RequireChildCount(*planNode, 2, "CSurrogateKeyOperator::size() != 2");
    m_firstInput = planNode->children[0]->operatorRef.lock();
    m_secondInput = planNode->children[1]->operatorRef.lock();
    children.push_back(m_firstInput);
    children.push_back(m_secondInput);
}

CColumnDomain CSurrogateKeyOperator::ComputeDomain(const std::string& columnName)
{
    const auto& node = NodeAs<CSurrogateKeyPlanNode>(planNode, "CSurrogateKeyPlanNode::dynamic_cast<>");
    CColumnDomain first = m_firstInput->ComputeDomain(node.children[0]->GetRootOfColumnName(node.skeySource));
    // Only grouping carries existing keys from the second input into the new column, so only then
    // does that input's skeySource column have to join the domain of the first. Without a group
    // the column is not even looked up there.
    if (!node.group.empty())
    {
        CColumnDomain second =
            m_secondInput->ComputeDomain(node.children[1]->GetRootOfColumnName(node.skeySource));
        UnifyDomains(*this, first, second);
    }
    return FindChildDomain(columnName);
}

std::shared_ptr<CBlock> CSurrogateKeyOperator::GetNext(std::int32_t blockId)
{
    if (CheckComputedBlocks(2, blockId))
        return computedBlocks.at(static_cast<std::size_t>(blockId));
    const auto& node = NodeAs<CSurrogateKeyPlanNode>(planNode, "CSurrogateKeyPlanNode::dynamic_cast<>");
    // The rows are pulled with the child output chosen by the plan, and before the keys.
    const auto rowsBlock = m_secondInput->GetNext(planNode->childOutputs.at(1));
    const auto rows = rowsBlock->table;
    const auto keys = PullInput(*this, 0);
    const auto keyColumn = static_cast<std::uint64_t>(keys->getColumnIndex(node.skeySource));
    CKeyCounter counter(LargestKey(*keys, keyColumn), node.name);

    // Called twice with a group, so both blocks get the same layout: the columns of the input in
    // their order, then the key column.
    const auto makeTable = [&]
    {
        std::vector<ColumnSpec> specs;
        for (std::uint64_t column = 0; column < rows->getColumnCount(); ++column)
            specs.push_back(rows->getColumnSpec(column, 0));
        specs.push_back({{node.skeyColumn, ColumnType::INT32, 512, ColumnMetadataType::Plain, kColumnOptions},
                         keys->getDictionary(keyColumn, 0)});
        return std::make_shared<CTable>(specs);
    };
    auto output = makeTable();
    const auto added = static_cast<std::uint64_t>(output->getColumnIndex(node.skeyColumn));
    outputBlock = std::make_shared<CBlock>();
    outputBlock->table = output;
    // The input's hash table is passed on. In both paths below input row r is written to output
    // row r, so row positions do not change.
    outputBlock->hashTable = rowsBlock->hashTable;

    if (node.group.empty())
    {
        for (std::uint64_t row = 0; row < rows->getRowCount(); ++row)
        {
            CopyRow(*output, *rows, row, row);
            WriteKey(*output, added, row, counter.Current());
            counter.Advance();
        }
        return outputBlock;
    }

    auto inserts = makeTable();
    auto insertBlock = std::make_shared<CBlock>();
    insertBlock->table = inserts;
    computedBlocks = {outputBlock, insertBlock};
    const auto groupColumn = static_cast<std::uint64_t>(rows->getColumnIndex(node.group));
    const auto existingKey = static_cast<std::uint64_t>(rows->getColumnIndex(node.skeySource));
    // Maps the group column's code to row numbers. Iteration follows hash order, so new keys are
    // not handed out in the order of the rows.
    boost::unordered_multimap<std::int32_t, std::uint64_t> groups;
    for (std::uint64_t row = 0; row < rows->getRowCount(); ++row)
        groups.emplace(rows->getSurrogateValue(groupColumn, row), row);
    std::uint64_t insertRow = 0;
    auto entry = groups.begin();
    while (entry != groups.end())
    {
        const auto range = groups.equal_range(entry->first);
        bool keeps = true;
        // Compares each member with the first one and stops at the first mismatch. Existing keys 7
        // and 7 are kept; 7 and 8, or 7 and null, make the whole group take a new key.
        for (auto member = range.first; member != range.second && keeps; ++member)
            keeps = !rows->isNullValue(existingKey, member->second) &&
                    rows->getSurrogateValue(existingKey, member->second) ==
                        rows->getSurrogateValue(existingKey, range.first->second);
        for (auto member = range.first; member != range.second; ++member)
        {
            const std::uint64_t row = member->second;
            CopyRow(*output, *rows, row, row);
            if (keeps)
            {
                CopyCell(*output, *rows, existingKey, row, added, row);
                continue;
            }
            WriteKey(*output, added, row, counter.Current());
            CopyRow(*inserts, *rows, row, insertRow);
            // The same key goes into both blocks, and insertRow packs the second one without gaps.
            WriteKey(*inserts, added, insertRow, counter.Current());
            ++insertRow;
        }
        // Advancing after the whole group gives its rows one common key. With a largest key of 40,
        // the first rekeyed group gets 41 and the next 42; groups that keep theirs use up no
        // number.
        if (!keeps)
            counter.Advance();
        // Equal keys are adjacent in the multimap, so the end of this range is the start of the
        // next group and no group is visited twice.
        entry = range.second;
    }
    CheckComputedBlocks(2, blockId);
    return computedBlocks.at(static_cast<std::size_t>(blockId));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
