#pragma once

#include <cstdint>
#include <unordered_map>

#include "database/cleanup/DictCodes.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

/// Codes values 0, 1, 2, ... in the order in which they first appear; never
/// reorders or shrinks, so a value keeps its code for the dictionary's life.
template <class T>
class CHashBasedDict
{
public:
    virtual ~CHashBasedDict() = default;

    /// Inserts an absent value with the next code and returns it. For a
    /// present value nothing is inserted and the number of entries (not the
    /// value's code) is returned.
    virtual std::int32_t Add(const T& value)
    {
        const auto code = static_cast<std::int32_t>(m_codes.size());
        m_codes.emplace(value, code);
        return code;
    }
    /// The value's code, adding the value when it is absent.
    virtual std::int32_t Encode(const T& value)
    {
        return FindOrAdd(m_codes, value, [this](const T& v) { return Add(v); });
    }

    std::size_t Size() const { return m_codes.size(); }

    std::unordered_map<T, std::int32_t> m_codes;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
