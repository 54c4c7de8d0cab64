#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

/// A block allocator that hands out space and never takes it back: small
/// requests share 4096-byte blocks, a request over 1024 bytes that does not
/// fit the current block gets a block of its own.
class SuffixPool
{
public:
    static constexpr std::size_t kBlockSize = 4096;
    static constexpr std::size_t kLargeRequest = 1024;

    char* allocate(std::size_t bytes);
    char* addBlock(std::size_t bytes);

    std::size_t bytesLeft() const { return m_bytesLeft; }
    std::size_t totalBytes() const { return m_totalBytes; }
    std::size_t blockCount() const { return m_blocks.size(); }

private:
    char* m_currentBlock = nullptr;
    std::size_t m_bytesLeft = 0;
    std::size_t m_totalBytes = 0;
    std::vector<std::unique_ptr<char[]>> m_blocks;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
