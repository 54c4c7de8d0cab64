/*
 * Holds a table as a grid of codes plus one dictionary per column that gives those codes their
 * meaning. The constructors differ in where the dictionaries come from, and all end in Init, which
 * indexes the column names and creates the grid. After that, cell calls go straight to the grid,
 * while name and dictionary calls use the per-column containers.
 */
#include "database/etl/store/Table.h"

#include <stdexcept>

#include "database/etl/store/AbstractDictionary.h"
#include "database/etl/store/DenseNoCompressionArray.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{
namespace
{
// Room set aside up front, counted in cells and not rows: a table of 10 columns can take 500 rows
// before the vector has to reallocate.
constexpr std::uint64_t kReservedCells = 5000;
}

CTable::CTable(const std::vector<ColumnDescription>& columns) : m_columns(columns)
{
    Init(true);
}

CTable::CTable(AbstractTable& source)
{
    for (std::uint64_t column = 0; column < source.getColumnCount(); ++column)
    {
        // Descriptions are copied but dictionaries are shared, so a value added through one table
        // is known to the other and codes mean the same in both. Row 0 is passed even when the
        // source has no rows.
        m_columns.push_back(source.getColumnDescription(column, 0));
        m_dictionaries.push_back(source.getDictionary(column, 0));
    }
    Init(false);
}

CTable::CTable(const std::vector<ColumnSpec>& columns)
{
    for (const ColumnSpec& spec : columns)
    {
        m_columns.push_back(spec.description);
        // A dictionary supplied by the caller is shared with its other holders, which lets their
        // codes be used in this column unchanged.
        m_dictionaries.push_back(spec.dictionary ? spec.dictionary
                                                 : CreateDictionary(spec.description.dataType));
    }
    Init(false);
}

// The flag must be false when the constructor has already filled the dictionaries. A second set
// would double their number, and with it the column count and the grid width.
void CTable::Init(bool createDictionaries)
{
    for (std::size_t i = 0; i < m_columns.size(); ++i)
    {
        const ColumnDescription& column = m_columns[i];
        if (createDictionaries)
            m_dictionaries.push_back(CreateDictionary(column.dataType));
        // The exception leaves the constructor, so no table with a duplicate column name comes
        // into being.
        if (m_names.count(column.name) != 0)
            throw std::runtime_error("CTable::Init(): column name " + column.name + " exists.");
        m_names.emplace(column.name, static_cast<std::int32_t>(i));
    }
    // The width is taken from the dictionaries, so the grid can be created only once the loop has
    // finished.
    m_cells = std::make_shared<CDenseNoCompressionArray<int>>(m_dictionaries.size(), kReservedCells);
}

std::shared_ptr<CAbstractDictionary>& CTable::getDictionary(std::uint64_t column, std::uint64_t)
{
    // Returns the slot itself, so an assignment through the reference swaps the column's
    // dictionary. The row plays no part, and a column out of range throws std::out_of_range.
    return m_dictionaries.at(column);
}

void CTable::setDictionary(std::uint64_t column, const std::shared_ptr<CAbstractDictionary>& dictionary)
{
    if (column >= m_dictionaries.size())
        throw std::runtime_error("setDictionary()");
    // The cells keep their codes, so the new dictionary must give the codes already in this column
    // their intended values.
    m_dictionaries[column] = dictionary;
}

ColumnDescription CTable::getColumnDescription(std::uint64_t column, std::uint64_t)
{
    return m_columns.at(column);
}

std::uint64_t CTable::getColumnCount() const
{
    return m_dictionaries.size();
}

std::uint64_t CTable::getRowCount() const
{
    return m_cells->getRowCount();
}

std::uint64_t CTable::compactDictionaries()
{
    for (const auto& dictionary : m_dictionaries)
        dictionary->shrinkToFit();
    return 0;
}

void CTable::setSurrogateValue0(std::uint64_t column, std::uint64_t row, std::int32_t code)
{
    // Neither the column nor the code is checked here. In a table of 3 columns, column 3 of row 0
    // would address the same cell as column 0 of row 1.
    m_cells->setValue(column, row, code);
}

std::int32_t CTable::getSurrogateValue(std::uint64_t column, std::uint64_t row) const
{
    // A null cell answers -1, as a stored -1 does; isNullValue distinguishes them.
    return m_cells->getValue(column, row);
}

void CTable::setNullValue0(std::uint64_t column, std::uint64_t row)
{
    m_cells->setNull(column, row);
}

bool CTable::isNullValue(std::uint64_t column, std::uint64_t row) const
{
    return m_cells->isNull(column, row);
}

std::int32_t CTable::getColumnIndex(const std::string& name) const
{
    const auto found = m_names.find(name);
    if (found == m_names.end())
        throw std::runtime_error("AbstractTable::getColumnIndex(): cannot find column name '" + name + "'");
    return found->second;
}

std::string CTable::getColumnNameFromIndex(std::uint64_t column) const
{
    // The map is ordered by name, so finding an index means a linear scan; at most one name
    // matches, because Init gives out distinct indexes.
    for (const auto& [name, index] : m_names)
        if (static_cast<std::uint64_t>(index) == column)
            return name;
    return {};
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
