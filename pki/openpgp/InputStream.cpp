/*
 * Moves a stream forward without keeping the bytes, going on to the next method only when the
 * current one answers kStreamNotSupported; another code, success included, ends the attempt.
 */
#include "pki/openpgp/InputStream.h"

#include <cstdlib>

namespace Brix::Pki
{

namespace
{

// Claims the whole offered piece, so the stream moves on with nothing copied.
int32_t ConsumeAll(IInputStream*, void*, const uint8_t*, uint64_t, uint64_t length, uint64_t* consumed)
{
    *consumed = length;
    return 0;
}

}  // namespace

int32_t SkipBytes(IInputStream* stream, uint64_t count)
{
    if (!stream)
        return kStreamInvalid;
    if (count == 0)
        return kStreamOk;
    int32_t result = stream->Seek(static_cast<int64_t>(count), 1);
    if (result != kStreamNotSupported)
        return result;
    uint64_t consumed = 0;
    result = stream->ReadDirect(ConsumeAll, nullptr, count, &consumed);
    if (result == kStreamOk)
        return consumed == count ? kStreamOk : kStreamReadFailed;
    if (result != kStreamNotSupported)
        return result;
    constexpr uint64_t kPiece = 4096;
    auto* buffer = static_cast<uint8_t*>(std::malloc(kPiece));
    if (!buffer)
        return kStreamReadFailed;
    result = kStreamOk;
    while (count > 0 && result == kStreamOk)
    {
        const uint64_t piece = count < kPiece ? count : kPiece;
        uint64_t read = 0;
        result = stream->Read(buffer, piece, &read);
        // A short read ends the loop as a failure; otherwise a stream giving 0 bytes with
        // kStreamOk would keep it running. A count of 10000 goes as 4096, 4096 and 1808.
        if (result == kStreamOk && read != piece)
            result = kStreamReadFailed;
        count -= read;
    }
    std::free(buffer);
    return result;
}

}  // namespace Brix::Pki
