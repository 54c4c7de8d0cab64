#pragma once
// The subject and authority key identifier extensions: each keeps a view on
// its key identifier and records in its state word whether the value was
// readable.

#include "pki/certificates/X509Extension.h"

#include <cstdint>

namespace Brix::Pki
{

/// Shared state word of the two key identifier classes.
class KeyIdentifierExtension : public X509Extension
{
public:
    static constexpr uint32_t kInvalid = 0x80000000u;
    static constexpr uint32_t kPresent = 0x1u;

    /// False when the value was unreadable or carries no key identifier;
    /// otherwise `keyIdentifier` shares its octets.
    bool GetKeyIdentifier(ByteArray& keyIdentifier) const noexcept;
    uint32_t GetState() const noexcept { return m_state; }

protected:
    explicit KeyIdentifierExtension(const X509Extension& other) noexcept : X509Extension(other) {}
    /// Decodes the value when the entry carries `oid`, else marks it invalid;
    /// called from the derived constructors so that their DecodeValue runs.
    void DecodeWhenNamed(const char* oid) noexcept;
    /// The parsed value; empty (and marked invalid) when already invalid or
    /// unreadable.
    CountedPtr<ASN1> ParseValue() noexcept;

    uint32_t m_state = 0;
    ByteArray m_keyIdentifier;
};

/// 2.5.29.14: an OCTET STRING holding the key identifier.
class SubjectKeyIdentifierExtension : public KeyIdentifierExtension
{
public:
    static constexpr const char* kOid = "2.5.29.14";
    /// Decodes the value when the entry's identifier is this extension's.
    explicit SubjectKeyIdentifierExtension(const X509Extension& other) noexcept;
    bool DecodeValue() noexcept override;
};

/// 2.5.29.35: SEQUENCE { [0] keyIdentifier, [1] issuer, [2] serial }, any
/// order; only the key identifier is kept.
class AuthorityKeyIdentifierExtension : public KeyIdentifierExtension
{
public:
    static constexpr const char* kOid = "2.5.29.35";
    explicit AuthorityKeyIdentifierExtension(const X509Extension& other) noexcept;
    bool DecodeValue() noexcept override;
};

}  // namespace Brix::Pki
