#pragma once
// The built-in named TLS policies: allowed versions, the cipher list for TLS
// 1.2 and older and the TLS 1.3 suites. Names are looked up by their 32-bit
// FNV-1 hash (TlsPolicyHash).
#include <stdint.h>

namespace Brix::Tls
{
struct TlsPolicy
{
    uint32_t hash;
    uint8_t protocols;  ///< shifted left by two bits: the flag-word version bits
    const char* cipherList;
    const char* suites[3];  ///< null after the last
};

/// The policy whose name hashes to `hash`, or null.
const TlsPolicy* FindTlsPolicy(uint32_t hash);

inline uint32_t TlsPolicyProtocols(const TlsPolicy& policy)
{
    return (static_cast<uint32_t>(policy.protocols) << 2) & 0x3F;
}
}  // namespace Brix::Tls
