#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "DataDefinition/Tags/tags_proto.pb.h"
#include "database/tags/blockstore/Index.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// One record of a stored index block: its header and the fragment built from
/// its dataNumbers words (dataNumbers x 64 bits).
struct IndexBlockRecord
{
    Brix::Common::DataDefinition::Tags::BlockHeader header;
    FragmentPtr fragment;
};

/// Reads the records of a stored index block, back to back from offset 0:
/// a 32-bit little-endian header size h (0 ends the records), h bytes of
/// BlockHeader, then the entry's words. Calls onRecord for each record in
/// stored order. The block ends at the first zero h, or when fewer than 4
/// bytes are left after a record.
///
/// Reading stays inside the size bytes of buffer: a header or data area that
/// runs past them, or a header that does not parse, throws a runtime error
/// naming blockId; the records before it have been handed out.
void ReadIndexBlock(std::int32_t blockId, const std::uint8_t* buffer, std::size_t size,
                    const std::function<void(IndexBlockRecord&&)>& onRecord);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
