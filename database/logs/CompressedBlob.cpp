#include "database/logs/CompressedBlob.h"

#include <zlib.h>

#include <stdexcept>

#include "DataDefinition/Common/compressed_blob_protobuf.pb.h"

namespace Brix::Common::Logs
{

bool IsCompressedBlob(const std::string& text)
{
    Brix::Common::DataDefinition::Common::CompressedBlob blob;
    return blob.ParseFromString(text) && !blob.compressedblob().empty();
}

std::string CompressToBlob(const std::string& text)
{
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string compressed(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(compressed.data()), &size,
                 reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size())) != Z_OK)
        throw std::runtime_error("CompressToBlob: zlib failed to compress the value");
    compressed.resize(size);
    Brix::Common::DataDefinition::Common::CompressedBlob blob;
    blob.set_uncompressedsize(static_cast<std::uint32_t>(text.size()));
    blob.set_compressedblob(compressed);
    return blob.SerializeAsString();
}

}  // namespace Brix::Common::Logs
