#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "DataDefinition/Tags/tags_proto.pb.h"
#include "database/tags/blockstore/BlockRecord.h"
#include "database/tags/blockstore/LittleEndian.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::Testing
{

/// Zero-filled memory of one storage block, as the block manager gives it.
inline BlockMemory NewBlockMemory(std::size_t size = kBlockSize)
{
    return std::make_shared<std::uint8_t[]>(size);
}

/// A copy of the memory, as the database gives a stored block back.
inline BlockMemory CopyBlockMemory(const BlockMemory& memory, std::size_t size = kBlockSize)
{
    BlockMemory copy = std::make_shared_for_overwrite<std::uint8_t[]>(size);
    std::copy_n(memory.get(), size, copy.get());
    return copy;
}

inline Brix::Common::DataDefinition::Tags::DictionaryEntry MakeEntry(const std::string& object,
                                                                     std::int32_t column,
                                                                     std::int32_t fromColumn)
{
    Brix::Common::DataDefinition::Tags::DictionaryEntry entry;
    entry.set_object(object);
    entry.set_column_id(column);
    entry.set_from_column_id(fromColumn);
    return entry;
}

/// Writes a length-prefixed serialized message at offset; returns the
/// offset after it.
template <class Message>
std::size_t WriteRecord(std::uint8_t* memory, std::size_t offset, const Message& message)
{
    const std::string bytes = message.SerializeAsString();
    WriteUint32Le(memory + offset, static_cast<std::uint32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), memory + offset + 4);
    return offset + 4 + bytes.size();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::Testing
