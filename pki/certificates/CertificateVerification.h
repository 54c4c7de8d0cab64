#pragma once
// Certificate signature verification and the issuer test of chain building:
// key objects and deformatters made from a certificate's public key, the
// signature value in the form the deformatter wants, the cached digest of the
// to-be-signed part, and whether one certificate could have issued another.

#include "pki/certificates/X509Certificate.h"
#include "pki/signature/AsymmetricSignatureDeformatter.h"
#include "pki/signature/ECCDSA.h"
#include "pki/signature/Ed25519Algorithm.h"
#include "pki/signature/Ed448Algorithm.h"
#include "pki/signature/MLDSAAlgorithm.h"
#include "pki/signature/RSAImpl.h"

#include <cstdint>

namespace Brix::Pki
{

/// The outcome of the issuer test: Status is 0x8 (signature not verified)
/// when the pair matched but the signature was not checked or failed, 0 when
/// it verified or the pair did not match.
struct IssuerMatch
{
    bool Matched = false;
    uint32_t Status = 0;
};

CountedPtr<RSAImpl> CreateRsaKey(X509Certificate& certificate) noexcept;
CountedPtr<ECCDSA> CreateEcdsaKey(X509Certificate& certificate) noexcept;
CountedPtr<Ed25519Algorithm> CreateEd25519Key(X509Certificate& certificate) noexcept;
CountedPtr<Ed448Algorithm> CreateEd448Key(X509Certificate& certificate) noexcept;
/// The parameter set is that of the subject key's algorithm OID.
CountedPtr<MLDSAAlgorithm> CreateMLDSAKey(X509Certificate& certificate) noexcept;
/// A deformatter holding the certificate's key, by its key type; empty for
/// an unknown type or a key that cannot be made.
CountedPtr<AsymmetricSignatureDeformatter> CreateDeformatter(X509Certificate& issuer) noexcept;

/// The signature value for the deformatter; DSA-with-SHA1 values are turned
/// into r and s of 20 octets each.
bool GetSignatureValue(X509Certificate& certificate, ByteArray& value) noexcept;
/// Digest of the to-be-signed part with the signature's hash, computed once.
bool GetTbsHash(X509Certificate& certificate, ByteArray& digest) noexcept;
bool VerifySignedBy(X509Certificate& certificate, X509Certificate* issuer) noexcept;
IssuerMatch IsIssuedBy(X509Certificate* child, X509Certificate* parent, bool verify) noexcept;
/// Whether the certificate names (or identifies) itself as its issuer,
/// without checking the signature; computed once.
bool IsSelfIssued(X509Certificate& certificate) noexcept;

}  // namespace Brix::Pki
