/*
 * Turns the DER content of a trust list into the subject identifiers it names and the hash
 * algorithm that made them. Create unwraps the outer [0] element, finds the list inside and hands
 * it to Decode, which walks the fields once from left to right with a single index. A malformed
 * list gives a null pointer, so a caller never sees a half-filled object.
 */
#include "pki/trustlist/CertificateTrustList.h"

#include "pki/crypto/AlgorithmIdentifier.h"
#include "pki/crypto/HashFactory.h"
#include "pki/crypto/TextBuffer.h"

namespace Brix::Pki
{

CountedPtr<CertificateTrustList> CertificateTrustList::Create(const ByteArray& content) noexcept
{
    CountedPtr<ASN1> outer = ASN1::Create(content, true);
    if (!outer || outer->GetTag() != 0xA0 || outer->GetChildCount() != 1)
        return {};
    ASN1* child = outer->GetChild(0);
    // Owns the reparsed tree that list may point into, so it has to live until Decode has
    // returned.
    CountedPtr<ASN1> wrapped;
    ASN1* list = nullptr;
    if (child->GetTag() == 0x04)
    {
        wrapped = ASN1::Create(child->GetContentView(), true);
        list = wrapped.Get();
    }
    else if (child->GetTag() == 0x30)
        list = child;
    if (!list)
        return {};
    CountedPtr<CertificateTrustList> created;
    try
    {
        created = MakeCounted<CertificateTrustList>();
    }
    catch (...)
    {
        return {};
    }
    if (!created || !created->Decode(*list))
        return {};
    return created;
}

bool CertificateTrustList::Decode(ASN1& list) noexcept
{
    const int64_t count = list.GetChildCount();
    if (list.GetTag() != 0x30 || count < 3)
        return false;
    int64_t i = 0;
    // Optional fields are told apart by tag alone. Each step that passes a field also checks that
    // another one follows, so the next tagAt call stays inside the list; the algorithm is the last
    // required field.
    auto tagAt = [&](int64_t index) { return list.GetChild(index)->GetTag(); };
    if (tagAt(i) == 0x02 && ++i >= count)
        return false;
    if (tagAt(i) != 0x30 || ++i >= count)  // subjectUsage
        return false;
    if (tagAt(i) == 0x04 && ++i >= count)  // listIdentifier
        return false;
    if (tagAt(i) == 0x02 && ++i >= count)  // sequenceNumber
        return false;
    if ((tagAt(i) != 0x17 && tagAt(i) != 0x18) || ++i >= count)  // ctlThisUpdate
        return false;
    if ((tagAt(i) == 0x17 || tagAt(i) == 0x18) && ++i >= count)  // ctlNextUpdate
        return false;
    ASN1* algorithm = list.GetChild(i);
    if (algorithm->GetTag() != 0x30 || algorithm->GetChildCount() < 1 || algorithm->GetChildCount() > 2 ||
        algorithm->GetChild(0)->GetTag() != 0x06)
        return false;
    CTextBuffer oid;
    if (!algorithm->GetChild(0)->GetObjectIdentifierText(oid))
        return false;
    // 0 stands for identifiers of no known hash and switches off the length check below.
    if (oid.Equals(kUnhashedSubjectAlgorithm))
        m_subjectHash = 0;
    else if (!OidToHashId(oid, &m_subjectHash) || m_subjectHash == 0)
        return false;
    ++i;

    if (i < count && tagAt(i) == 0x30)
    {
        int64_t expected = 0;
        if (m_subjectHash != 0)
        {
            expected = GetHashSizeForId(m_subjectHash);
            if (expected <= 0)
                return false;
        }
        ASN1* subjects = list.GetChild(i);
        for (int64_t s = 0; s < subjects->GetChildCount(); ++s)
        {
            ASN1* subject = subjects->GetChild(s);
            if (subject->GetTag() != 0x30 || subject->GetChildCount() < 1 ||
                subject->GetChild(0)->GetTag() != 0x04)
                return false;
            const ByteArray& identifier = subject->GetChild(0)->GetContentView();
            // With SHA-1, for example, expected is 20 and an empty identifier is refused.
            if (expected != 0 && identifier.Length() != expected)
                return false;
            if (!m_subjects.Add(identifier))
                return false;
        }
        ++i;
    }
    // Only a [0] element may remain, and it must be the last one.
    if (i < count && (tagAt(i) != 0xA0 || i + 1 != count))
        return false;
    return true;
}

}  // namespace Brix::Pki
