/*
 * Presents several tables as one by turning a composite column and row into a part with its own
 * column and row, then forwarding the call there. The constructor reads the row counts of the
 * parts once and builds the lookup vectors from them; the cell queries go through the same
 * translation and copy no data.
 */
#include "database/etl/store/HTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

CHTable::CHTable(const std::vector<std::shared_ptr<AbstractTable>>& parts,
                 const std::vector<std::vector<std::uint64_t>>& columnMaps,
                 const std::vector<std::string>& names)
    : CCompositeTable("CHTable", names), m_parts(parts), m_columnMaps(columnMaps)
{
    for (const auto& part : m_parts)
        m_rowCount += part->getRowCount();
    m_rowPart.reserve(m_rowCount);
    m_rowOffsets.push_back(0);
    // Parts of 3 and 2 rows give part numbers 0, 0, 0, 1, 1 and offsets 0, 3, 5.
    for (std::size_t t = 0; t < m_parts.size(); ++t)
    {
        const std::uint64_t rows = m_parts[t]->getRowCount();
        // The part number is held in one byte per row, which is where the limit of 256 parts comes
        // from.
        m_rowPart.insert(m_rowPart.end(), rows, static_cast<std::uint8_t>(t));
        m_rowOffsets.push_back(m_rowOffsets.back() + rows);
    }
}

CHTable::Cell CHTable::Locate(std::uint64_t column, std::uint64_t row) const
{
    // With no rows there is no part number to look up, so part 0 is taken and must exist.
    // Otherwise the row must be below the row count; in the 3 and 2 row example, row 4 becomes row
    // 4 - 3 = 1 of part 1.
    const std::size_t t = m_rowPart.empty() ? 0 : m_rowPart[row];
    return {m_parts[t].get(), m_columnMaps[t][column], row - m_rowOffsets[t]};
}

std::shared_ptr<CAbstractDictionary>& CHTable::getDictionary(std::uint64_t column, std::uint64_t row)
{
    const Cell cell = Locate(column, row);
    // The reference is the one the part hands out, so for a CTable part an assignment through it
    // replaces that table's dictionary.
    return cell.part->getDictionary(cell.column, cell.row);
}

ColumnDescription CHTable::getColumnDescription(std::uint64_t column, std::uint64_t row)
{
    const Cell cell = Locate(column, row);
    return cell.part->getColumnDescription(cell.column, cell.row);
}

std::uint64_t CHTable::getRowCount() const
{
    return m_rowCount;
}

std::uint64_t CHTable::compactDictionaries()
{
    std::uint64_t sum = 0;
    for (const auto& part : m_parts)
        sum += part->compactDictionaries();
    return sum;
}

std::int32_t CHTable::getSurrogateValue(std::uint64_t column, std::uint64_t row) const
{
    const Cell cell = Locate(column, row);
    return cell.part->getSurrogateValue(cell.column, cell.row);
}

bool CHTable::isNullValue(std::uint64_t column, std::uint64_t row) const
{
    const Cell cell = Locate(column, row);
    return cell.part->isNullValue(cell.column, cell.row);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
