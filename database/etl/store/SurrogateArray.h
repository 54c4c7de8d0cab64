#pragma once

#include <cstdint>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// A grid of 32-bit cell codes addressed by column and row, which also keeps
/// whether each cell is null. Writing a row at or beyond the row count
/// extends the grid with null rows; reads never grow it and are unchecked.
template <class T>
class CSurrogateArray;

template <>
class CSurrogateArray<int>
{
public:
    virtual ~CSurrogateArray() = default;

    /// Stores the code in the cell. Throws std::out_of_range for the one
    /// code without a stored form, 2147483647.
    virtual void setValue(std::uint64_t column, std::uint64_t row, const int& code) = 0;
    /// The cell's code; -1 for a null cell.
    virtual int getValue(std::uint64_t column, std::uint64_t row) const = 0;
    virtual void setNull(std::uint64_t column, std::uint64_t row) = 0;
    virtual bool isNull(std::uint64_t column, std::uint64_t row) const = 0;
    /// Makes the grid n rows long: added cells are null, trailing rows dropped.
    virtual void resize(std::uint64_t rows) = 0;
    virtual void setRowCount(std::uint64_t rows) = 0;
    virtual std::uint64_t getRowCount() const = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
