#pragma once

#include <cstddef>
#include <deque>
#include <memory>

namespace Brix::Common::Reports
{

/// Memory for the texts and identifiers of a report query's values. Blocks
/// stay in place until the pool goes, so values may keep their addresses;
/// the pool must outlive every value made from it. Used by one thread.
class CValuePool
{
public:
    /// `size` bytes that stay valid as long as the pool.
    char* Allocate(std::size_t size)
    {
        m_blocks.push_back(std::make_unique<char[]>(size == 0 ? 1 : size));
        return m_blocks.back().get();
    }

private:
    std::deque<std::unique_ptr<char[]>> m_blocks;
};

}  // namespace Brix::Common::Reports
