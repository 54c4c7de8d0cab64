#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DataDefinition/Tags/tags_proto.pb.h"
#include "database/mappers/types/Mapper.h"

namespace Brix::Common::Database
{

/// The tables of the first-generation tag store: the two frame (journal)
/// tables, the attribute journal, the data blocks, the metadata records and
/// the active/passive header. Every operation runs in a transaction of its
/// own on a pooled connection, with the database layer's retries, and
/// commits; the mapper keeps no state between calls.
class ITagsMapper : public IMapper
{
public:
    /// An attribute (object column) to store.
    struct AttributeEntry
    {
        std::string name;
        std::int32_t columnId = 0;
        bool operator==(const AttributeEntry&) const = default;
    };
    /// An attribute journal row as loaded.
    struct AttributeRow
    {
        bool removed = false;
        std::int64_t epoch = 0;
        std::int32_t columnId = 0;
        std::string name;
        bool operator==(const AttributeRow&) const = default;
    };
    /// One non-zero 64-bit word of a frame's bitmap and its word position.
    /// The pair (all ones, 0xFFFFFFFF) is the removal marker of a frame.
    struct FrameWord
    {
        std::int64_t word = 0;
        std::uint64_t index = 0;
        bool operator==(const FrameWord&) const = default;
    };
    /// One stored word of a frame as loaded.
    struct FrameEntry
    {
        std::int32_t blockIndex = 0;
        std::int64_t blockData = 0;
        bool operator==(const FrameEntry&) const = default;
    };
    using Frames = std::map<std::string, std::vector<FrameEntry>>;

    /// Replaces the rows of one frame in the frame table.
    virtual void StoreFrame(const std::string& frame, const std::vector<FrameWord>& words,
                            const std::string& table) = 0;
    virtual void InsertAttributes(const std::vector<AttributeEntry>& entries, std::uint64_t epoch) = 0;
    /// Leaves each given column id exactly one row at the epoch, with the flag.
    virtual void UpdateAttributes(const std::vector<AttributeEntry>& entries, std::uint64_t epoch,
                                  bool removed) = 0;
    virtual void InsertAndUpdateAttributes(const std::vector<AttributeEntry>& added,
                                           const std::vector<AttributeEntry>& changed, std::uint64_t epoch,
                                           bool removed) = 0;
    virtual void DeleteAttributesOfEpoch(std::uint64_t epoch) = 0;
    /// Fills `frames` (entries in ascending word order; a loaded frame's value
    /// is replaced) and `marked` (frames with a removal marker row).
    virtual void LoadFrames(Frames& frames, std::set<std::string>& marked, const std::string& table) = 0;
    /// Appends every attribute journal row, in the database's order.
    virtual void LoadAttributes(std::vector<AttributeRow>& rows) = 0;
    /// Stores a serialized metadata record under the epoch.
    virtual void StoreMetadata(std::uint32_t size, const std::uint8_t* bytes, std::uint64_t epoch) = 0;
    /// Appends every stored metadata record, each read through the caller's
    /// buffer of `maximum` bytes. A longer record throws "stored data are
    /// larger than allocated blob."; one that does not parse throws naming
    /// its epoch.
    virtual void LoadMetadata(std::uint64_t maximum, std::uint8_t* buffer,
                              std::vector<Brix::Common::DataDefinition::Tags::MetadataHeader>& headers) = 0;
    virtual void DeleteMetadataUpToEpoch(std::uint64_t epoch) = 0;
    /// Replaces the data block of the id.
    virtual void StoreData(std::uint32_t size, std::int32_t id, const std::uint8_t* bytes) = 0;
    /// Copies at most `size` stored bytes of the block to the front of the
    /// buffer; a missing block leaves the buffer as it was.
    virtual void LoadData(const std::uint64_t& size, std::uint8_t* buffer, std::int32_t id) = 0;
    /// Deletes the blocks, one transaction per id.
    virtual void DeleteData(const std::vector<std::int32_t>& ids) = 0;
    /// Stores the header under "tag_active_passive" and reads it back.
    virtual void StoreActivePassiveTable(
        const Brix::Common::DataDefinition::Tags::ActivePassiveHeader& header) = 0;
    /// Reads the header; `found` is false (header untouched) when none is stored.
    virtual void LoadActivePassiveTable(Brix::Common::DataDefinition::Tags::ActivePassiveHeader& header,
                                        bool& found) = 0;
    /// The ids of every stored data block.
    virtual std::vector<std::int32_t> LoadDataIds() = 0;
    virtual void NoOperation() = 0;
    /// Empties a frame table.
    virtual void TruncateTable(const std::string& table) = 0;
    /// Empties every table of the store and its active/passive header.
    virtual void ClearAll() = 0;
};

}  // namespace Brix::Common::Database
