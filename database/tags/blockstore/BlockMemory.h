#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Size of every storage block this system creates, stores and reads back.
inline constexpr std::int32_t kStorageBlockSize = 4194304;

/// The raw memory of one storage block. It is shared: the block object holds
/// one reference and the block manager's record of the block another.
using BlockMemory = std::vector<std::uint8_t>;
using BlockMemoryPtr = std::shared_ptr<BlockMemory>;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
