#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// A bump allocator of 4,096-byte blocks for the attribute names. Nothing is
/// freed before the whole arena: destroying it frees every block.
class Arena
{
public:
    static constexpr std::size_t kBlockSize = 4096;
    /// Requests above this size that do not fit the current block get a block
    /// of their own, so the current block is not abandoned for them.
    static constexpr std::size_t kDedicatedThreshold = 1024;

    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    /// n bytes that stay valid as long as the arena lives.
    char* Allocate(std::size_t n);
    /// A zero-terminated copy of the n bytes at text.
    char* CopyText(const char* text, std::size_t n);

    std::uint64_t TotalSize() const { return m_totalSize; }
    std::uint64_t Remaining() const { return m_remaining; }
    std::size_t BlockCount() const { return m_allocatedBlocks.size(); }
    /// Bytes of the block list's slots (8 per slot).
    std::uint64_t BlockListBytes() const { return m_allocatedBlocks.capacity() * sizeof(void*); }

private:
    char* NewBlock(std::size_t n);

    char* m_current = nullptr;
    std::uint64_t m_remaining = 0;
    std::vector<std::unique_ptr<char[]>> m_allocatedBlocks;
    std::uint64_t m_totalSize = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
