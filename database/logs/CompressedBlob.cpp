#include "database/logs/CompressedBlob.h"

#include <fmt/format.h>
#include <zlib.h>

#include <memory>
#include <stdexcept>

#include "DataDefinition/Common/compressed_blob_protobuf.pb.h"

namespace Brix::Common::Logs
{

namespace
{

// zlib's deflate expands data by at most 1032:1.
constexpr std::uint64_t kMaximumInflateRatio = 1032;
constexpr std::uint64_t kInflateSlack = 64;

[[noreturn]] void ThrowZlibError(int code)
{
    switch (code)
    {
        case Z_BUF_ERROR:
            throw std::runtime_error("Z_BUF_ERROR - Not enough memory in the output buffer");
        case Z_MEM_ERROR:
            throw std::runtime_error("Z_MEM_ERROR - Not enough memory");
        case Z_DATA_ERROR:
            throw std::runtime_error("Z_DATA_ERROR - The input data was corrupted or incomplete.");
        case Z_STREAM_ERROR:
            throw std::runtime_error("Z_STREAM_ERROR - The level parameter is invalid");
        default:
            throw std::runtime_error(fmt::format("Unknown error from zlib library, error code: {}", code));
    }
}

}  // namespace

std::string CompressBlob(const std::string& text)
{
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    // Left uninitialised: zlib writes only the compressed length of it, so a
    // large block that compresses well touches little more memory than that.
    const auto compressed = std::make_unique_for_overwrite<Bytef[]>(size);
    const int result = compress(compressed.get(), &size, reinterpret_cast<const Bytef*>(text.data()),
                                static_cast<uLong>(text.size()));
    if (result != Z_OK)
        ThrowZlibError(result);
    DataDefinition::Common::CompressedBlob blob;
    blob.set_uncompressedsize(static_cast<std::uint32_t>(text.size()));
    blob.set_compressedblob(compressed.get(), size);
    return blob.SerializeAsString();
}

void DecompressBlobInto(const std::string& data, std::string& text)
{
    DataDefinition::Common::CompressedBlob blob;
    if (!blob.ParseFromString(data))
        ThrowZlibError(Z_DATA_ERROR);
    const std::string& compressed = blob.compressedblob();
    const std::uint64_t declared = blob.uncompressedsize();
    if (declared > compressed.size() * kMaximumInflateRatio + kInflateSlack)
        ThrowZlibError(Z_DATA_ERROR);
    // A buffer too small is let go before the larger one is taken, and the
    // larger one is taken at the declared size: growing it in place would
    // copy the old bytes and double its capacity.
    if (declared > text.capacity())
    {
        std::string().swap(text);
        text.reserve(declared);
    }
    text.resize(declared);
    uLongf size = static_cast<uLongf>(declared);
    uLong sourceSize = static_cast<uLong>(compressed.size());
    // An empty output buffer is allowed to zlib only through a valid pointer.
    Bytef empty = 0;
    const int result = uncompress2(declared == 0 ? &empty : reinterpret_cast<Bytef*>(text.data()), &size,
                                   reinterpret_cast<const Bytef*>(compressed.data()), &sourceSize);
    // Data that inflates to more than the declared length is as corrupt as
    // data that inflates to less.
    if (result == Z_BUF_ERROR)
        ThrowZlibError(Z_DATA_ERROR);
    if (result != Z_OK)
        ThrowZlibError(result);
    if (size != declared)
        ThrowZlibError(Z_DATA_ERROR);
}

std::string DecompressBlob(const std::string& data)
{
    std::string text;
    DecompressBlobInto(data, text);
    return text;
}

bool IsCompressedBlob(const std::string& data)
{
    DataDefinition::Common::CompressedBlob blob;
    return blob.ParseFromString(data) && !blob.compressedblob().empty();
}

}  // namespace Brix::Common::Logs
