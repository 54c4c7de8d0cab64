#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "DataDefinition/Tags/tags_proto.pb.h"
#include "database/tags/blockstore/BlockRecord.h"
#include "database/tags/blockstore/StorageSubBlock.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The in-memory view over one storage block. The memory holds, as 32-bit
/// little-endian numbers, the layout size L at offset 0 and the data size D
/// at offset 4, then the L bytes of the serialized BlockLayout at offset 8,
/// then D bytes of records of the sub-block; the rest is zero.
class StorageBlockBase
{
public:
    /// Creates a new, empty block in the memory (initialise true) or opens the
    /// block the memory holds (initialise false). kind is not read. memory
    /// must hold allocatedMemorySize bytes (the block manager's record gives
    /// both). A stored layout or data size that runs past them, missing memory
    /// or one too small for the header throws naming blockId, so an opened
    /// block is only ever read inside its memory. blockId (0 unless given; the
    /// creator may set it later) is set at once so that those errors name it.
    StorageBlockBase(const std::int32_t& kind, BlockMemory memory, std::int32_t allocatedMemorySize,
                     bool initialise, std::int32_t blockId = 0);
    virtual ~StorageBlockBase() = default;

    StorageBlockBase(const StorageBlockBase&) = delete;
    StorageBlockBase& operator=(const StorageBlockBase&) = delete;

    std::int32_t GetBlockId() const { return m_blockId; }
    void SetBlockId(std::int32_t blockId) { m_blockId = blockId; }
    const BlockMemory& GetMemory() const { return m_memory; }
    std::int32_t GetAllocatedMemorySize() const { return m_allocatedMemorySize; }
    std::int32_t GetDataSize() const { return m_dataSize; }
    const std::shared_ptr<CStorageSubBlockBase>& GetSubBlock() const { return m_subBlock; }

protected:
    /// Copies the sub-block's used byte count into m_dataSize and the header.
    void SetDataSize(std::int32_t dataSize);

    std::shared_ptr<CStorageSubBlockBase> m_subBlock;

private:
    void CreateLayout(std::int32_t& layoutSize);
    void OpenLayout(std::int32_t& layoutSize, std::int32_t& storedDataSize);

    std::int32_t m_blockId = 0;
    Brix::Common::DataDefinition::Tags::BlockLayout m_layout;
    BlockMemory m_memory;
    std::int32_t m_allocatedMemorySize = 0;
    std::uint8_t* m_layoutBytes = nullptr;
    std::uint8_t* m_layoutSizeField = nullptr;
    std::uint8_t* m_data = nullptr;
    std::uint8_t* m_dataSizeField = nullptr;
    std::int32_t m_dataSize = 0;
};

/// A storage block whose sub-block holds records of type T.
template <class T>
class StorageBlock : public StorageBlockBase
{
public:
    StorageBlock(const std::int32_t& kind, BlockMemory memory, std::int32_t allocatedMemorySize,
                 bool initialise, std::int32_t blockId = 0)
        : StorageBlockBase(kind, std::move(memory), allocatedMemorySize, initialise, blockId),
          m_typedSubBlock(std::dynamic_pointer_cast<StorageSubBlock<T>>(m_subBlock))
    {
        if (!m_typedSubBlock)
        {
            throw std::runtime_error("bad dynamic pointer cast on StorageBlock()");
        }
    }

    /// Stores the record and returns true, or returns false when it does not
    /// fit (the caller then continues in a new block). The header's data size
    /// always matches the records written.
    virtual bool Insert(T& record)
    {
        if (!m_typedSubBlock)
        {
            throw std::runtime_error("StorageBlock<T> was not properly constructed.");
        }
        const bool inserted = m_typedSubBlock->Insert(record);
        SetDataSize(m_typedSubBlock->UsedSize());
        return inserted;
    }

    const std::shared_ptr<StorageSubBlock<T>>& GetTypedSubBlock() const { return m_typedSubBlock; }

private:
    std::shared_ptr<StorageSubBlock<T>> m_typedSubBlock;
};

using DictionaryStorageBlock = StorageBlock<Brix::Common::DataDefinition::Tags::DictionaryEntry>;

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
