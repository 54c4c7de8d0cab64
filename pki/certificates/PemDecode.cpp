/*
 * Extracts the binary content between the PEM BEGIN and END markers of a given label. PemDecode
 * copies the input into a terminated text, finds both markers and runs Base64Decode twice over the
 * body: first without output to learn the size, then into the array sized from it.
 */
#include "pki/certificates/PemDecode.h"

#include "infrastructure/utilities/base64/Base64.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Brix::Pki
{

namespace
{

/// Frees the working texts of PemDecode on every path.
struct HeapText
{
    char* text = nullptr;
    ~HeapText() { std::free(text); }
};

}  // namespace

// With a null `output` it only counts; otherwise `*size` must hold the capacity on entry. It
// receives the decoded size on success and stays unchanged on failure.
bool Base64Decode(const char* text, uint8_t* output, size_t* size) noexcept
{
    if (!text || !size)
        return false;
    size_t written = 0;
    uint32_t group = 0;
    int count = 0;
    int padding = 0;
    for (const char* p = text; *p; ++p)
    {
        const char c = *p;
        if (c == '\r' || c == '\n' || c == '\t' || c == ' ')
            continue;
        if (c == '=')
        {
            // Padding may only take the third and fourth place of a group. For "QQ==" the group
            // becomes 0x410000 and 3 - 2 = 1 octet, 0x41, is written.
            if (count < 2)
                return false;
            ++padding;
            group <<= 6;
            ++count;
        }
        else
        {
            const int value = Base64DigitValue(static_cast<unsigned char>(c));
            // The padding count is never reset, so only white space may follow a padded group.
            if (value < 0 || padding != 0)
                return false;
            group = (group << 6) | static_cast<uint32_t>(value);
            ++count;
        }
        if (count == 4)
        {
            const size_t bytes = 3 - static_cast<size_t>(padding);
            if (output)
            {
                if (written + bytes > *size)
                    return false;
                const uint8_t decoded[3] = {static_cast<uint8_t>(group >> 16),
                                            static_cast<uint8_t>(group >> 8), static_cast<uint8_t>(group)};
                std::memcpy(output + written, decoded, bytes);
            }
            written += bytes;
            group = 0;
            count = 0;
        }
    }
    if (count != 0)
        return false;
    *size = written;
    return true;
}

bool PemDecode(const char* label, const ByteArray& input, ByteArray& output) noexcept
{
    if (!label)
        return false;
    const size_t labelLength = std::strlen(label);
    HeapText text;
    HeapText begin;
    HeapText end;
    HeapText body;
    const int64_t textSize = input.Length() + 1;
    text.text = static_cast<char*>(std::malloc(static_cast<size_t>(textSize)));
    // Eleven characters before the label, five after it and the terminator make 17; the END marker
    // is two shorter.
    begin.text = static_cast<char*>(std::malloc(labelLength + 17));
    end.text = static_cast<char*>(std::malloc(labelLength + 15));
    if (!text.text || !begin.text || !end.text)
        return false;
    text.text[0] = 0;
    if (!input.IsEmpty() && input.CopyToCString(text.text, textSize) == 0)
        return false;
    std::snprintf(begin.text, labelLength + 17, "-----BEGIN %s-----", label);
    std::snprintf(end.text, labelLength + 15, "-----END %s-----", label);
    const char* beginMarker = std::strstr(text.text, begin.text);
    const char* endMarker = std::strstr(text.text, end.text);
    if (!beginMarker || !endMarker)
        return false;
    // The marker is labelLength + 16 long; the extra one skips the first character of the line
    // break, and the decoder ignores the '\n' left over from a CRLF pair.
    const char* bodyStart = beginMarker + labelLength + 17;
    if (bodyStart >= endMarker)
        return false;
    const auto bodyLength = static_cast<size_t>(endMarker - bodyStart);
    body.text = static_cast<char*>(std::malloc(bodyLength + 1));
    if (!body.text)
        return false;
    std::memcpy(body.text, bodyStart, bodyLength);
    body.text[bodyLength] = 0;
    size_t decodedSize = 0;
    if (!Base64Decode(body.text, nullptr, &decodedSize))
        return false;
    // The spare octet keeps the array non-empty when the body holds only white space; the last
    // SetLength trims it.
    if (!output.SetLength(static_cast<int64_t>(decodedSize) + 1))
        return false;
    size_t capacity = decodedSize + 1;
    if (!Base64Decode(body.text, output.Data(), &capacity))
        return false;
    return output.SetLength(static_cast<int64_t>(capacity));
}

}  // namespace Brix::Pki
