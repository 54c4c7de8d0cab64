/*
 * Scrambles text by XOR with a configured key table and reverses it with the same operation,
 * holding the result as raw bytes or as uppercase hex. The public functions filter out empty input
 * and pass the rest to Scramble or Unscramble, which convert between hex and bytes around
 * ApplyScrambleKey. Both directions must use the same `raw` setting and handle a text as a whole,
 * because its length selects the key bytes.
 */
#include "infrastructure/utilities/crypto/XorScrambler.h"

#include <stdexcept>

#include "pki/crypto/ScrambleKeyTable.h"

namespace Brix::Common::Library
{

namespace
{

constexpr char kHexDigits[] = "0123456789ABCDEF";

/// Rewrites the first half of `text` (2L bytes) into L pairs of hex digits,
/// from the end so no byte is overwritten before it is read.
void ExpandToHex(std::string& text, size_t length)
{
    for (size_t i = length; i-- > 0;)
    {
        // Taken into a local first, because at index 0 the first digit overwrites the byte being
        // read.
        const auto byte = static_cast<unsigned char>(text[i]);
        text[2 * i] = kHexDigits[byte >> 4];
        text[2 * i + 1] = kHexDigits[byte & 0x0F];
    }
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Lowercase digits end here too, so ParseHex rejects them.
    return -1;
}

std::string ParseHex(const char* text, size_t length)
{
    if (length % 2 != 0)
        throw std::runtime_error("Odd character count in the field.");
    std::string bytes(length / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            throw std::runtime_error("Invalid character found in the field.");
        // "4F" becomes 4 << 4 | 15, which is 79.
        bytes[i] = static_cast<char>(high << 4 | low);
    }
    return bytes;
}

unsigned char* Bytes(std::string& text)
{
    return reinterpret_cast<unsigned char*>(text.data());
}

void Scramble(const char* plain, size_t length, std::string& target, bool raw)
{
    // `plain` must not point into `target`, which is overwritten here before the input is read.
    target.assign(raw ? length : 2 * length, '\0');
    ApplyScrambleKey(reinterpret_cast<const unsigned char*>(plain), length, Bytes(target));
    if (!raw)
        ExpandToHex(target, length);
}

void Unscramble(const char* scrambled, size_t length, std::string& target, bool raw)
{
    // Working in a separate string lets `scrambled` point into `target` and leaves `target`
    // unchanged if parsing or the key table fails.
    std::string bytes = raw ? std::string(scrambled, length) : ParseHex(scrambled, length);
    ApplyScrambleKey(Bytes(bytes), bytes.size(), Bytes(bytes));
    target = std::move(bytes);
}

}  // namespace

void ApplyScrambleKey(const unsigned char* source, size_t length, unsigned char* target)
{
    const auto table = Brix::Pki::GetScrambleKeyTable();
    if (!table)
        throw std::runtime_error("The scramble key table is not configured.");
    // The key position starts at the text's length: 3 bytes use positions 3, 4 and 5. Unscrambling
    // therefore needs the byte count, not the number of hex digits. Source and target may be the
    // same buffer, since each byte is read before its place is written.
    for (size_t i = 0; i < length; ++i)
        target[i] = static_cast<unsigned char>(source[i] ^ table->KeyAt(length + i));
}

std::string XorScrambleString(const std::string& plain, bool raw)
{
    std::string target;
    if (!plain.empty())
        Scramble(plain.data(), plain.size(), target, raw);
    return target;
}

std::string XorScrambleBytes(const std::string& scrambled, bool raw)
{
    std::string target;
    if (!scrambled.empty())
        Unscramble(scrambled.data(), scrambled.size(), target, raw);
    return target;
}

void XorScrambleInto(const char* plain, size_t length, std::string& target, bool raw)
{
    // Null or empty input leaves `target` as it was, whereas XorScrambleString returns an empty
    // text.
    if (plain && length != 0)
        Scramble(plain, length, target, raw);
}

void XorUnscrambleInto(const char* scrambled, size_t length, std::string& target, bool raw)
{
    if (scrambled && length != 0)
        Unscramble(scrambled, length, target, raw);
}

}  // namespace Brix::Common::Library
