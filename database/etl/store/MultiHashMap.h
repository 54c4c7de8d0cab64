#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/container_hash/hash.hpp>
#include <boost/unordered_map.hpp>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class AbstractTable;

/// What holds a multi-key map of any width; the routines that work on one
/// cast it to the MultiHashMap of their own width.
class AbstractHashMap
{
public:
    virtual ~AbstractHashMap() = default;
};

/// Boost's range hash over the codes of a key, in key order.
template <std::size_t K>
struct KeyCodesHash
{
    std::size_t operator()(const std::array<std::int32_t, K>& key) const
    {
        return boost::hash_range(key.begin(), key.end());
    }
};

/// A hash multimap from the K key codes of a row to the row's number. Its
/// iteration order is that of Boost.Unordered's multimap with maximum load
/// factor 1.0, which fixes the order in which groups come out.
template <std::size_t K>
class MultiHashMap final : public AbstractHashMap
{
public:
    using Key = std::array<std::int32_t, K>;
    using Map = boost::unordered_multimap<Key, std::int32_t, KeyCodesHash<K>>;

    Map map;
};

/// Enters every row of the table, in ascending order, under the codes of
/// its key columns (-1 for a null cell). The map must be a MultiHashMap<K>.
template <std::size_t K>
void FillMultiHashMap(const AbstractTable& table, const std::vector<std::uint64_t>& keyColumns,
                      AbstractHashMap& map);

extern template void FillMultiHashMap<1>(const AbstractTable&, const std::vector<std::uint64_t>&,
                                         AbstractHashMap&);
extern template void FillMultiHashMap<2>(const AbstractTable&, const std::vector<std::uint64_t>&,
                                         AbstractHashMap&);
extern template void FillMultiHashMap<3>(const AbstractTable&, const std::vector<std::uint64_t>&,
                                         AbstractHashMap&);
extern template void FillMultiHashMap<4>(const AbstractTable&, const std::vector<std::uint64_t>&,
                                         AbstractHashMap&);
extern template void FillMultiHashMap<5>(const AbstractTable&, const std::vector<std::uint64_t>&,
                                         AbstractHashMap&);
extern template void FillMultiHashMap<6>(const AbstractTable&, const std::vector<std::uint64_t>&,
                                         AbstractHashMap&);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
