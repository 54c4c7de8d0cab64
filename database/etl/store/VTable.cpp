/*
 * Presents chosen columns of several tables as one table by translating each position and
 * forwarding the call to the part that holds the cell. The constructor flattens the column lists
 * into two parallel arrays, indexed by shown column, that give the part and the column within it.
 * Cell reads go through Locate and column queries through LocateColumn, and both then use the
 * part's row map.
 */
#include "database/etl/store/VTable.h"

#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

CVTable::CVTable(const std::vector<std::shared_ptr<AbstractTable>>& parts,
                 const std::vector<std::vector<std::uint64_t>>& columnLists,
                 const std::vector<std::string>& names,
                 const std::vector<std::vector<std::uint64_t>>& rowMaps)
    : CCompositeTable("CVTable", names), m_parts(parts), m_rowMaps(rowMaps)
{
    // Lists {{1}, {0, 2}} become parts 0, 1, 1 and part columns 1, 0, 2.
    for (std::size_t t = 0; t < columnLists.size(); ++t)
    {
        for (const std::uint64_t column : columnLists[t])
        {
            m_columnPart.push_back(t);
            m_columnPartColumn.push_back(column);
        }
    }
    if (m_columnPart.size() != names.size())
        throw std::runtime_error("CVTable::CVTable() different size of offsets structures");
}

// Indexes are not checked: column must be a shown column and row must lie within the part's row
// map.
CVTable::Cell CVTable::Locate(std::uint64_t column, std::uint64_t row) const
{
    const std::uint64_t t = m_columnPart[column];
    return {m_parts[t].get(), m_columnPartColumn[column], m_rowMaps[t][row]};
}

CVTable::Cell CVTable::LocateColumn(std::uint64_t column, std::uint64_t row) const
{
    const std::uint64_t t = m_columnPart[column];
    const auto& rows = m_rowMaps[t];
    // Lets a composite without rows still answer for its columns, since row 0 has no entry to
    // read.
    return {m_parts[t].get(), m_columnPartColumn[column], rows.empty() ? row : rows[row]};
}

std::shared_ptr<CAbstractDictionary>& CVTable::getDictionary(std::uint64_t column, std::uint64_t row)
{
    const Cell cell = LocateColumn(column, row);
    return cell.part->getDictionary(cell.column, cell.row);
}

ColumnDescription CVTable::getColumnDescription(std::uint64_t column, std::uint64_t row)
{
    const Cell cell = LocateColumn(column, row);
    ColumnDescription description = cell.part->getColumnDescription(cell.column, cell.row);
    description.name = getColumnNameFromIndex(column);
    return description;
}

std::uint64_t CVTable::getRowCount() const
{
    // The maps run in parallel, so the first one's length stands for all.
    return m_rowMaps.empty() ? 0 : m_rowMaps.front().size();
}

std::uint64_t CVTable::compactDictionaries()
{
    for (const auto& part : m_parts)
        part->compactDictionaries();
    return getRowCount();
}

std::int32_t CVTable::getSurrogateValue(std::uint64_t column, std::uint64_t row) const
{
    const Cell cell = Locate(column, row);
    return cell.part->getSurrogateValue(cell.column, cell.row);
}

bool CVTable::isNullValue(std::uint64_t column, std::uint64_t row) const
{
    const Cell cell = Locate(column, row);
    return cell.part->isNullValue(cell.column, cell.row);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
