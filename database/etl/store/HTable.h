#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/etl/store/CompositeTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// The rows of several tables stacked one after another, without copying a
/// cell; read-only. Rows that a part gains later are not visible.
class CHTable final : public CCompositeTable
{
public:
    /// columnMaps[t][c] is the column of part t that holds column c; the
    /// position of a name is its column index. At most 256 parts.
    CHTable(const std::vector<std::shared_ptr<AbstractTable>>& parts,
            const std::vector<std::vector<std::uint64_t>>& columnMaps, const std::vector<std::string>& names);

    std::shared_ptr<CAbstractDictionary>& getDictionary(std::uint64_t column, std::uint64_t row) override;
    ColumnDescription getColumnDescription(std::uint64_t column, std::uint64_t row) override;
    std::uint64_t getRowCount() const override;
    /// The sum of the parts' results.
    std::uint64_t compactDictionaries() override;
    std::int32_t getSurrogateValue(std::uint64_t column, std::uint64_t row) const override;
    bool isNullValue(std::uint64_t column, std::uint64_t row) const override;

private:
    /// An empty composite answers the column queries from part 0.
    Cell Locate(std::uint64_t column, std::uint64_t row) const;

    std::vector<std::shared_ptr<AbstractTable>> m_parts;
    std::uint64_t m_rowCount = 0;
    std::vector<std::uint8_t> m_rowPart;
    std::vector<std::uint64_t> m_rowOffsets;
    std::vector<std::vector<std::uint64_t>> m_columnMaps;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
