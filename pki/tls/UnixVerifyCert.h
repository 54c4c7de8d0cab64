#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pki/chain/TrustResult.h"

namespace Brix::Common::Library::CertVerification
{

/// A verifier of the chain a TLS server presented.
class VerifyCertBase
{
public:
    virtual ~VerifyCertBase() = default;
    /// `chain`: records of a 32-bit little-endian length and that many DER
    /// bytes, leaf first. Chain status bits are added to `*status` (may be
    /// null). Never throws.
    virtual Brix::Pki::LorvVerifyTrustResult Verify(const void* chain, std::size_t size,
                                                    std::uint32_t* status, const std::string& host) const = 0;
};

/// Checks a server's chain against the library's default trust locations
/// (which honour SSL_CERT_FILE and SSL_CERT_DIR) and the expected host name
/// (a leading "https://" is dropped; an empty name checks no host). CRLs in
/// the trust locations are checked for every certificate of the chain; an
/// issuer without a CRL counts as having no revocation information, not as
/// a failure.
class UnixVerifyCert final : public VerifyCertBase
{
public:
    Brix::Pki::LorvVerifyTrustResult Verify(const void* chain, std::size_t size, std::uint32_t* status,
                                            const std::string& host) const override;
};

}  // namespace Brix::Common::Library::CertVerification
