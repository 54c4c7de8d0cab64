/*
 * Turns bytes into Base64 text and back in two layers. The buffer functions do the bit work, 24
 * bits at a time when encoding and through a small accumulator when decoding, and report sizes
 * through `written` and failure through the return value. EncodeBase64 and DecodeBase64 provide
 * the buffers, call that layer and raise an exception when it fails. Encoding takes two calls,
 * first for the size and then for the text, while decoding takes one.
 */
#include "infrastructure/utilities/base64/Base64.h"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace
{

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

int Base64DigitValue(unsigned char c) noexcept
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool Base64Encode(const void* data, uint64_t length, char* output, uint64_t outputSize, uint64_t* written)
{
    if (!written)
        return false;
    if (!data)
    {
        *written = 0;
        return false;
    }
    // Rounds up to whole groups of three and adds two, one more than the text and its zero occupy:
    // 4 bytes ask for 10, although *written ends as 9.
    const uint64_t needed = (length + 2) / 3 * 4 + 2;
    if (!output || outputSize < needed)
    {
        *written = needed;
        return false;
    }
    const unsigned char* in = static_cast<const unsigned char*>(data);
    char* out = output;
    uint64_t i = 0;
    for (; i + 3 <= length; i += 3)
    {
        const uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
    }
    if (i < length)
    {
        // The bits missing from an incomplete group stay zero. A lone "a" (97) gives the digits 24
        // and 16, so the text is "YQ==".
        uint32_t v = in[i] << 16;
        if (i + 1 < length)
            v |= in[i + 1] << 8;
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = i + 1 < length ? kAlphabet[(v >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = '\0';
    *written = static_cast<uint64_t>(out - output) + 1;
    return true;
}

bool Base64Decode(const char* text, int64_t length, void* output, uint64_t outputSize, uint64_t* written)
{
    if (!written)
        return false;
    *written = 0;
    if (!text || !output)
        return false;
    const uint64_t count = length < 0 ? std::strlen(text) : static_cast<uint64_t>(length);
    auto* out = static_cast<unsigned char*>(output);
    bool ok = true;
    uint32_t bits = 0;
    int pending = 0;
    uint64_t stored = 0;
    for (uint64_t i = 0; i < count; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '=')
            break;
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t')
            continue;
        const int value = Base64DigitValue(c);
        if (value < 0)
        {
            // Decoding goes on after a bad character, so the later bytes are still stored although
            // the result is false.
            ok = false;
            continue;
        }
        bits = (bits << 6) | static_cast<uint32_t>(value);
        pending += 6;
        if (pending >= 8)
        {
            pending -= 8;
            if (stored >= outputSize)
            {
                *written = stored;
                return false;
            }
            // The cast drops bits already used, so `bits` may overflow without effect. For "YW"
            // the values 24 and 22 make 1558 with 12 bits pending; 1558 >> 4 is 97, an "a", and
            // the 4 bits left at the end are ignored.
            out[stored++] = static_cast<unsigned char>(bits >> pending);
        }
    }
    *written = stored;
    return ok;
}

namespace Brix::Common::Library
{

std::string EncodeBase64(const std::string& bytes)
{
    // The sizing call fails by design and reports the size it needs; an
    // empty input still needs room for the terminating zero.
    static const char kEmpty = 0;
    const void* data = bytes.empty() ? &kEmpty : bytes.data();
    uint64_t size = 0;
    if (Base64Encode(data, bytes.size(), nullptr, 0, &size))
        throw std::runtime_error("EncodeBase64: encode_base64 failed to calculate encoded text length");
    std::vector<char> buffer(size, '\0');
    uint64_t written = 0;
    if (!Base64Encode(data, bytes.size(), buffer.data(), buffer.size(), &written))
        throw std::runtime_error("EncodeBase64: encode_base64 failed to encode data");
    return std::string(buffer.data());
}

std::string DecodeBase64(const std::string& text)
{
    if (text.empty())
        return {};
    // Four characters yield at most three bytes, so a buffer as long as the text is large enough,
    // and a false result below means a character outside the alphabet.
    std::string buffer(text.size(), '\0');
    uint64_t written = 0;
    if (!Base64Decode(text.data(), static_cast<int64_t>(text.size()), buffer.data(), buffer.size(), &written))
        throw std::runtime_error("DecodeBase64: decode_base64 failed to decode data");
    buffer.resize(written);
    return buffer;
}

}  // namespace Brix::Common::Library
