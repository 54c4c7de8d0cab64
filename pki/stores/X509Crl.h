#pragma once
// The parts of an X.509 certificate revocation list that the stores need:
// the issuer name and, per revoked certificate, its serial number and
// revocation date. The list's signature and times are not checked.
#include "pki/crypto/ArrayNoThrow.h"
#include "pki/crypto/Asn1.h"
#include "pki/crypto/ByteArray.h"
#include "pki/crypto/CountedPtr.h"

#include <cstdint>

namespace Brix::Pki
{

struct X509CrlEntry
{
    ASN1 SerialNumber;
    ASN1 RevocationDate;
};

class X509Crl
{
public:
    /// Empty when the bytes are not a revocation list; a list that omits
    /// its revokedCertificates element (no entries) does not parse.
    static CountedPtr<X509Crl> Parse(const ByteArray& der) noexcept;

    ASN1& GetIssuer() noexcept { return m_issuer; }
    int64_t GetEntryCount() const noexcept { return m_entries.GetSize(); }
    CountedPtr<X509CrlEntry> GetEntry(int64_t index) const noexcept { return m_entries[index]; }

private:
    bool Read(ASN1& root) noexcept;

    ASN1 m_issuer;
    CArrayNoThrow<CountedPtr<X509CrlEntry>, const CountedPtr<X509CrlEntry>&> m_entries;
};

}  // namespace Brix::Pki
