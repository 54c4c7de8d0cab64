#pragma once

#include <cstdint>
#include <memory>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

class StorageBlockBase;

/// The memory of one storage block: a shared byte array.
using BlockMemory = std::shared_ptr<std::uint8_t[]>;

/// Bytes of every storage block the store creates, reads and writes (4 MiB).
inline constexpr std::int32_t kBlockSize = 4 * 1024 * 1024;

/// What the block manager keeps for one block id: the block object and its
/// memory while the block is written or read. A record made for an id that
/// was only registered (load, a new id) holds neither and has size 0.
struct BlockRecord
{
    /// The storage block over m_memory; null while no block object exists.
    std::shared_ptr<StorageBlockBase> m_block;
    /// The block memory; null when none is held.
    BlockMemory m_memory;
    /// Bytes of m_memory: kBlockSize when allocated, 0 when freed.
    std::int32_t m_size = 0;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
