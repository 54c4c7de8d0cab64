#pragma once
// X.509 AlgorithmIdentifier reduced to what verification needs: the hash
// algorithm identifier whose digest is signed and, for RSASSA-PSS, the
// parameter record; and the table from digest and signature OIDs to hash
// algorithm identifiers.

#include "pki/crypto/Asn1.h"
#include "pki/crypto/CountedPtr.h"
#include "pki/crypto/TextBuffer.h"

#include <cstdint>

namespace Brix::Pki
{

/// RSASSA-PSS parameters; a new record holds the defaults MGF1, SHA-1, 20.
struct RsaPssParams
{
    int32_t MaskGeneration = 1;  ///< 1 = MGF1
    int32_t MaskHash = 3;        ///< hash algorithm identifier of the MGF1 hash
    int32_t SaltLength = 20;
};

/// Writes the hash algorithm identifier of an OID text (0 when none) and
/// returns whether the OID is known; Ed448 is known with identifier 0.
bool OidToHashId(const CTextBuffer& oid, int32_t* hashAlgorithmId);

/// True when `node` is an OBJECT IDENTIFIER whose content equals `length`
/// octets of `oidContent`.
bool MatchesOidConstant(const ASN1& node, const uint8_t* oidContent, int64_t length);

class AlgorithmIdentifier
{
public:
    /// A new identifier parsed from a DER node; empty when memory is short or
    /// the node does not parse.
    static CountedPtr<AlgorithmIdentifier> Create(ASN1& node);
    /// Fills the record from a SEQUENCE of an OID and optional parameters.
    bool Parse(ASN1& node);

    CTextBuffer Oid;
    int32_t HashAlgorithmId = 0;
    CountedPtr<RsaPssParams> PssParameters;

private:
    bool ParsePssParameters(ASN1& parameters);
};

}  // namespace Brix::Pki
