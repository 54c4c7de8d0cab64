/*
 * Picks the issuer and the revoked entries out of a DER revocation list by their position in the
 * ASN.1 tree. Parse builds the tree and an empty object, and Read fills that object; if Read fails
 * halfway, the partly filled object is dropped and the caller gets an empty pointer.
 */
#include "pki/stores/X509Crl.h"

namespace Brix::Pki
{

namespace
{
constexpr uint8_t kSequence = 0x30;
constexpr uint8_t kInteger = 0x02;
}  // namespace

CountedPtr<X509Crl> X509Crl::Parse(const ByteArray& der) noexcept
{
    if (der.IsEmpty())
        return {};
    CountedPtr<ASN1> root = ASN1::Create(der, true);
    if (!root)
        return {};
    CountedPtr<X509Crl> crl;
    try
    {
        // Caught here because an exception leaving a noexcept function would end the process.
        crl = MakeCounted<X509Crl>();
    }
    catch (...)
    {
        return {};
    }
    if (!crl || !crl->Read(*root))
        return {};
    return crl;
}

bool X509Crl::Read(ASN1& root) noexcept
{
    if (root.GetTag() != kSequence || root.GetChildCount() < 1)
        return false;
    ASN1* tbs = root.GetChild(0);
    if (tbs->GetTag() != kSequence || tbs->GetChildCount() < 1)
        return false;
    // The version is optional and shifts what follows by one. With it, the issuer is child 2 and
    // the revoked entries child 5; without it, they are children 1 and 4.
    const int64_t v = tbs->GetChild(0)->GetTag() == kInteger ? 1 : 0;
    if (tbs->GetChildCount() <= 1 + v || !tbs->GetChild(1 + v)->IsValid())
        return false;
    m_issuer = *tbs->GetChild(1 + v);
    if (!m_issuer.IsValid())
        return false;
    // revokedCertificates is read right after thisUpdate and nextUpdate.
    if (tbs->GetChildCount() <= 4 + v)
        return false;
    ASN1* revoked = tbs->GetChild(4 + v);
    if (revoked->GetTag() != kSequence)
        return false;
    for (int64_t i = 0; i < revoked->GetChildCount(); ++i)
    {
        ASN1* item = revoked->GetChild(i);
        // Serial number and date are required; further children, such as entry extensions, are
        // ignored.
        if (item->GetTag() != kSequence || item->GetChildCount() < 2)
            return false;
        CountedPtr<X509CrlEntry> entry;
        try
        {
            entry = MakeCounted<X509CrlEntry>();
        }
        catch (...)
        {
            return false;
        }
        if (!entry)
            return false;
        entry->SerialNumber = *item->GetChild(0);
        entry->RevocationDate = *item->GetChild(1);
        // One unusable entry rejects the whole list, so a caller does not get a list with entries
        // silently lost.
        if (!entry->SerialNumber.IsValid() || !entry->RevocationDate.IsValid() || !m_entries.Add(entry))
            return false;
    }
    return true;
}

}  // namespace Brix::Pki
