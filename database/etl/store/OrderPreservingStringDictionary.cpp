/*
 * Adds a text by comparing it with the previous one and writing the differing tail to the pool;
 * reads a text by going back to an entry stored whole and replaying the tails from there. Three
 * parallel vectors, indexed by code, hold the tails and both lengths and must grow together.
 */
#include "database/etl/store/OrderPreservingDictionary.h"

#include <algorithm>
#include <cstring>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

std::uint64_t COrderPreservingDictionary<std::string>::shrinkToFit()
{
    m_suffixes.shrink_to_fit();
    return m_suffixes.size();
}

std::int32_t COrderPreservingDictionary<std::string>::getCodeForValue(const std::string& value)
{
    // After "car", the text "cart" gets prefix 3 and tail "t"; a following "dog" gets prefix 0 and
    // is stored whole.
    const std::size_t limit = std::min(value.size(), m_lastValue.size());
    std::size_t prefix = 0;
    while (prefix < limit && value[prefix] == m_lastValue[prefix])
        ++prefix;

    // Every stored run is followed by a zero byte.
    const std::size_t stored = value.size() - prefix;
    char* place = m_pool.allocate(stored + 1);
    std::memcpy(place, value.data() + prefix, stored);
    place[stored] = '\0';

    m_suffixes.push_back(place);
    m_suffixLengths.push_back(static_cast<std::uint32_t>(stored));
    m_prefixLengths.push_back(static_cast<std::uint32_t>(prefix));
    // The next text is measured against this one, so it may change only after the comparison
    // above.
    m_lastValue = value;
    return static_cast<std::int32_t>(m_suffixes.size() - 1);
}

std::string COrderPreservingDictionary<std::string>::getValueForCode(std::int32_t code) const
{
    if (m_prefixLengths[code] == 0)
        return std::string(m_suffixes[code], m_suffixLengths[code]);
    // Entry 0 has prefix 0 because the last value starts out empty, so the search can stop at 1
    // and fall back to 0.
    std::int32_t restart = 0;
    for (std::int32_t candidate = code; candidate >= 1; --candidate)
    {
        if (m_prefixLengths[candidate] == 0)
        {
            restart = candidate;
            break;
        }
    }
    std::string value(m_suffixes[restart], m_suffixLengths[restart]);
    for (std::int32_t k = restart + 1; k <= code; ++k)
    {
        // Cuts the previous text to the shared part before the tail is added: "car" is kept at 3
        // characters and "t" makes "cart". The minimum keeps resize from padding the text.
        value.resize(std::min<std::size_t>(m_prefixLengths[k], value.size()));
        value.append(m_suffixes[k], m_suffixLengths[k]);
    }
    return value;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
