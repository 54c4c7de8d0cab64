#pragma once

#include <string>

namespace Brix::Common::Logs
{

/// Whether the text parses as a CompressedBlob message with a non-empty blob.
bool IsCompressedBlob(const std::string& text);
/// The text zlib-compressed, wrapped in a CompressedBlob message and
/// serialised; a zlib failure raises a runtime error.
std::string CompressToBlob(const std::string& text);

}  // namespace Brix::Common::Logs
