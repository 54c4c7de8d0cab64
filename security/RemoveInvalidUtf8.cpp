// The filter of texts handed to the certificate store: keeps the well-formed
// UTF-8 sequences of a byte range and drops everything else.
#include <cstdint>

#include "security/ServerSecurityModule.h"

namespace Brix::Security::Server
{

namespace
{

bool IsContinuation(std::uint8_t byte)
{
    return byte >= 0x80 && byte <= 0xBF;
}

// The number of continuation bytes a lead byte announces, or -1 for a byte
// that starts no sequence (a continuation byte, an overlong two-byte lead,
// a byte above 0xF4).
int ContinuationCount(std::uint8_t lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        return 1;
    }
    if (lead >= 0xE0 && lead <= 0xEF)
    {
        return 2;
    }
    if (lead >= 0xF0 && lead <= 0xF4)
    {
        return 3;
    }
    return -1;
}

// Whether a code point read from `length` bytes is a scalar value written in
// its shortest form.
bool IsShortestScalar(std::uint32_t codePoint, std::size_t length)
{
    if (codePoint < 0x80 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    {
        return false;
    }
    const std::size_t needed = codePoint <= 0x7FF ? 2 : codePoint <= 0xFFFF ? 3 : 4;
    return needed == length;
}

}  // namespace

std::string CServerSecurityModule::RemoveInvalidUtf8(std::string_view bytes)
{
    std::string result;
    result.reserve(bytes.size());
    std::size_t position = 0;
    while (position < bytes.size())
    {
        const auto lead = static_cast<std::uint8_t>(bytes[position]);
        if (lead < 0x80)
        {
            result.push_back(static_cast<char>(lead));
            ++position;
            continue;
        }
        const int count = ContinuationCount(lead);
        if (count < 0)
        {
            ++position;
            continue;
        }
        std::uint32_t codePoint = lead & (count == 1 ? 0x1F : count == 2 ? 0x0F : 0x07);
        const std::size_t start = position++;
        bool broken = false;
        for (int read = 0; read < count; ++read, ++position)
        {
            if (position == bytes.size())
            {
                // The text ends inside the sequence: it is dropped.
                return result;
            }
            const auto next = static_cast<std::uint8_t>(bytes[position]);
            if (!IsContinuation(next))
            {
                // The byte that breaks the sequence goes with it.
                broken = true;
                ++position;
                break;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (!broken && IsShortestScalar(codePoint, position - start))
        {
            result.append(bytes.substr(start, position - start));
        }
    }
    return result;
}

}  // namespace Brix::Security::Server
