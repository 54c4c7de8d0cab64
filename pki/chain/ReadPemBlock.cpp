/*
 * Finds the first block with the label of the requested type, checks its line breaks and decodes
 * its Base64 body. ReadPemBlock picks the label, FindBody cuts out the body, and Base64Decode runs
 * once for the size and again to write the output.
 */
#include "pki/chain/ReadPemBlock.h"

#include "pki/certificates/PemDecode.h"

#include <string>
#include <string_view>

namespace Brix::Pki
{

namespace
{

// The position is the type number callers pass, so the order and the 0 to 5 range check must stay
// in step.
constexpr const char* kLabels[] = {"CERTIFICATE",           "PUBLIC KEY",
                                   "RSA PRIVATE KEY",       "PRIVATE KEY",
                                   "ENCRYPTED PRIVATE KEY", "CERTIFICATE REQUEST"};

/// The Base64 body of the block between its BEGIN and END lines, line
/// breaks included; false when the block is missing or malformed.
bool FindBody(std::string_view text, const char* label, std::string& body)
{
    const std::string begin = std::string("-----BEGIN ") + label + "-----";
    const std::string end = std::string("-----END ") + label + "-----";
    if (text.size() < begin.size() + end.size() + 2)
        return false;
    const size_t beginAt = text.find(begin);
    if (beginAt == std::string_view::npos)
        return false;
    // END may not share the five dashes that close BEGIN, hence the second test below.
    const size_t endAt = text.find(end, beginAt);
    if (endAt == std::string_view::npos || endAt < beginAt + begin.size())
        return false;
    const size_t after = beginAt + begin.size();
    // The break after BEGIN sets the style: if it is CRLF, the one before END must be too.
    if (text[after] == '\r')
    {
        if (after + 1 >= endAt || text[after + 1] != '\n' || text[endAt - 2] != '\r')
            return false;
    }
    else if (text[after] != '\n')
        return false;
    if (text[endAt - 1] != '\n')
        return false;
    body.assign(text.substr(after, endAt - after));
    return true;
}

}  // namespace

bool ReadPemBlock(int32_t type, const char* text, size_t length, uint8_t* output, size_t* size) noexcept
{
    if (type < 0 || type > 5 || !text || !size)
        return false;
    try
    {
        std::string body;
        if (!FindBody(std::string_view(text, length), kLabels[type], body))
            return false;
        size_t needed = 0;
        if (!Base64Decode(body.c_str(), nullptr, &needed))
            return false;
        if (!output)
        {
            if (*size != 0)
                return false;
            *size = needed;
            return true;
        }
        // Checked before decoding, so a short buffer is left unwritten and *size unchanged.
        if (*size < needed)
            return false;
        return Base64Decode(body.c_str(), output, size);
    }
    catch (...)
    {
        return false;
    }
}

}  // namespace Brix::Pki
