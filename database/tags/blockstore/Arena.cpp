/*
 * Serves requests by advancing a pointer through the current block and takes a new block from the
 * heap when the rest is too small.
 */
#include "database/tags/blockstore/Arena.h"

#include <cstring>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

char* Arena::Allocate(std::size_t n)
{
    if (m_remaining >= n)
    {
        char* result = m_current;
        m_current += n;
        m_remaining -= n;
        return result;
    }
    if (n > kDedicatedThreshold)
    {
        return NewBlock(n);
    }
    // Larger requests have returned above, so n fits and the subtraction cannot wrap. With 100
    // bytes left, a request for 200 gives up those 100 and leaves 3896.
    char* block = NewBlock(kBlockSize);
    m_current = block + n;
    m_remaining = kBlockSize - n;
    return block;
}

char* Arena::CopyText(const char* text, std::size_t n)
{
    char* copy = Allocate(n + 1);
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

char* Arena::NewBlock(std::size_t n)
{
    m_allocatedBlocks.push_back(std::make_unique_for_overwrite<char[]>(n));
    m_totalSize += n;
    return m_allocatedBlocks.back().get();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
