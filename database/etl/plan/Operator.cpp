/*
 * Holds the behaviour that operators share: linking to child operators, finding column domains,
 * swapping dictionaries and drawing the network. Operators mirror the plan nodes, and
 * TakeChildOperators builds the links that the other traversals follow. A domain lists the table
 * columns behind a column, so a dictionary change is written straight into those tables.
 * FindChildDomain does this as a side effect of the lookup when several children know the column.
 */
#include "database/etl/plan/Operator.h"

#include <stdexcept>

#include "database/etl/plan/ExecutorEngine.h"
#include "database/etl/plan/PlanNode.h"
#include "database/etl/store/AbstractTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

// The node must not be null, as its name and type are copied here.
COperator::COperator(const std::shared_ptr<CPlanNode>& node)
    : planNode(node), nodeName(node->name), nodeType(node->type)
{
}

std::shared_ptr<CBlock> COperator::GetNext(std::int32_t)
{
    return {};
}

CColumnDomain COperator::ComputeDomain(const std::string& columnName)
{
    if (children.empty())
        throw std::runtime_error("COperator::ComputeDomain");
    return children.front()->ComputeDomain(columnName);
}

void COperator::TakeChildOperators()
{
    // Appends, so a second call would double the children. The plan node refers to its operator
    // weakly: a child operator has to be alive by now, or a null pointer is stored.
    for (const auto& child : planNode->children)
        children.push_back(child->operatorRef.lock());
}

void COperator::WriteDot(std::int32_t label, std::string& dot)
{
    // Children write their lines first, then comes the node, then one edge per child: node 3 with
    // child 1 and label 0 adds 1->3[label="0"];
    for (const auto& child : children)
        child->WriteDot(label, dot);
    dot += std::to_string(planNode->id) + "[label=\"" + planNode->name + "\"";
    if (planNode->type == PlanNodeType::SCAN_PLAN_NODE)
        dot += ",fillcolor=gray65";
    dot += "];\n";
    for (const auto& child : children)
        dot += std::to_string(child->planNode->id) + "->" + std::to_string(planNode->id) + "[label=\"" +
               std::to_string(label) + "\"];\n";
}

CColumnDomain COperator::FindChildDomain(const std::string& columnName)
{
    if (columnName.empty())
        return {};
    std::vector<CColumnDomain> results;
    for (const auto& child : children)
    {
        std::string found;
        // A child qualifies by an output column of that name or by a column whose root has that
        // name; the text in found is not used afterwards.
        if (TryGetRootOfColumnName(*child->planNode, columnName, found) ||
            HasColumnWithRoot(*child->planNode, columnName, found))
            results.push_back(child->ComputeDomain(columnName));
    }
    if (results.empty())
        throw std::runtime_error("COperator " + nodeName + " cannot find column " + columnName +
                                 " in childs");
    if (results.size() == 1)
        return results.front();
    CColumnDomain merged;
    merged.dictionary = results.front().dictionary;
    merged.columnName = columnName;
    for (const auto& result : results)
    {
        for (const auto& source : result.sources)
        {
            // Results with 2 and 1 sources merge into 3, which then all use the first result's
            // dictionary.
            source.table->setDictionaryByName(source.columnName, merged.dictionary);
            merged.sources.push_back(source);
        }
    }
    return merged;
}

void COperator::ApplyDomainDictionary(const CColumnDomain& domain)
{
    for (const auto& source : domain.sources)
        source.table->setDictionaryByName(source.columnName, domain.dictionary);
}

void COperator::ReplaceDictionaryInTables(const std::shared_ptr<CAbstractDictionary>& oldDictionary,
                                          const std::shared_ptr<CAbstractDictionary>& newDictionary)
{
    // Matches dictionaries by pointer, not by content, and needs SetEngine to have been called.
    for (const auto& [table, flag] : engine->GetRegisteredTables())
        for (const auto& named : GetNamedDictionaries(*table))
            if (named.dictionary == oldDictionary)
                table->setDictionaryByName(named.name, newDictionary);
}

bool COperator::CheckComputedBlocks(std::size_t expected, std::int32_t blockId) const
{
    // No blocks yet means that the caller still has to compute them. Any other count must equal
    // expected, so a partial result throws instead of being served.
    const std::size_t computed = computedBlocks.size();
    if (computed == 0)
        return false;
    const std::string counts = std::to_string(computed) + ") than expected (" + std::to_string(expected) +
                               "). Node name: " + nodeName;
    if (computed > expected)
        throw std::runtime_error("Number of computed blocks is greater (" + counts);
    if (computed < expected)
        throw std::runtime_error("Number of computed blocks is lower (" + counts);
    if (blockId < 0 || static_cast<std::size_t>(blockId) > computed)
        throw std::runtime_error("blockid < 0 or blockid > #blocks. [blockid=" + std::to_string(blockId) +
                                 "]. Node name: " + nodeName);
    return true;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
