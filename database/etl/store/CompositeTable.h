#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "database/etl/store/AbstractTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// What the read-only views over other tables share: their name map and
/// the refusal of every write. The class name starts each error text.
class CCompositeTable : public AbstractTable
{
public:
    void setDictionary(std::uint64_t column, const std::shared_ptr<CAbstractDictionary>& dictionary) override;
    void setSurrogateValue0(std::uint64_t column, std::uint64_t row, std::int32_t code) override;
    void setNullValue0(std::uint64_t column, std::uint64_t row) override;
    std::uint64_t getColumnCount() const override;
    std::int32_t getColumnIndex(const std::string& name) const override;
    std::string getColumnNameFromIndex(std::uint64_t column) const override;

protected:
    /// Where a cell of the composite lives: the part and its column and row.
    struct Cell
    {
        AbstractTable* part;
        std::uint64_t column;
        std::uint64_t row;
    };

    /// A name given twice maps to its last position.
    CCompositeTable(const char* className, const std::vector<std::string>& names);

private:
    const char* m_className;
    std::map<std::string, std::uint64_t> m_names;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
