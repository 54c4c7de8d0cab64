#pragma once
// The block buffering that the Merkle-Damgard digests share: a partly filled
// block is completed first, whole blocks are compressed straight from the
// input, the rest waits in the buffer.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Brix::Pki
{

/// Feeds `length` bytes through `buffer` (`pending` bytes already waiting);
/// `compress` is called with each full block.
template <size_t BlockSize, class Compress>
void FeedBlocks(uint8_t* buffer, uint64_t& pending, const uint8_t* bytes, size_t length, Compress&& compress)
{
    if (pending)
    {
        const size_t room = static_cast<size_t>(BlockSize - pending);
        const size_t take = length < room ? length : room;
        std::memcpy(buffer + pending, bytes, take);
        pending += take;
        bytes += take;
        length -= take;
        if (pending < BlockSize)
            return;
        compress(buffer);
        pending = 0;
    }
    for (; length >= BlockSize; bytes += BlockSize, length -= BlockSize)
        compress(bytes);
    if (length > 0)
        std::memcpy(buffer, bytes, length);
    pending = length;
}

}  // namespace Brix::Pki
