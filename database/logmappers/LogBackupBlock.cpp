/*
 * Packs log records into a bounded byte block for backup and unpacks stored blocks into rows. A
 * writer asks Fits before each Append and calls Clear to start the next block; the count at the
 * front is kept current, so the bytes are complete after every append. Unpacking decompresses the
 * block, checks each header and length against the bytes left, and passes the rows to the sink one
 * by one.
 */
#include "database/logmappers/LogBackupBlock.h"

#include <stdexcept>

#include "database/logs/CompressedBlob.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

namespace
{

// Writes the lowest byte first whatever the machine's byte order: a 32-bit 258 becomes 02 01 00
// 00. Negative values keep their two's complement bits.
template <class T>
void PutLittleEndian(std::string& out, T value)
{
    auto bits = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i, bits >>= 8)
        out.push_back(static_cast<char>(bits & 0xff));
}

// Does not check the range, so the caller must ensure that sizeof(T) bytes follow the position.
// The unsigned cast stops bytes of 0x80 and above from spreading sign bits.
template <class T>
T GetLittleEndian(const std::string& in, std::size_t position)
{
    std::uint64_t bits = 0;
    for (std::size_t i = sizeof(T); i-- > 0;)
        bits = (bits << 8) | static_cast<unsigned char>(in[position + i]);
    return static_cast<T>(bits);
}

[[noreturn]] void ThrowDamaged()
{
    throw std::runtime_error("CLogBackuper::ReadOldLogs: a backup block ends inside its records");
}

}  // namespace

CLogBackupBlock::CLogBackupBlock(std::size_t maxSize) : m_maxSize(maxSize)
{
    m_bytes.reserve(maxSize);
    Clear();
}

bool CLogBackupBlock::Fits(std::size_t symbolBytes) const
{
    // The first test keeps a huge length from wrapping the sum. With a maximum of 100, an empty
    // block takes 4 + 24 + 72 bytes but not one more.
    return symbolBytes <= m_maxSize && m_bytes.size() + kRecordHeaderBytes + symbolBytes <= m_maxSize;
}

bool CLogBackupBlock::FitsEmpty(std::size_t symbolBytes) const
{
    return symbolBytes <= m_maxSize && kCountBytes + kRecordHeaderBytes + symbolBytes <= m_maxSize;
}

void CLogBackupBlock::Append(std::int64_t sequenceNo, std::int64_t keyFrameNo, const std::string& symbolData)
{
    PutLittleEndian(m_bytes, sequenceNo);
    PutLittleEndian(m_bytes, keyFrameNo);
    PutLittleEndian(m_bytes, static_cast<std::uint64_t>(symbolData.size()));
    m_bytes.append(symbolData);
    ++m_count;
    // The count sits before the records and is overwritten in place.
    for (std::size_t i = 0; i < kCountBytes; ++i)
        m_bytes[i] = static_cast<char>((m_count >> (8 * i)) & 0xff);
}

void CLogBackupBlock::Clear()
{
    m_bytes.assign(kCountBytes, '\0');
    m_count = 0;
}

// For 16384 bytes this gives 16384 + 4 + 1 + 0 + 13 + 22 = 16424.
std::size_t CLogBackupBlock::MaxStoredSize(std::size_t maxSize)
{
    // zlib's compressBound, then two fields of one tag byte and a varint of
    // at most ten bytes each.
    return maxSize + maxSize / 4096 + maxSize / 16384 + maxSize / 33554432 + 13 + 2 * (1 + 10);
}

bool UnpackBackupBlock(const std::string& stored, const BackupRowSink& sink, std::string& block)
{
    Brix::Common::Logs::DecompressBlobInto(stored, block);
    if (block.size() < CLogBackupBlock::kCountBytes)
        ThrowDamaged();
    const auto count = GetLittleEndian<std::uint32_t>(block, 0);
    std::size_t position = CLogBackupBlock::kCountBytes;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // The position never passes the end of the block, so this subtraction cannot wrap.
        if (block.size() - position < CLogBackupBlock::kRecordHeaderBytes)
            ThrowDamaged();
        const auto sequenceNo = GetLittleEndian<std::int64_t>(block, position);
        const auto keyFrameNo = GetLittleEndian<std::int64_t>(block, position + 8);
        const auto length = GetLittleEndian<std::uint64_t>(block, position + 16);
        position += CLogBackupBlock::kRecordHeaderBytes;
        // Comparing with the bytes left avoids adding a length read from the block to the
        // position, which could overflow.
        if (length > block.size() - position)
            ThrowDamaged();
        auto symbols = std::make_shared<Brix::Common::Logs::CSymbolContainer>();
        symbols->FromBinary(block.data() + position, static_cast<std::size_t>(length));
        position += static_cast<std::size_t>(length);
        IUpgradeLogMapper::LogRow row(std::move(symbols));
        row.sequenceNo = sequenceNo;
        row.keyframeNo = keyFrameNo;
        // Rows already handed over stay with the sink; the records after a stop are neither parsed
        // nor checked.
        if (!sink(std::move(row), static_cast<std::size_t>(length)))
            return false;
    }
    return true;
}

bool UnpackBackupBlock(const std::string& stored, const BackupRowSink& sink)
{
    std::string block;
    return UnpackBackupBlock(stored, sink, block);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
