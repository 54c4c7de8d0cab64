#pragma once

#include <cstddef>
#include <cstdint>

#include "DataDefinition/Tags/tags_proto.pb.h"
#include "database/tags/blockstore/Index.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// Bytes an index record of the header and fragment takes in a block: the
/// 32-bit header size, the serialized header and the fragment's words.
std::uint64_t IndexRecordSize(const Brix::Common::DataDefinition::Tags::BlockHeader& header);

/// Writes one index record at offset of a block of size bytes and returns the
/// offset after it: the header's size as 32-bit little-endian, the header,
/// then header.dataNumbers() words of the fragment, word 0 first. A header
/// with a missing field, a fragment that is not dataNumbers words long or a
/// record that runs past the block throws; nothing is written then.
std::size_t WriteIndexRecord(std::uint8_t* block, std::size_t size, std::size_t offset,
                             const Brix::Common::DataDefinition::Tags::BlockHeader& header,
                             const Fragment& fragment);

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
