/*
 * Keeps a grid of codes in one row-major vector, with codes from 0 up shifted by one so that a
 * stored 0 can mean null. The two cell writers extend the grid before they index into it, while
 * the readers index at once and rely on the caller for a valid column and row.
 */
#include "database/etl/store/DenseNoCompressionArray.h"

#include <limits>
#include <stdexcept>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

CDenseNoCompressionArray<int>::CDenseNoCompressionArray(std::uint64_t width, std::uint64_t reservedCells)
    : m_width(width)
{
    m_cells.reserve(reservedCells);
}

// With width 3 and 2 rows, a write to row 4 makes 5 rows and 15 cells, leaving rows 2 and 3 null.
void CDenseNoCompressionArray<int>::Grow(std::uint64_t row)
{
    if (row >= m_rowCount)
        resize(row + 1);
}

void CDenseNoCompressionArray<int>::setValue(std::uint64_t column, std::uint64_t row, const int& code)
{
    // code + 1 would wrap to the stored form of another code.
    if (code == std::numeric_limits<int>::max())
        throw std::out_of_range("CDenseNoCompressionArray::setValue(): code 2147483647 cannot be stored");
    Grow(row);
    // Code 5 is stored as 6 and read back as 5. Code -1 is stored as -1 and reads back like a
    // null, so only isNull tells the two apart.
    m_cells[row * m_width + column] = code >= 0 ? code + 1 : code;
}

int CDenseNoCompressionArray<int>::getValue(std::uint64_t column, std::uint64_t row) const
{
    const std::int32_t stored = m_cells[row * m_width + column];
    return stored >= 0 ? stored - 1 : stored;
}

void CDenseNoCompressionArray<int>::setNull(std::uint64_t column, std::uint64_t row)
{
    Grow(row);
    m_cells[row * m_width + column] = 0;
}

bool CDenseNoCompressionArray<int>::isNull(std::uint64_t column, std::uint64_t row) const
{
    return m_cells[row * m_width + column] == 0;
}

void CDenseNoCompressionArray<int>::resize(std::uint64_t rows)
{
    m_rowCount = rows;
    // The width is fixed and rows lie end to end, so a change of length at the tail leaves the
    // kept cells where they are.
    m_cells.resize(rows * m_width, 0);
}

void CDenseNoCompressionArray<int>::setRowCount(std::uint64_t rows)
{
    resize(rows);
}

std::uint64_t CDenseNoCompressionArray<int>::getRowCount() const
{
    return m_width == 0 ? m_rowCount : m_cells.size() / m_width;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
