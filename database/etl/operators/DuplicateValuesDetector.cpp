/*
 * Looks in a scanned table for rows that repeat the value columns of an earlier row, and words a
 * message about them. The constructor resolves the configured column names to indexes and sets
 * ready; while ready is false, Detect adds nothing. FormatDuplicates takes the pairs from Detect
 * and names their rows by the key columns, not by the value columns. The table is held by plain
 * pointer and must outlive the detector.
 */
#include "database/etl/operators/DuplicateValuesDetector.h"

#include <algorithm>
#include <stdexcept>

#include <boost/unordered_map.hpp>

#include "database/etl/operators/HashTable.h"
#include "database/etl/operators/OperatorSupport.h"
#include "database/etl/operators/ValueDispatch.h"
#include "database/etl/plan/ScanPlanNode.h"
#include "database/etl/store/AbstractTable.h"
#include "database/etl/store/BaseDictionary.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

/// Every name of the list matched by a distinct column name.
bool IncludesAllColumns(const std::vector<std::string>& sortedColumns, std::vector<std::string> names)
{
    // std::includes needs both ranges sorted, so the caller must pass sorted columns. A name
    // listed twice needs two columns of that name.
    std::sort(names.begin(), names.end());
    return std::includes(sortedColumns.begin(), sortedColumns.end(), names.begin(), names.end());
}

}  // namespace

CDuplicateValuesDetector::CDuplicateValuesDetector(std::shared_ptr<CScanPlanNode> node, AbstractTable* table,
                                                   IExecutorEngine* engine)
    : m_node(std::move(node)), m_table(table), m_engine(engine)
{
    if (m_engine == nullptr)
        throw std::runtime_error("CDuplicateValuesDetector: engine parameter is null");
    VerifyColumns();
}

void CDuplicateValuesDetector::VerifyColumns()
{
    // With either list empty there is nothing to check, and no message is logged. Unknown columns
    // are logged without throwing.
    if (m_node->duplicateKeys.empty() || m_node->duplicateValues.empty())
        return;
    std::vector<std::string> columns = GetColumnNames(*m_table);
    std::sort(columns.begin(), columns.end());
    if (!IncludesAllColumns(columns, m_node->duplicateKeys) ||
        !IncludesAllColumns(columns, m_node->duplicateValues))
    {
        LogEtlError("Cannot verify duplicate value(s) on object '" + m_node->table +
                    "'. Found unknown columns.");
        return;
    }
    m_keyColumns = ColumnIndexes(*m_table, m_node->duplicateKeys);
    m_valueColumns = ColumnIndexes(*m_table, m_node->duplicateValues);
    ready = true;
}

void CDuplicateValuesDetector::Detect(std::vector<DuplicatePair>& pairs) const
{
    if (!ready)
        return;
    // Value codes 7, 9, 7, 7 yield the pairs (2, 0) and (3, 0): the map keeps the first row, so
    // later repeats point to it and not to each other.
    boost::unordered_map<KeyTuple, std::uint64_t, KeyTupleHash> origins;
    for (std::uint64_t row = 0; row < m_table->getRowCount(); ++row)
    {
        const auto [found, added] = origins.emplace(MakeKeyTuple(*m_table, m_valueColumns, row), row);
        if (!added)
            pairs.emplace_back(row, found->second);
    }
}

std::string CDuplicateValuesDetector::FormatKey(std::uint64_t row) const
{
    std::string text;
    for (std::size_t i = 0; i < m_keyColumns.size(); ++i)
    {
        const std::uint64_t column = m_keyColumns[i];
        const std::int32_t code = m_table->getSurrogateValue(column, row);
        if (i != 0)
            text += "-";
        // The column's type is known only at run time, so the dispatch picks the dictionary class
        // that turns the code into text.
        text += VisitValueType(
            m_table->getColumnDescription(column, 0).dataType,
            [&]<class T>()
            {
                return dynamic_cast<const BaseDictionary<T>&>(*m_table->getDictionary(column, 0))
                    .getStringForCode(code);
            });
    }
    return text;
}

std::string CDuplicateValuesDetector::FormatDuplicates(const std::vector<DuplicatePair>& pairs,
                                                       std::uint64_t limit) const
{
    if (pairs.empty())
        return {};
    std::string text = "Detected " + std::to_string(pairs.size()) + " duplicate value(s) in object '" +
                       m_node->table +
                       "'. The first duplicate values represented by pair (duplicate key, origin key) are ";
    // The test follows the append and uses the index: a limit of 3 lists pairs 0 to 4, five at
    // most. The count in the text above still covers the whole list.
    for (std::uint64_t i = 0; i < pairs.size(); ++i)
    {
        text += " (" + FormatKey(pairs[i].first) + "," + FormatKey(pairs[i].second) + ")";
        if (i > limit)
            break;
    }
    return text + ".";
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
