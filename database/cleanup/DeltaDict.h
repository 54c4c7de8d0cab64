#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "database/cleanup/BaseDict.h"
#include "database/cleanup/DictCodes.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

/// The new values of one chunk of rows, coded 0, 1, 2, ... in the order in
/// which they first appear; merged into a Dict with MergeDeltaDict.
template <class T>
class DeltaDict : public BaseDict
{
public:
    /// expectedValues sizes the hash map, so that coding a chunk does not rehash.
    explicit DeltaDict(std::size_t expectedValues = 0) { m_codes.reserve(expectedValues); }

    virtual T GetValue(std::int32_t code) const { return m_values.at(static_cast<std::size_t>(code)); }
    /// Appends a value that is not present yet and returns its code.
    virtual std::int32_t Add(const T& value)
    {
        m_values.push_back(value);
        const auto code = static_cast<std::int32_t>(m_values.size() - 1);
        m_codes.emplace(value, code);
        return code;
    }
    /// The value's code, adding the value when it is absent.
    virtual std::int32_t Encode(const T& value)
    {
        return FindOrAdd(m_codes, value, [this](const T& v) { return Add(v); });
    }

    std::unordered_map<T, std::int32_t> m_codes;
    std::vector<T> m_values;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
