#include <zlib.h>

#include "infrastructure/crashreport/MaskarelQuery.h"
#include "pki/crypto/Checksums.h"

namespace Products::Common::Brix::CrashReport
{

int GzipBuffer(unsigned char* output, std::size_t* outputSize, const unsigned char* input,
               std::size_t inputLength)
{
    constexpr std::size_t kSmallest = 20;
    if (*outputSize < kSmallest)
    {
        return -4;
    }
    // zlib's stream goes in at byte 8: its 2-byte header ends where the
    // gzip header's ten bytes end, and its 4-byte Adler-32 check is
    // overwritten by the gzip trailer.
    uLongf compressed = static_cast<uLongf>(*outputSize - 12);
    const int result = compress(output + 8, &compressed, input, static_cast<uLong>(inputLength));
    if (result != Z_OK)
    {
        return result;
    }
    const unsigned char header[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 0};
    std::copy(std::begin(header), std::end(header), output);
    const std::uint32_t crc = ::Brix::Pki::Crc32Update(input, inputLength, 0);
    const auto length = static_cast<std::uint32_t>(inputLength);
    unsigned char* trailer = output + 8 + compressed - 4;
    for (int i = 0; i < 4; ++i)
    {
        trailer[i] = static_cast<unsigned char>(crc >> (8 * i));
        trailer[4 + i] = static_cast<unsigned char>(length >> (8 * i));
    }
    *outputSize = compressed + 12;
    return 0;
}

}  // namespace Products::Common::Brix::CrashReport
