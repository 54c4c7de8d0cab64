/*
 * XORs a buffer with a key stream that depends only on the installed table and the position, so a
 * long record can be processed in separate pieces.
 */
#include "pki/crypto/Scrambler.h"

#include "pki/crypto/ScrambleKeyTable.h"

namespace Brix::Pki
{

bool ScrambleBytes(void* data, uint64_t position, size_t count)
{
    const auto table = GetScrambleKeyTable();
    if (!table)
        return false;
    if (!data)
        return true;
    constexpr size_t kSequences = CScrambleKeyTable::kSequenceCount;
    uint32_t index[kSequences];
    // Position 33 starts the 31-byte sequence at index 2 and the 11-byte one at 0.
    for (size_t s = 0; s < kSequences; ++s)
        index[s] = static_cast<uint32_t>(position % CScrambleKeyTable::kLengths[s]);
    auto* bytes = static_cast<uint8_t*>(data);
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t key = 0;
        for (size_t s = 0; s < kSequences; ++s)
        {
            key ^= table->At(s, index[s]);
            if (++index[s] == CScrambleKeyTable::kLengths[s])
                index[s] = 0;
        }
        bytes[i] ^= key;
    }
    return true;
}

}  // namespace Brix::Pki
