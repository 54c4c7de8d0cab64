#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class AbstractTable;
class HashTable;

/// What an operator's GetNext returns: the whole output (or one numbered
/// output) in a table, and the position map of the distinct operator with
/// positions. Shared by every consumer.
struct CBlock
{
    std::shared_ptr<AbstractTable> table;
    std::shared_ptr<HashTable> hashTable;
};

/// The surrogate keys of the dimension rows that a scan is to read, handed
/// to it by the operator that consumes it.
struct COperatorPushDownFilter
{
    std::vector<std::int32_t> keys;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
