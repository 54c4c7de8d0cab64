#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "database/cleanup/DeltaDict.h"
#include "database/cleanup/Dict.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
{

/// How the codes moved when a delta dictionary was merged into a main one:
/// old main code i becomes i + shift[i], delta code c becomes deltaToMain[c].
struct CDictMergeResult
{
    std::vector<std::int32_t> shift;
    std::vector<std::int32_t> deltaToMain;
    std::int64_t shiftSum = 0;
};

/// The sorted union of both dictionaries' values, which is to replace the
/// main dictionary's values, and the code moves. One linear pass after
/// sorting the delta values. Throws std::out_of_range "Value not found" for a
/// delta dictionary whose values and codes disagree.
template <class T>
std::pair<std::vector<T>, CDictMergeResult> MergeDeltaDict(const Dict<T>& main, const DeltaDict<T>& delta)
{
    const std::vector<T>& old = main.m_values;
    std::vector<T> sorted = delta.m_values;
    std::sort(sorted.begin(), sorted.end());
    std::vector<T> merged;
    merged.reserve(old.size() + sorted.size());
    CDictMergeResult result;
    result.shift.reserve(old.size());
    result.deltaToMain.assign(delta.m_values.size(), 0);
    const auto deltaCode = [&](const T& value)
    {
        const auto found = delta.m_codes.find(value);
        if (found == delta.m_codes.end())
            throw std::out_of_range("Value not found");
        return static_cast<std::size_t>(found->second);
    };
    std::size_t i = 0;
    std::size_t s = 0;
    for (;;)
    {
        const auto k = static_cast<std::int64_t>(merged.size());
        if (s == sorted.size())
        {
            if (i == old.size())
                break;
            merged.push_back(old[i]);
            result.shift.push_back(static_cast<std::int32_t>(k - static_cast<std::int64_t>(i)));
            result.shiftSum += k - static_cast<std::int64_t>(i);
            ++i;
            continue;
        }
        const T& h = sorted[s];
        if (i == old.size() || h < old[i])
        {
            merged.push_back(h);
            result.deltaToMain[deltaCode(h)] = static_cast<std::int32_t>(k);
            ++s;
            continue;
        }
        merged.push_back(old[i]);
        result.shift.push_back(static_cast<std::int32_t>(k - static_cast<std::int64_t>(i)));
        result.shiftSum += k - static_cast<std::int64_t>(i);
        if (old[i] == h)
        {
            result.deltaToMain[deltaCode(h)] = static_cast<std::int32_t>(k);
            ++s;
        }
        ++i;
    }
    return {std::move(merged), std::move(result)};
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Cleanup
