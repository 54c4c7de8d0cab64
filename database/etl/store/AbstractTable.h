#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/etl/store/ColumnDescription.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class CAbstractDictionary;

/// A grid of cells addressed by column and row (both from 0), each null or
/// a 32-bit code of its column's shared dictionary. Callers without a
/// particular row pass row 0 to the row-taking column queries, which every
/// table answers even without rows. Not thread-safe.
class AbstractTable
{
public:
    virtual ~AbstractTable() = default;

    virtual std::shared_ptr<CAbstractDictionary>& getDictionary(std::uint64_t column, std::uint64_t row) = 0;
    virtual void setDictionary(std::uint64_t column,
                               const std::shared_ptr<CAbstractDictionary>& dictionary) = 0;
    virtual ColumnDescription getColumnDescription(std::uint64_t column, std::uint64_t row) = 0;
    virtual std::uint64_t getColumnCount() const = 0;
    virtual std::uint64_t getRowCount() const = 0;
    virtual std::uint64_t compactDictionaries() = 0;
    virtual void setSurrogateValue0(std::uint64_t column, std::uint64_t row, std::int32_t code) = 0;
    /// The cell's code; -1 for a null cell.
    virtual std::int32_t getSurrogateValue(std::uint64_t column, std::uint64_t row) const = 0;
    virtual void setNullValue0(std::uint64_t column, std::uint64_t row) = 0;
    virtual bool isNullValue(std::uint64_t column, std::uint64_t row) const = 0;
    virtual std::int32_t getColumnIndex(const std::string& name) const = 0;
    virtual std::string getColumnNameFromIndex(std::uint64_t column) const = 0;

    // The accessors by their other names.
    ColumnMetadata getColumnMetadata(std::uint64_t column, std::uint64_t row = 0)
    {
        return getColumnDescription(column, row);
    }
    std::int32_t getCode(std::uint64_t column, std::uint64_t row) const
    {
        return getSurrogateValue(column, row);
    }
    bool isNull(std::uint64_t column, std::uint64_t row) const { return isNullValue(column, row); }

    void setDictionaryByName(const std::string& name, const std::shared_ptr<CAbstractDictionary>& dictionary);
    std::shared_ptr<CAbstractDictionary>& getDictionaryByName(const std::string& name, std::uint64_t row = 0);
    ColumnType getColumnDataType(std::uint64_t column, std::uint64_t row = 0);
    ColumnSpec getColumnSpec(std::uint64_t column, std::uint64_t row = 0);
};

/// Copies every cell of a source row into the same columns of a destination
/// row, codes verbatim (the columns must share their dictionaries).
void CopyRow(AbstractTable& destination, const AbstractTable& source, std::uint64_t sourceRow,
             std::uint64_t destinationRow);
void CopyCell(AbstractTable& destination, const AbstractTable& source, std::uint64_t sourceColumn,
              std::uint64_t sourceRow, std::uint64_t destinationColumn, std::uint64_t destinationRow);
std::vector<std::string> GetColumnNames(AbstractTable& table);
std::vector<NamedDictionary> GetNamedDictionaries(AbstractTable& table);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
