#pragma once

#include <cstdint>
#include <unordered_map>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

/// The code of a value in a dictionary's hash map, or what add gives it
/// when it is absent; the find-or-add of every cleanup dictionary.
template <class T, class Add>
std::int32_t FindOrAdd(const std::unordered_map<T, std::int32_t>& codes, const T& value, Add add)
{
    if (const auto found = codes.find(value); found != codes.end())
        return found->second;
    return add(value);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
