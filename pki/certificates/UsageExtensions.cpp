/*
 * Turns the value octets of three certificate extensions into fields that can be queried: a CA
 * flag with a path length, a 16-bit usage mask and a 32-bit purpose mask. A typed object is
 * usually copied from a generic entry, and its own fields mean nothing until DecodeValue has
 * returned true. The decoders parse m_value again as ASN.1 and check the outer tag before they
 * read anything inside.
 */
#include "pki/certificates/UsageExtensions.h"

#include "pki/crypto/Asn1Conversions.h"

#include <cstring>

namespace Brix::Pki
{

bool BasicConstraintsExtension::DecodeValue() noexcept
{
    m_ca = false;
    m_pathLength = -1;
    CountedPtr<ASN1> value = ASN1::Create(m_value, true);
    if (!value || value->GetTag() != 0x30)
        return false;
    const int64_t count = value->GetChildCount();
    int64_t index = 0;
    if (count == 0)
        return true;
    ASN1* element = value->GetChild(0);
    if (element->GetTag() == 0x01)
    {
        if (element->GetContentView().Length() != 1)
            return false;
        // Only 0xFF, the DER form of TRUE, sets the flag; another octet leaves it false and
        // decoding goes on.
        m_ca = element->GetContentView().At(0) == 0xFF;
        if (count == 1)
            return true;
        index = 1;
    }
    // index is 1 after a BOOLEAN and 0 without one, so a lone INTEGER is accepted too. For {TRUE,
    // 0} the final check is 1 + 1 == 2; a third element makes it fail.
    element = value->GetChild(index);
    int32_t pathLength = 0;
    if (element->GetTag() != 0x02 || element->GetContentView().IsEmpty() ||
        !Asn1IntegerToInt(*element, &pathLength))
        return false;
    m_pathLength = pathLength;
    return index + 1 == count;
}

KeyUsageExtension::KeyUsageExtension(const X509Extension& other) noexcept : X509Extension(other)
{
    m_identifier.Assign(kOid);
}

bool KeyUsageExtension::DecodeValue() noexcept
{
    CountedPtr<ASN1> value = ASN1::Create(m_value, true);
    if (!value || value->GetTag() != 0x03)
        return false;
    const ByteArray& bits = value->GetContentView();
    // The first octet is the number of unused bits, hence at most 7, and up to two octets of flags
    // follow it.
    if (bits.Length() < 1 || bits.Length() > 3 || bits.At(0) > 7)
        return false;
    if (bits.Length() == 1)
        return bits.At(0) == 0;
    m_usage = static_cast<uint16_t>(bits.At(1) << 8);
    if (bits.Length() == 3)
        m_usage = static_cast<uint16_t>(m_usage | bits.At(2));
    // Content 05 A0 gives 0xA000 and passes; in a second flag octet only 0x80 may be set.
    return (m_usage & 0x7F) == 0;
}

bool ExtendedKeyUsageExtension::DecodeValue() noexcept
{
    static constexpr uint8_t kKeyPurpose[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03};
    static constexpr uint8_t kAnyPurpose[] = {0x55, 0x1D, 0x25, 0x00};
    m_usages = 0;
    if (!m_identifier.Equals(kOid))
        return false;
    CountedPtr<ASN1> value = ASN1::Create(m_value, true);
    if (!value || value->GetTag() != 0x30)
        return false;
    const int64_t count = value->GetChildCount();
    for (int64_t i = 0; i < count; ++i)
    {
        ASN1* purpose = value->GetChild(i);
        const ByteArray& oid = purpose->GetContentView();
        if (purpose->GetTag() != 0x06 || oid.IsEmpty())
            return false;
        // The octet after the seven-octet prefix picks the bit: 1 gives bit 0 and 9 gives bit 8,
        // so this branch cannot set kAnyUsage, bit 9. Purposes that match neither branch are
        // skipped without an error.
        if (oid.Length() == 8 && std::memcmp(oid.Data(), kKeyPurpose, sizeof kKeyPurpose) == 0 &&
            oid.At(7) >= 1 && oid.At(7) <= 9)
            m_usages |= 1u << (oid.At(7) - 1);
        else if (purpose->ContentEquals(sizeof kAnyPurpose, kAnyPurpose))
            m_usages |= 1u << kAnyUsage;
    }
    return true;
}

bool ExtendedKeyUsageExtension::HasUsage(uint32_t bit) const noexcept
{
    // The modulo keeps the shift inside the 32-bit mask, where a larger one would be undefined.
    return (m_usages & (1u << (bit % 32))) != 0 || (m_usages & (1u << kAnyUsage)) != 0;
}

bool ExtendedKeyUsageExtension::HasUsages(const ExtendedKeyUsageRequest* request) const noexcept
{
    if (!request || request->Count == 0 || !request->Bits || (request->Mode != 0 && request->Mode != 1))
        return false;
    for (uint32_t i = 0; i < request->Count; ++i)
    {
        const bool present = HasUsage(request->Bits[i]);
        if (request->Mode == 0 && !present)
            return false;
        if (request->Mode == 1 && present)
            return true;
    }
    // At this point mode 0 has missed no usage and mode 1 has found none.
    return request->Mode == 0;
}

}  // namespace Brix::Pki
