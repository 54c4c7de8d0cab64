#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/container_hash/hash.hpp>
#include <boost/unordered_map.hpp>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class AbstractTable;

/// The codes of a row's key columns, in key order (-1 for a null cell).
using KeyTuple = std::vector<std::int32_t>;
/// Boost's range hash over the codes of a key tuple.
using KeyTupleHash = boost::hash<KeyTuple>;
/// A multimap from a key tuple to row numbers, as the joins build it.
using JoinHashMultimap = boost::unordered_multimap<KeyTuple, std::int32_t, KeyTupleHash>;

/// The key tuple of a row over the key columns.
KeyTuple MakeKeyTuple(const AbstractTable& table, const std::vector<std::uint64_t>& keyColumns,
                      std::uint64_t row);

/// What the distinct operator with positions keeps of its input: every row
/// under its key tuple and under the position of its distinct group.
class HashTable
{
public:
    /// Writes positionRows to standard output: per position, in map order,
    /// eleven dashes and the position, then one line per row.
    void Print() const;

    /// The input whose rows the maps hold; its producer keeps it alive.
    AbstractTable* sourceTable = nullptr;
    std::string nodeName;
    boost::unordered_multimap<KeyTuple, std::int32_t, KeyTupleHash> keyRows;
    boost::unordered_multimap<std::int64_t, std::int64_t> positionRows;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
