#pragma once
// One certificate extension as read from the certificate: its identifier in
// dotted text, its critical flag and a view on its value octets. Typed
// extension classes derive from it and decode the value.

#include "pki/crypto/Asn1.h"
#include "pki/crypto/ByteArray.h"
#include "pki/crypto/CountedPtr.h"
#include "pki/crypto/TextBuffer.h"

namespace Brix::Pki
{

class X509Extension
{
public:
    X509Extension() noexcept = default;
    /// Copies identifier, critical flag and value (sharing the octets).
    X509Extension(const X509Extension& other) noexcept;
    X509Extension& operator=(const X509Extension&) = delete;
    virtual ~X509Extension() = default;

    /// Decodes the value octets into the typed fields; the generic entry has none.
    virtual bool DecodeValue() noexcept { return true; }
    virtual bool Check() noexcept { return true; }

    /// Reads one Extension SEQUENCE {extnID, critical DEFAULT FALSE, extnValue},
    /// then DecodeValue.
    bool Decode(ASN1& element) noexcept;
    /// A new generic extension read from `element`; empty on any failure.
    static CountedPtr<X509Extension> Create(ASN1& element) noexcept;

    const CTextBuffer& GetIdentifier() const noexcept { return m_identifier; }
    const ByteArray& GetValue() const noexcept { return m_value; }
    bool IsCritical() const noexcept { return m_critical; }

protected:
    ByteArray m_value;
    CTextBuffer m_identifier;
    bool m_critical = false;
};

}  // namespace Brix::Pki
