/*
 * Serves requests from the front of a current block and adds blocks when the rest of it is too
 * small. The pool owns the blocks, so the pointers it returns last as long as the pool does.
 */
#include "database/etl/store/SuffixPool.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

char* SuffixPool::allocate(std::size_t bytes)
{
    if (m_bytesLeft >= bytes)
    {
        char* start = m_currentBlock;
        m_currentBlock += bytes;
        m_bytesLeft -= bytes;
        return start;
    }
    // A large request leaves the current block serving small ones.
    if (bytes > kLargeRequest)
        return addBlock(bytes);
    // The rest of the old block is given up: with 300 bytes left, a request for 500 opens a new
    // block and leaves 3596.
    char* start = addBlock(kBlockSize);
    m_currentBlock = start + bytes;
    m_bytesLeft = kBlockSize - bytes;
    return start;
}

char* SuffixPool::addBlock(std::size_t bytes)
{
    m_blocks.push_back(std::make_unique<char[]>(bytes));
    m_totalBytes += bytes;
    return m_blocks.back().get();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
