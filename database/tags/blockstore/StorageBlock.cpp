/*
 * Lays a storage block over a caller-supplied piece of memory, either writing a fresh header and
 * layout or validating those already there. Both paths yield the layout size, from which the
 * constructor derives where the data area starts and how much it holds, and then builds the
 * sub-block on it. Sizes read from memory are checked before anything is addressed through them.
 * Later inserts reach the header through the data size setter.
 */
#include "database/tags/blockstore/StorageBlock.h"

#include <fmt/format.h>

#include "database/tags/blockstore/DictionarySubStorageBlockPB.h"
#include "database/tags/blockstore/LittleEndian.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

// The two 32-bit size fields in front of the layout.
constexpr std::int32_t kHeaderSize = 8;

}  // namespace

// The check reads m_memory because the parameter has already been moved from. The sub-block is
// created here, in the base, since the derived template casts it to its record type right after
// this constructor returns.
StorageBlockBase::StorageBlockBase(const std::int32_t& /*kind*/, BlockMemory memory,
                                   std::int32_t allocatedMemorySize, bool initialise, std::int32_t blockId)
    : m_blockId(blockId), m_memory(std::move(memory)), m_allocatedMemorySize(allocatedMemorySize)
{
    // The header fields are read and written inside the memory, so it must
    // be there and hold at least them.
    if (!m_memory || allocatedMemorySize < kHeaderSize)
    {
        throw std::runtime_error(fmt::format(
            "StorageBlockBase::StorageBlockBase(): blockid={} has no memory of the header size with "
            "allocated-memory-size={}.",
            blockId, allocatedMemorySize));
    }
    std::uint8_t* start = m_memory.get();
    m_layoutSizeField = start;
    m_dataSizeField = start + 4;
    m_layoutBytes = start + kHeaderSize;

    std::int32_t layoutSize = 0;
    std::int32_t usedSize = 0;
    if (initialise)
    {
        CreateLayout(layoutSize);
    }
    else
    {
        OpenLayout(layoutSize, usedSize);
    }
    m_data = m_layoutBytes + layoutSize;
    // With 1024 bytes allocated and a layout of 16, the data starts at offset 24 and has a
    // capacity of 1000. For a new block usedSize is still 0; for an opened one it makes the
    // sub-block continue after the stored records.
    const std::int32_t capacity = allocatedMemorySize - (kHeaderSize + layoutSize);
    m_subBlock = std::make_shared<CDictionarySubStorageBlockPB>(m_data, capacity, usedSize, blockId);
}

// Sets both header fields and the serialized layout, but does not clear the data area.
void StorageBlockBase::CreateLayout(std::int32_t& layoutSize)
{
    m_layout = Brix::Common::DataDefinition::Tags::BlockLayout();
    layoutSize = static_cast<std::int32_t>(m_layout.ByteSizeLong());
    WriteUint32Le(m_layoutSizeField, static_cast<std::uint32_t>(layoutSize));
    SetDataSize(0);
    if (!m_layout.IsInitialized())
    {
        throw std::runtime_error("StorageBlockBase::StorageBlockBase(): layout is not initialized.");
    }
    // The size is compared first, so the serializer is never given more bytes than follow the
    // header.
    if (layoutSize > m_allocatedMemorySize - kHeaderSize ||
        !m_layout.SerializeToArray(m_layoutBytes, layoutSize))
    {
        throw std::runtime_error("StorageBlockBase::StorageBlockBase(): layout serialization failed.");
    }
}

void StorageBlockBase::OpenLayout(std::int32_t& layoutSize, std::int32_t& storedDataSize)
{
    const std::uint32_t storedLayoutSize = ReadUint32Le(m_layoutSizeField);
    const std::uint32_t dataSize = ReadUint32Le(m_dataSizeField);
    // Cannot be negative, as the constructor has already required at least the header size.
    // Comparing unsigned also rejects stored sizes with the top bit set, which would look negative
    // as signed numbers.
    const auto room = static_cast<std::uint32_t>(m_allocatedMemorySize - kHeaderSize);
    if (storedLayoutSize > room)
    {
        throw std::runtime_error(
            fmt::format("StorageBlockBase::StorageBlockBase(): layout-size={} of blockid={} runs past "
                        "allocated-memory-size={}.",
                        storedLayoutSize, m_blockId, m_allocatedMemorySize));
    }
    if (!m_layout.ParseFromArray(m_layoutBytes, static_cast<int>(storedLayoutSize)))
    {
        throw std::runtime_error(
            fmt::format("StorageBlockBase::StorageBlockBase(): cannot parse layout from memory with"
                        " allocated-memory-size={}, layout-size={}.",
                        m_allocatedMemorySize, storedLayoutSize));
    }
    // The data area starts after the layout as it serializes, which is where
    // the writer put the records; parsing keeps unknown fields, so that is L.
    const auto serializedSize = static_cast<std::uint32_t>(m_layout.ByteSizeLong());
    // Checked again because the re-serialized size can differ from the stored one; without it the
    // capacity subtraction below could wrap.
    if (serializedSize > room)
    {
        throw std::runtime_error(
            fmt::format("StorageBlockBase::StorageBlockBase(): layout-size={} of blockid={} runs past "
                        "allocated-memory-size={}.",
                        serializedSize, m_blockId, m_allocatedMemorySize));
    }
    layoutSize = static_cast<std::int32_t>(serializedSize);
    const std::uint32_t capacity = room - serializedSize;
    // A completely full block is valid: with a room of 1016 and a layout of 16, a data size of
    // 1000 passes and 1001 throws.
    if (dataSize > capacity)
    {
        throw std::runtime_error(
            fmt::format("StorageBlockBase::StorageBlockBase(): data-size={} of blockid={} runs past the data "
                        "capacity={} of allocated-memory-size={}.",
                        dataSize, m_blockId, capacity, m_allocatedMemorySize));
    }
    storedDataSize = static_cast<std::int32_t>(dataSize);
    // Only the member is set, since the header already holds this value.
    m_dataSize = storedDataSize;
}

// Keeps the member and the header field equal. StorageBlock<T>::Insert calls it after a refused
// record too, which rewrites the unchanged size.
void StorageBlockBase::SetDataSize(std::int32_t dataSize)
{
    m_dataSize = dataSize;
    WriteUint32Le(m_dataSizeField, static_cast<std::uint32_t>(dataSize));
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
