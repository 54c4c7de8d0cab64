#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/etl/store/BaseDictionary.h"
#include "database/etl/store/SuffixPool.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

template <class T>
class COrderPreservingDictionary;

/// The order-preserving kind for texts: each text is stored front-coded,
/// as the count of leading characters it shares with the text added before
/// it and the remaining characters, in a suffix pool. Lengths are 32-bit,
/// so texts of any length are kept whole.
template <>
class COrderPreservingDictionary<std::string> final : public BaseDictionary<std::string>
{
public:
    std::uint64_t shrinkToFit() override;
    std::int32_t getCodeForValue(const std::string& value) override;
    /// Rebuilt from the previous restart point; the code is not checked.
    std::string getValueForCode(std::int32_t code) const override;

    std::uint32_t prefixLength(std::int32_t code) const { return m_prefixLengths[code]; }
    std::uint32_t suffixLength(std::int32_t code) const { return m_suffixLengths[code]; }
    const SuffixPool& pool() const { return m_pool; }

private:
    std::vector<const char*> m_suffixes;
    std::vector<std::uint32_t> m_suffixLengths;
    std::vector<std::uint32_t> m_prefixLengths;
    std::string m_lastValue;
    SuffixPool m_pool;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
