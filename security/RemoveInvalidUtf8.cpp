// The UTF-8 filter of the texts handed to the certificate store.
#include <cstdint>

#include "security/ServerSecurityModule.h"

namespace Brix::Security::Server
{

namespace
{

bool IsContinuation(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0xBF;
}

/// The number of continuation bytes a lead byte takes, -1 for a byte that
/// cannot start a sequence.
int ContinuationCount(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 1;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 2;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 3;
    return -1;
}

std::size_t EncodedLength(std::uint32_t codePoint)
{
    return codePoint <= 0x7FF ? 2 : codePoint <= 0xFFFF ? 3 : 4;
}

}  // namespace

std::string CServerSecurityModule::RemoveInvalidUtf8(std::string_view bytes)
{
    std::string result;
    result.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size())
    {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80)
        {
            result += static_cast<char>(lead);
            ++at;
            continue;
        }
        const int count = ContinuationCount(lead);
        if (count < 0)
        {
            ++at;
            continue;
        }
        std::uint32_t codePoint = lead & (count == 1 ? 0x1F : count == 2 ? 0x0F : 0x07);
        std::size_t next = at + 1;
        bool broken = false;
        for (int i = 0; i < count; ++i, ++next)
        {
            if (next >= bytes.size())
                return result;  // an unfinished sequence at the end is dropped
            const auto byte = static_cast<unsigned char>(bytes[next]);
            if (!IsContinuation(byte))
            {
                // The sequence so far and the byte that broke it go.
                broken = true;
                ++next;
                break;
            }
            codePoint = (codePoint << 6) | (byte & 0x3F);
        }
        if (!broken && codePoint >= 0x80 && codePoint <= 0x10FFFF &&
            (codePoint < 0xD800 || codePoint > 0xDFFF) &&
            EncodedLength(codePoint) == static_cast<std::size_t>(count + 1))
            result.append(bytes.substr(at, next - at));
        at = next;
    }
    return result;
}

}  // namespace Brix::Security::Server
