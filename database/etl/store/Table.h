#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/etl/store/AbstractTable.h"
#include "database/etl/store/SurrogateArray.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The table that owns its cells: a fixed set of uniquely named columns,
/// each with a shared dictionary, and rows that only grow. Writing a cell
/// at or beyond the row count extends the table with null rows.
class CTable final : public AbstractTable
{
public:
    /// Every column gets a fresh dictionary of its type.
    explicit CTable(const std::vector<ColumnDescription>& columns);
    /// The source's columns, names and very dictionaries, and no rows.
    explicit CTable(AbstractTable& source);
    /// The same for a CTable source: never a copy of its cells.
    explicit CTable(CTable& source) : CTable(static_cast<AbstractTable&>(source)) {}
    CTable(const CTable&) = delete;
    CTable& operator=(const CTable&) = delete;
    /// Each column takes the dictionary its ColumnSpec names, or a fresh one
    /// when it names none.
    explicit CTable(const std::vector<ColumnSpec>& columns);

    std::shared_ptr<CAbstractDictionary>& getDictionary(std::uint64_t column, std::uint64_t row) override;
    void setDictionary(std::uint64_t column, const std::shared_ptr<CAbstractDictionary>& dictionary) override;
    ColumnDescription getColumnDescription(std::uint64_t column, std::uint64_t row) override;
    std::uint64_t getColumnCount() const override;
    std::uint64_t getRowCount() const override;
    /// Shrinks every column's dictionary; answers 0.
    std::uint64_t compactDictionaries() override;
    void setSurrogateValue0(std::uint64_t column, std::uint64_t row, std::int32_t code) override;
    std::int32_t getSurrogateValue(std::uint64_t column, std::uint64_t row) const override;
    void setNullValue0(std::uint64_t column, std::uint64_t row) override;
    bool isNullValue(std::uint64_t column, std::uint64_t row) const override;
    std::int32_t getColumnIndex(const std::string& name) const override;
    /// The name of the column; empty for an index no column has.
    std::string getColumnNameFromIndex(std::uint64_t column) const override;

private:
    void Init(bool createDictionaries);

    std::vector<ColumnDescription> m_columns;
    std::map<std::string, std::int32_t> m_names;
    std::vector<std::shared_ptr<CAbstractDictionary>> m_dictionaries;
    std::shared_ptr<CSurrogateArray<int>> m_cells;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
