#pragma once

#include <cstdint>
#include <vector>

#include "database/etl/store/SurrogateArray.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

template <class T>
class CDenseNoCompressionArray;

/// Every cell uncompressed in one row-major vector. The stored form of a
/// cell is 0 for null, code + 1 for a code of 0 or more, and the code
/// itself for a negative code.
template <>
class CDenseNoCompressionArray<int> final : public CSurrogateArray<int>
{
public:
    /// An array of the given width with no rows and room for the given
    /// number of cells.
    explicit CDenseNoCompressionArray(std::uint64_t width, std::uint64_t reservedCells = 0);

    void setValue(std::uint64_t column, std::uint64_t row, const int& code) override;
    int getValue(std::uint64_t column, std::uint64_t row) const override;
    void setNull(std::uint64_t column, std::uint64_t row) override;
    bool isNull(std::uint64_t column, std::uint64_t row) const override;
    void resize(std::uint64_t rows) override;
    void setRowCount(std::uint64_t rows) override;
    /// Cells divided by width; a grid of width 0 keeps the row count it was
    /// given, since it has no cells to count.
    std::uint64_t getRowCount() const override;

    std::uint64_t getWidth() const { return m_width; }
    /// The stored form of a cell, as kept in the vector.
    std::int32_t getStoredValue(std::uint64_t column, std::uint64_t row) const
    {
        return m_cells[row * m_width + column];
    }

private:
    void Grow(std::uint64_t row);

    std::uint64_t m_width;
    std::vector<std::int32_t> m_cells;
    std::uint64_t m_rowCount = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
