/*
 * Indexes the rows of a table by the codes of K chosen columns, so that rows with equal keys can
 * be found together. The template body lives here and is instantiated for widths 1 to 6.
 */
#include "database/etl/store/MultiHashMap.h"

#include "database/etl/store/AbstractTable.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

template <std::size_t K>
void FillMultiHashMap(const AbstractTable& table, const std::vector<std::uint64_t>& keyColumns,
                      AbstractHashMap& map)
{
    // A map of another width makes this reference cast throw std::bad_cast before a row is
    // entered.
    auto& target = dynamic_cast<MultiHashMap<K>&>(map).map;
    const auto rows = static_cast<std::int32_t>(table.getRowCount());
    for (std::int32_t row = 0; row < rows; ++row)
    {
        typename MultiHashMap<K>::Key key;
        for (std::size_t i = 0; i < K; ++i)
            key[i] = table.getSurrogateValue(keyColumns[i], static_cast<std::uint64_t>(row));
        // The multimap keeps duplicates: if rows 0 and 2 both have codes 4 and 7, both row numbers
        // are stored under that key. Entries already in the map stay, as nothing clears it.
        target.emplace(key, row);
    }
}

// A further width needs its own line here, since the header does not carry the body.
template void FillMultiHashMap<1>(const AbstractTable&, const std::vector<std::uint64_t>&, AbstractHashMap&);
template void FillMultiHashMap<2>(const AbstractTable&, const std::vector<std::uint64_t>&, AbstractHashMap&);
template void FillMultiHashMap<3>(const AbstractTable&, const std::vector<std::uint64_t>&, AbstractHashMap&);
template void FillMultiHashMap<4>(const AbstractTable&, const std::vector<std::uint64_t>&, AbstractHashMap&);
template void FillMultiHashMap<5>(const AbstractTable&, const std::vector<std::uint64_t>&, AbstractHashMap&);
template void FillMultiHashMap<6>(const AbstractTable&, const std::vector<std::uint64_t>&, AbstractHashMap&);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
