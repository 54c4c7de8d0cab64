/*
 * Turns the key cells of a row into a tuple of codes that can be hashed and compared, and prints
 * rows grouped by position. Tuples from two tables are comparable only if their key columns share
 * dictionaries.
 */
#include "database/etl/operators/HashTable.h"

#include <iostream>

#include "database/etl/store/AbstractTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

KeyTuple MakeKeyTuple(const AbstractTable& table, const std::vector<std::uint64_t>& keyColumns,
                      std::uint64_t row)
{
    KeyTuple key;
    key.reserve(keyColumns.size());
    for (const std::uint64_t column : keyColumns)
        key.push_back(table.getSurrogateValue(column, row));
    return key;
}

void HashTable::Print() const
{
    auto entry = positionRows.begin();
    while (entry != positionRows.end())
    {
        const auto range = positionRows.equal_range(entry->first);
        std::cout << "-----------" << entry->first << '\n';
        for (auto row = range.first; row != range.second; ++row)
            std::cout << row->second << '\n';
        // Equal keys are adjacent, so jumping to the range's end visits each position once.
        entry = range.second;
    }
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
