#pragma once
// The usage and constraint checks of a candidate chain: extended key usage
// against the verified purpose, and basic constraints, key usage and path
// length of every issuing certificate. The result is X509ChainStatus bits.
#include "pki/certificates/UsageExtensions.h"
#include "pki/certificates/X509Certificate.h"
#include "pki/certificates/X509CertificateCollection.h"

#include <cstdint>

namespace Brix::Pki
{

/// Parameters of the TLS server purpose (kind 3).
struct ChainPolicyParameters
{
    int32_t Kind;  ///< the usage list applies only when it is 3
    const ExtendedKeyUsageRequest* Usages;
    const char* HostName;  ///< compared by the caller; may be null
};

class ChainPolicy
{
public:
    static constexpr int32_t kNone = 0;
    static constexpr int32_t kCodeSigning = 1;
    static constexpr int32_t kTlsServer = 3;
    static constexpr int32_t kTimeStamping = 4;

    static constexpr uint32_t kNotSignatureValid = 0x8;
    static constexpr uint32_t kInvalidExtension = 0x100;
    static constexpr uint32_t kNotValidForUsage = 0x200;
    static constexpr uint32_t kInvalidBasicConstraints = 0x400;

    ChainPolicy(int32_t kind, const ChainPolicyParameters* parameters) noexcept
        : m_kind(kind), m_parameters(parameters)
    {
    }
    int32_t GetKind() const noexcept { return m_kind; }
    const ChainPolicyParameters* GetParameters() const noexcept { return m_parameters; }

    /// `chain` holds the leaf first; `anchor` may be empty.
    uint32_t Check(const X509CertificateCollection* chain,
                   const CountedPtr<X509Certificate>& anchor) const noexcept;

private:
    int32_t m_kind;
    const ChainPolicyParameters* m_parameters;
};

struct ExtendedKeyUsageLookup
{
    bool Present = false;
    bool Decoded = false;
    CountedPtr<ExtendedKeyUsageExtension> Extension;
};

ExtendedKeyUsageLookup GetExtendedKeyUsage(const X509Certificate& certificate) noexcept;
uint32_t CheckCodeSigningUsage(const X509Certificate& certificate) noexcept;
uint32_t CheckTimeStampingUsage(const X509Certificate& certificate) noexcept;
uint32_t CheckAnchorCodeSigningUsage(const X509Certificate& certificate) noexcept;
uint32_t CheckServerUsage(const X509Certificate& certificate,
                          const ChainPolicyParameters* parameters) noexcept;
/// `position` 0 is the leaf.
uint32_t CheckConstraints(const X509Certificate& certificate, int64_t position, bool codeSigning,
                          bool anchor) noexcept;

}  // namespace Brix::Pki
