#pragma once

#include <string>

namespace Brix::Common::Logs
{

/// The text zlib-compressed and wrapped, with its length, in a serialised
/// CompressedBlob message.
std::string CompressBlob(const std::string& text);
/// The text of a serialised CompressedBlob. Data that does not parse, a
/// declared length zlib cannot produce from the compressed bytes, or an
/// inflated length other than the declared one fails with
/// "Z_DATA_ERROR - The input data was corrupted or incomplete."; other zlib
/// failures with their own texts.
std::string DecompressBlob(const std::string& data);
/// DecompressBlob into `text`, whose buffer is reused: a reader of many
/// large blobs keeps one buffer instead of allocating one per blob.
void DecompressBlobInto(const std::string& data, std::string& text);
/// True when the data parses as a CompressedBlob with a non-empty blob.
bool IsCompressedBlob(const std::string& data);

}  // namespace Brix::Common::Logs
