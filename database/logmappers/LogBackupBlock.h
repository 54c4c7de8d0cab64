#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "database/logmappers/interfaces/UpgradeLogMapper.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

/// One uncompressed backup block: the logs of one log type in reading
/// order. Little-endian: a 32-bit record count, then per record its
/// sequence number and key-frame number (signed 64-bit), the length L of
/// its symbol data (64-bit) and the L bytes of the symbol container's
/// binary form. A block never grows past its maximum size.
class CLogBackupBlock
{
public:
    static constexpr std::size_t kCountBytes = 4;
    static constexpr std::size_t kRecordHeaderBytes = 24;

    /// An empty block (count 0) whose buffer holds maxSize bytes.
    explicit CLogBackupBlock(std::size_t maxSize);

    /// Whether a record with this much symbol data fits into the block.
    bool Fits(std::size_t symbolBytes) const;
    /// Whether it fits into an empty block.
    bool FitsEmpty(std::size_t symbolBytes) const;
    /// Appends a record that Fits; counts it.
    void Append(std::int64_t sequenceNo, std::int64_t keyFrameNo, const std::string& symbolData);
    /// Back to count 0, keeping the buffer.
    void Clear();

    std::uint32_t GetCount() const { return m_count; }
    const std::string& GetBytes() const { return m_bytes; }

    /// The longest stored form (compressed and wrapped) of a block of
    /// maxSize bytes: the zlib bound of that size and the wrapping message's
    /// fields. Data that does not compress grows by that much.
    static std::size_t MaxStoredSize(std::size_t maxSize);

private:
    std::size_t m_maxSize;
    std::uint32_t m_count = 0;
    std::string m_bytes;
};

/// Takes each row of a stored block and the length of its symbol data;
/// false stops the unpacking.
using BackupRowSink = std::function<bool(IUpgradeLogMapper::LogRow&& row, std::size_t symbolBytes)>;

/// Decompresses a stored block and hands its records to the sink in order,
/// each as a row with a new symbol container, rowLength and primaryKey 0.
/// False when the sink stopped it. A block that does not decompress, whose
/// records run past its end or whose symbol data does not parse throws.
/// `block` receives the decompressed bytes; a reader of many blocks passes
/// the same buffer to each, so that it holds one block's worth.
bool UnpackBackupBlock(const std::string& stored, const BackupRowSink& sink, std::string& block);
/// The same for a single block, in a buffer of its own.
bool UnpackBackupBlock(const std::string& stored, const BackupRowSink& sink);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
