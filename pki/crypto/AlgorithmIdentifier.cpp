/*
 * Reads a DER AlgorithmIdentifier into its OID text, a hash identifier and, for RSASSA-PSS, a
 * parameter record. Create hands the node to Parse, which checks its shape and then takes one of
 * three ways: PSS through its parameters, ML-DSA by its OID alone, and the rest through the OID
 * table. The hashes inside PSS parameters go through the same table. A failed Parse can leave
 * fields partly filled, so a caller that uses it directly must discard the record, as Create does.
 */
#include "pki/crypto/AlgorithmIdentifier.h"

namespace Brix::Pki
{

namespace
{

// Slots a row does not fill are null and must be skipped on lookup. The row for identifier 3 uses
// all nine, so another OID there needs a larger array.
struct OidRow
{
    const char* oids[9];
    int32_t hashAlgorithmId;
};

// Digest and signature OIDs that sign with the same hash, in lookup order.
constexpr OidRow kOidRows[] = {
    {{"1.2.840.113549.1.1.2", "1.2.840.113549.2.2", "1.3.14.7.2.3.1"}, 1},
    {{"1.2.840.113549.1.1.4", "1.2.840.113549.2.5", "1.3.14.3.2.3"}, 2},
    {{"1.2.840.113549.1.1.5", "1.3.14.3.2.29", "1.2.840.10040.4.3", "1.3.14.3.2.26", "1.3.14.3.2.15",
      "1.3.14.3.2.13", "1.3.14.3.2.27", "2.16.840.1.101.2.1.1.19", "1.2.840.10045.4.1"},
     3},
    {{"2.16.840.1.101.3.4.2.1", "1.2.840.113549.1.1.11", "1.2.840.10045.4.3.2"}, 5},
    {{"2.16.840.1.101.3.4.2.2", "1.2.840.113549.1.1.12", "1.2.840.10045.4.3.3"}, 6},
    {{"2.16.840.1.101.3.4.2.3", "1.2.840.113549.1.1.13", "1.2.840.10045.4.3.4"}, 7},
    {{"1.3.101.112"}, 7},
    {{"1.2.840.113549.1.1.14"}, 4},
    {{"2.16.840.1.101.3.4.2.8", "2.16.840.1.101.3.4.3.10", "2.16.840.1.101.3.4.3.14"}, 10},
    {{"2.16.840.1.101.3.4.2.9", "2.16.840.1.101.3.4.3.11", "2.16.840.1.101.3.4.3.15"}, 11},
    {{"2.16.840.1.101.3.4.2.10", "2.16.840.1.101.3.4.3.12", "2.16.840.1.101.3.4.3.16"}, 12},
    {{"2.16.840.1.101.3.4.2.7", "2.16.840.1.101.3.4.3.9", "2.16.840.1.101.3.4.3.13"}, 9},
    {{"1.3.101.113"}, 0},
};

// Content octets of the OIDs that parsing recognises.
constexpr uint8_t kRsassaPss[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x0a};
constexpr uint8_t kMgf1[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x08};
constexpr uint8_t kMlDsa[3][9] = {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x03, 0x11},
                                  {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x03, 0x12},
                                  {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x03, 0x13}};

// The hash identifier named by an AlgorithmIdentifier node's OID (its child 0).
bool HashIdOfIdentifier(ASN1& identifier, int32_t* hashAlgorithmId)
{
    // The count is checked first because GetChild(0) is dereferenced at once.
    CTextBuffer text;
    if (identifier.GetChildCount() < 1 || !identifier.GetChild(0)->GetObjectIdentifierText(text))
        return false;
    return OidToHashId(text, hashAlgorithmId);
}

// The single child of a context-tagged wrapper, or null.
ASN1* OnlyChild(ASN1& wrapper)
{
    return wrapper.GetChildCount() == 1 ? wrapper.GetChild(0) : nullptr;
}

}  // namespace

bool OidToHashId(const CTextBuffer& oid, int32_t* hashAlgorithmId)
{
    // Cleared before the search, so an unknown OID leaves 0 and not a stale value. Since a known
    // OID can also map to 0, callers must go by the return value. For example,
    // "1.2.840.10045.4.3.2" is found in the fourth row and gives 5.
    if (hashAlgorithmId)
        *hashAlgorithmId = 0;
    for (const OidRow& row : kOidRows)
    {
        for (const char* candidate : row.oids)
        {
            if (candidate && oid.Equals(candidate))
            {
                if (hashAlgorithmId)
                    *hashAlgorithmId = row.hashAlgorithmId;
                return true;
            }
        }
    }
    return false;
}

bool MatchesOidConstant(const ASN1& node, const uint8_t* oidContent, int64_t length)
{
    // The tag is compared too, since a node of another type could carry the same octets.
    return node.GetTag() == 0x06 && node.ContentEquals(length, oidContent);
}

CountedPtr<AlgorithmIdentifier> AlgorithmIdentifier::Create(ASN1& node)
{
    CountedPtr<AlgorithmIdentifier> identifier = MakeCounted<AlgorithmIdentifier>();
    if (!identifier || !identifier->Parse(node))
        return {};
    return identifier;
}

bool AlgorithmIdentifier::Parse(ASN1& node)
{
    const int64_t children = node.GetChildCount();
    // Guards the GetChild calls below: child 0 is sure to exist, and a second child can only be
    // the parameters.
    if (node.GetTag() != 0x30 || children < 1 || children > 2)
        return false;
    ASN1& oid = *node.GetChild(0);
    if (oid.GetTag() != 0x06 || !oid.GetObjectIdentifierText(Oid))
        return false;
    if (MatchesOidConstant(oid, kRsassaPss, sizeof kRsassaPss))
    {
        PssParameters = MakeCounted<RsaPssParams>();
        if (!PssParameters)
            return false;
        // Identifier 3 is the default hash, matching the default MaskHash of the new record; a
        // 0xA0 field replaces it.
        HashAlgorithmId = 3;
        // With no parameters the defaults stand, and the short circuit avoids asking for a second
        // child that is not there.
        return children == 1 || ParsePssParameters(*node.GetChild(1));
    }
    // These OIDs are not in the table, so the lookup below would refuse them. HashAlgorithmId is
    // left untouched, which is 0 on a new record. The loop variable must stay a reference to the
    // array, or sizeof would give the size of a pointer instead of 9.
    for (const auto& mlDsa : kMlDsa)
        if (MatchesOidConstant(oid, mlDsa, sizeof mlDsa))
            return true;
    return OidToHashId(Oid, &HashAlgorithmId);
}

// Goes by each field's tag and not its position. An absent field keeps its default, and a repeated
// one overwrites the earlier value.
bool AlgorithmIdentifier::ParsePssParameters(ASN1& parameters)
{
    const int64_t count = parameters.GetChildCount();
    for (int64_t i = 0; i < count; ++i)
    {
        ASN1& field = *parameters.GetChild(i);
        switch (field.GetTag())
        {
            // 0xA0 is the constructed context tag 0 (0x80 + 0x20 + 0); 0xA1 and 0xA2 are tags 1
            // and 2.
            case 0xA0:
            {
                ASN1* hash = OnlyChild(field);
                if (!hash || hash->GetTag() != 0x30 || !HashIdOfIdentifier(*hash, &HashAlgorithmId))
                    return false;
                break;
            }
            case 0xA1:
            {
                ASN1* mask = OnlyChild(field);
                if (!mask || mask->GetTag() != 0x30 || mask->GetChildCount() < 2)
                    return false;
                // The second child is itself an AlgorithmIdentifier that names the hash used
                // inside MGF1.
                ASN1& maskHash = *mask->GetChild(1);
                if (maskHash.GetChildCount() < 1 ||
                    !MatchesOidConstant(*mask->GetChild(0), kMgf1, sizeof kMgf1))
                    return false;
                PssParameters->MaskGeneration = 1;
                if (!HashIdOfIdentifier(maskHash, &PssParameters->MaskHash))
                    return false;
                break;
            }
            case 0xA2:
            {
                ASN1* salt = OnlyChild(field);
                if (!salt || !salt->GetInteger(&PssParameters->SaltLength))
                    return false;
                break;
            }
            // Other tags, such as 0xA3, are passed over without failing the parse.
            default:
                break;
        }
    }
    return true;
}

}  // namespace Brix::Pki
