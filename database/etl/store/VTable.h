#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/etl/store/CompositeTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The columns of several tables side by side, each part read through its
/// list of row positions, without copying a cell; read-only.
class CVTable final : public CCompositeTable
{
public:
    /// columnLists[t] names the columns of part t that the composite shows,
    /// in order; names holds one name per shown column; rowMaps[t][r] is the
    /// row of part t that row r reads. Throws "CVTable::CVTable() different
    /// size of offsets structures" when the shown columns and the names differ
    /// in number.
    CVTable(const std::vector<std::shared_ptr<AbstractTable>>& parts,
            const std::vector<std::vector<std::uint64_t>>& columnLists, const std::vector<std::string>& names,
            const std::vector<std::vector<std::uint64_t>>& rowMaps);

    std::shared_ptr<CAbstractDictionary>& getDictionary(std::uint64_t column, std::uint64_t row) override;
    /// The part's description under the composite's name of the column.
    ColumnDescription getColumnDescription(std::uint64_t column, std::uint64_t row) override;
    std::uint64_t getRowCount() const override;
    /// Compacts every part; answers the row count.
    std::uint64_t compactDictionaries() override;
    std::int32_t getSurrogateValue(std::uint64_t column, std::uint64_t row) const override;
    bool isNullValue(std::uint64_t column, std::uint64_t row) const override;

private:
    Cell Locate(std::uint64_t column, std::uint64_t row) const;
    /// For the column queries: an empty row map passes the row unchanged.
    Cell LocateColumn(std::uint64_t column, std::uint64_t row) const;

    std::vector<std::shared_ptr<AbstractTable>> m_parts;
    std::vector<std::uint64_t> m_columnPartColumn;
    std::vector<std::vector<std::uint64_t>> m_rowMaps;
    std::vector<std::uint64_t> m_columnPart;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
