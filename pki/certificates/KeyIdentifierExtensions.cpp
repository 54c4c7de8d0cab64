/*
 * Reads the key identifier out of two certificate extensions and guards access to it with a state
 * word. Each derived constructor calls DecodeWhenNamed, which either runs the class's own
 * DecodeValue or sets kInvalid, and GetKeyIdentifier hands the octets out only with kPresent set
 * and kInvalid clear.
 */
#include "pki/certificates/KeyIdentifierExtensions.h"

namespace Brix::Pki
{

bool KeyIdentifierExtension::GetKeyIdentifier(ByteArray& keyIdentifier) const noexcept
{
    if ((m_state & kInvalid) != 0 || (m_state & kPresent) == 0)
        return false;
    keyIdentifier = m_keyIdentifier;
    return true;
}

void KeyIdentifierExtension::DecodeWhenNamed(const char* oid) noexcept
{
    if (m_identifier.Equals(oid))
        DecodeValue();
    else
        m_state |= kInvalid;
}

// An empty result covers both an entry already marked invalid and a value that does not parse; the
// DecodeValue methods set kInvalid for it.
CountedPtr<ASN1> KeyIdentifierExtension::ParseValue() noexcept
{
    CountedPtr<ASN1> value;
    if ((m_state & kInvalid) == 0)
        value = ASN1::Create(m_value, true);
    return value;
}

SubjectKeyIdentifierExtension::SubjectKeyIdentifierExtension(const X509Extension& other) noexcept
    : KeyIdentifierExtension(other)
{
    DecodeWhenNamed(kOid);
}

bool SubjectKeyIdentifierExtension::DecodeValue() noexcept
{
    CountedPtr<ASN1> value = ParseValue();
    if (!value || value->GetTag() != 0x04 || value->GetContentView().IsEmpty())
    {
        m_state |= kInvalid;
        return false;
    }
    m_keyIdentifier = value->GetContentView();
    m_state |= kPresent;
    return true;
}

AuthorityKeyIdentifierExtension::AuthorityKeyIdentifierExtension(const X509Extension& other) noexcept
    : KeyIdentifierExtension(other)
{
    DecodeWhenNamed(kOid);
}

bool AuthorityKeyIdentifierExtension::DecodeValue() noexcept
{
    CountedPtr<ASN1> value = ParseValue();
    const int64_t count = value ? value->GetChildCount() : 0;
    if (!value || value->GetTag() != 0x30 || count < 1 || count > 3)
    {
        m_state = kInvalid;
        return false;
    }
    for (int64_t i = 0; i < count; ++i)
    {
        ASN1* child = value->GetChild(i);
        const uint8_t tag = child->GetTag();
        if (child->GetContentView().IsEmpty() || (tag != 0x80 && tag != 0x82 && tag != 0xA1))
        {
            // Assigned, not or-ed, so that kPresent set by an earlier child is cleared as well.
            m_state = kInvalid;
            return false;
        }
        if (tag == 0x80)
        {
            m_keyIdentifier = child->GetContentView();
            m_state |= kPresent;
        }
    }
    // A value without a 0x80 child is accepted but leaves kPresent clear, so GetKeyIdentifier
    // returns false.
    return true;
}

}  // namespace Brix::Pki
