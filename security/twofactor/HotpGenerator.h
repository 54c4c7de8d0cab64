#pragma once
// Event-based one-time passwords (HOTP, RFC 4226, HMAC-SHA-1): one password
// per counter value, the counter advancing with every value taken.
#include <cstdint>
#include <string>

namespace zelkorsdk
{
class HotpGenerator
{
public:
    /// The key is not copied and must outlive the generator. Throws
    /// std::invalid_argument "seed" without a key and
    /// zelkorsdk_exception_argument_out_of_range for an empty key or fewer
    /// than one digit.
    HotpGenerator(const uint8_t* key, int32_t keyLength, uint64_t counter, int32_t digits);

    /// The password of the current counter, left-padded with zeros; advances
    /// the counter. Throws zelkorsdk_exception_internal when the MAC fails.
    std::string Next();
    uint64_t Counter() const { return m_counter; }

private:
    const uint8_t* m_key;
    int32_t m_keyLength;
    int32_t m_digits;
    uint64_t m_counter;
};
}  // namespace zelkorsdk
