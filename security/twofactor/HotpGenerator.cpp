/*
 * Computes counter-based one-time passwords: the constructor checks key and length, and each call
 * of Next authenticates the counter with the key, cuts a number out of the digest and moves the
 * counter on by one.
 */
#include "security/twofactor/HotpGenerator.h"

#include <array>
#include <cmath>
#include <stdexcept>

#include "pki/crypto/HmacSha1.h"
#include "security/twofactor/Exceptions.h"

namespace zelkorsdk
{
HotpGenerator::HotpGenerator(const uint8_t* key, int32_t keyLength, uint64_t counter, int32_t digits)
    : m_key(key), m_keyLength(keyLength), m_digits(digits), m_counter(counter)
{
    if (!key)
        throw std::invalid_argument("seed");
    if (keyLength <= 0)
        throw exceptions::zelkorsdk_exception_argument_out_of_range("Seed length cannot be zero.");
    if (digits <= 0)
        throw exceptions::zelkorsdk_exception_argument_out_of_range("OTP length must be greater than zero.");
    // Ten digits would need a modulus of 10000000000, which does not fit the 32-bit modulus in
    // Next; 1000000000 does.
    if (digits > 9)
        throw exceptions::zelkorsdk_exception_argument_out_of_range(
            "OTP length must not exceed nine digits.");
}

std::string HotpGenerator::Next()
{
    // The counter goes in as eight bytes, highest byte first: counter 1 gives seven zero bytes and
    // then 1.
    std::array<uint8_t, 8> message{};
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<uint8_t>(m_counter >> (8 * (7 - i)));
    std::array<uint8_t, 20> digest{};
    if (!Brix::Pki::HmacSha1(m_key, static_cast<size_t>(m_keyLength), message.data(), message.size(),
                             digest.data(), digest.size()))
        throw exceptions::zelkorsdk_exception_internal("HMACSAH1 generation failed.");
    // The low four bits of the last byte choose where to read. The offset is at most 15, so the
    // four bytes end at index 18 at the latest, inside the 20-byte digest. Masking the top bit
    // keeps the value below 2^31.
    const size_t offset = digest[19] & 0x0F;
    const uint32_t value = (static_cast<uint32_t>(digest[offset] & 0x7F) << 24) |
                           (static_cast<uint32_t>(digest[offset + 1]) << 16) |
                           (static_cast<uint32_t>(digest[offset + 2]) << 8) | digest[offset + 3];
    uint32_t modulus = 1;
    for (int32_t i = 0; i < m_digits; ++i)
        modulus *= 10;
    // With six digits a value of 1000042 leaves 42, which is padded to "000042".
    std::string text = std::to_string(value % modulus);
    if (text.size() < static_cast<size_t>(m_digits))
        text.insert(0, static_cast<size_t>(m_digits) - text.size(), '0');
    // Reached only after success: when the MAC fails, the counter stays and the same password can
    // be asked for again.
    ++m_counter;
    return text;
}
}  // namespace zelkorsdk
