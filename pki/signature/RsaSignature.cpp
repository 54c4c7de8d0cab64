/*
 * Checks RSA signatures under PKCS#1 v1.5 and PSS. Both schemes first open the signature with the
 * public key into a block of k bytes, the key size in bytes. The v1.5 path then builds the blocks
 * it would accept and compares them whole, without parsing the opened data, while the PSS path
 * unmasks the block and recomputes the hash inside it. VerifySignature chooses PSS when Parameters
 * is set. A failure along the way is reported as false, just like a signature that does not match.
 */
#include "pki/signature/RsaSignature.h"

#include <cstring>

#include "pki/crypto/Asn1Conversions.h"
#include "pki/crypto/HashFactory.h"
#include "pki/signature/RSAPKCS1SignatureDeformatter.h"

namespace Brix::Pki
{

namespace
{

/// Strips the signature's leading zeros, applies the public operation and
/// gives the result as exactly k bytes. The result has whole 64-bit words,
/// so its extra leading zero bytes are dropped first: a modulus that is not
/// a multiple of 64 bits verifies like any other.
bool OpenSignature(const RSAImpl* rsa, const ByteArray& signature, int64_t k, ByteArray& block)
{
    ByteArray stripped, result, trimmed;
    // The second strip also removes zeros that belong to the block, such as the leading 0x00 of
    // v1.5, and PadLeft puts them back. A result that still has more than k bytes makes PadLeft
    // fail.
    return StripLeadingZeros(signature, stripped) && rsa->PublicOperation(stripped, result) &&
           StripLeadingZeros(result, trimmed) && PadLeft(trimmed, k, block);
}

}  // namespace

bool StripLeadingZeros(const ByteArray& input, ByteArray& output)
{
    if (input.IsEmpty() || !input.Data())
        return false;
    int64_t start = 0;
    // Stops at the last byte, so an all-zero input becomes a single zero byte and not an empty
    // array.
    while (start + 1 < input.Length() && input.At(start) == 0)
        ++start;
    return output.Assign(input.Length() - start, input.Data() + start);
}

bool PadLeft(const ByteArray& input, int64_t n, ByteArray& output)
{
    // Longer input is refused, not cut. With n = 4, the bytes AB CD become 00 00 AB CD.
    if (input.Length() > n || n <= 0 || !output.SetLength(n))
        return false;
    std::memset(output.Data(), 0, static_cast<size_t>(n - input.Length()));
    if (input.Length() > 0)
        std::memcpy(output.Data() + (n - input.Length()), input.Data(), static_cast<size_t>(input.Length()));
    return true;
}

bool IsPssHash(int hashId)
{
    return hashId == 3 || hashId == 5 || hashId == 6 || hashId == 7;
}

bool EncodePkcs1v15(IHashAlgorithm* hash, const ByteArray& hashValue, int64_t k, ByteArray& output,
                    bool withDigestInfo, bool withNull)
{
    if (!hash || hashValue.Length() != hash->GetHashSize() || !hashValue.Data())
        return false;
    ByteArray t;
    // A hash without an OID falls back to the bare digest, even when a DigestInfo was asked for.
    const char* oid = withDigestInfo ? DigestOidForHashId(hash) : nullptr;
    if (oid)
    {
        // DigestInfo ::= SEQUENCE { SEQUENCE { OID, NULL? }, OCTET STRING }
        ByteArray oidDer;
        if (!OidTextToDer(oid, oidDer))
            return false;
        // For SHA-256 the encoded OID has 11 bytes, so with the NULL algorithmLength is 13 and
        // total is 2 + 13 + 2 + 32 = 49.
        const int64_t algorithmLength = oidDer.Length() + (withNull ? 2 : 0);
        const int64_t total = 2 + algorithmLength + 2 + hashValue.Length();
        // The lengths are written as single bytes, and DER's one-byte form ends at 127.
        if (total >= 0x80)
            return false;
        const uint8_t head[] = {0x30, static_cast<uint8_t>(total), 0x30,
                                static_cast<uint8_t>(algorithmLength)};
        const uint8_t null[] = {0x05, 0x00};
        const uint8_t octets[] = {0x04, static_cast<uint8_t>(hashValue.Length())};
        if (!t.Assign(sizeof(head), head) || !t.AppendBytes(oidDer.Length(), oidDer.Data()) ||
            (withNull && !t.AppendBytes(sizeof(null), null)) || !t.AppendBytes(sizeof(octets), octets) ||
            !t.AppendBytes(hashValue.Length(), hashValue.Data()))
            return false;
    }
    else if (!t.Assign(hashValue.Length(), hashValue.Data()))
    {
        return false;
    }
    // The 3 covers the bytes 00 01 in front and the 00 after the padding: k = 256 with a 51-byte
    // DigestInfo gives 202 bytes of 0xff. When the key is too short, the minimum of 8 makes the
    // output longer than k, so it cannot equal the opened block.
    int64_t ps = k - t.Length() - 3;
    if (ps < 8)
        ps = 8;
    if (!output.SetLength(t.Length() + ps + 3))
        return false;
    uint8_t* out = output.Data();
    out[0] = 0x00;
    out[1] = 0x01;
    std::memset(out + 2, 0xff, static_cast<size_t>(ps));
    out[2 + ps] = 0x00;
    std::memcpy(out + 3 + ps, t.Data(), static_cast<size_t>(t.Length()));
    return true;
}

bool VerifyPkcs1v15(const RSAImpl* rsa, IHashAlgorithm* hash, const ByteArray& hashValue,
                    const ByteArray& signature)
{
    if (!rsa || !hash || signature.IsEmpty())
        return false;
    const int64_t k = rsa->GetKeySize() / 8;
    ByteArray block;
    if (!OpenSignature(rsa, signature, k, block))
        return false;
    // Tried in turn: DigestInfo with NULL, DigestInfo without it, and the bare digest. Comparing
    // whole blocks means that the padding length and every byte after it must fit too.
    const bool forms[3][2] = {{true, true}, {true, false}, {false, false}};
    for (const auto& form : forms)
    {
        ByteArray expected;
        if (EncodePkcs1v15(hash, hashValue, k, expected, form[0], form[1]) && expected.Equals(block))
            return true;
    }
    return false;
}

bool Mgf1(IHashAlgorithm* hash, const ByteArray& seed, int64_t maskLength, ByteArray& output)
{
    // The counter goes into the hash as four bytes; this limit ends the loop before it could wrap
    // and repeat a block.
    if (!hash || maskLength < 0 || maskLength > (int64_t(1) << 32))
        return false;
    const int64_t hLen = hash->GetHashSize();
    if (hLen <= 0 || !output.SetLength(0))
        return false;
    // Each round appends hash(seed, counter), and the surplus is cut at the end: a 223-byte mask
    // from a 32-byte hash takes 7 rounds, 224 bytes.
    for (uint64_t counter = 0; output.Length() < maskLength; ++counter)
    {
        const uint8_t c[4] = {static_cast<uint8_t>(counter >> 24), static_cast<uint8_t>(counter >> 16),
                              static_cast<uint8_t>(counter >> 8), static_cast<uint8_t>(counter)};
        hash->Initialize();
        hash->Update(seed.Data(), 0, static_cast<size_t>(seed.Length()));
        const uint8_t* digest = hash->Final(c, 0, sizeof(c));
        if (!digest || !output.AppendBytes(hLen, digest))
            return false;
    }
    return output.SetLength(maskLength);
}

bool VerifyPssEncoding(IHashAlgorithm* hash, const ByteArray& mHash, const ByteArray& em, uint32_t emBits,
                       int saltLength)
{
    const int64_t emLen = (static_cast<int64_t>(emBits) + 7) / 8;
    const int64_t hLen = mHash.Length();
    // Leaves room for the 0x01 marker and the trailer byte besides hash and salt, so dbLength
    // below is at least saltLength + 1 and db[0] exists.
    if (!hash || saltLength < 0 || em.Length() != emLen || hLen + saltLength + 1 >= emLen)
        return false;
    const uint8_t* e = em.Data();
    if (e[emLen - 1] != 0xbc)
        return false;
    // The encoding is the masked data block, then the hash, then 0xbc. With 256 bytes and a
    // 32-byte hash the data block has 223.
    const int64_t dbLength = emLen - hLen - 1;
    const unsigned topBits = emBits % 8;
    // Bits above emBits must be zero. For emBits = 2047, topBits is 7 and the tested mask is 0x80.
    if (topBits && (e[0] & static_cast<uint8_t>(0xff << topBits)) != 0)
        return false;
    ByteArray h(em, em.Offset() + dbLength, hLen);
    ByteArray mask;
    if (!Mgf1(hash, h, dbLength, mask))
        return false;
    uint8_t* db = mask.Data();
    for (int64_t i = 0; i < dbLength; ++i)
        db[i] ^= e[i];
    // The generated mask fills the whole first byte, so the XOR can set the unused top bits; they
    // are cleared before the zero padding is scanned.
    if (topBits)
        db[0] &= static_cast<uint8_t>(0xff >> (8 - topBits));
    int64_t i = 0;
    while (i < dbLength - 1 && db[i] == 0)
        ++i;
    // Unmasked, the block is zeros, 0x01 and the salt. With dbLength = 223 and a 32-byte salt the
    // marker must stand at index 190, since 223 - 190 - 1 = 32. The scan stops at the last index,
    // so db[i] is readable even when all bytes are zero.
    if (db[i] != 0x01 || dbLength - i - 1 != saltLength)
        return false;
    static const uint8_t kZeros[8] = {};
    hash->Initialize();
    hash->Update(kZeros, 0, sizeof(kZeros));
    hash->Update(mHash.Data(), 0, static_cast<size_t>(hLen));
    // The salt, the tail of db, completes the hash input of eight zero bytes and mHash.
    const uint8_t* digest = hash->Final(db + i + 1, 0, static_cast<size_t>(saltLength));
    // The size test comes before Equals, which compares hLen bytes of the digest.
    return digest && hash->GetHashSize() == hLen && h.Equals(hLen, digest);
}

bool VerifyPss(const RSAImpl* rsa, IHashAlgorithm* hash, const ByteArray& hashValue,
               const ByteArray& signature, int saltLength)
{
    if (!rsa || !hash || signature.IsEmpty() || saltLength < 0)
        return false;
    const int64_t k = (rsa->GetKeySize() + 7) / 8;
    if (k < saltLength || k < hashValue.Length() || k < signature.Length())
        return false;
    ByteArray em;
    if (!OpenSignature(rsa, signature, k, em))
        return false;
    const uint32_t modBits = rsa->GetModulusBits();
    if ((static_cast<int64_t>(saltLength) + hashValue.Length() + 1) * 8 >= static_cast<int64_t>(modBits) - 1)
        return false;
    // EM holds emLen = ceil((modBits - 1) / 8) bytes: one byte fewer than k
    // when modBits - 1 is a multiple of 8.
    const int64_t emLen = (static_cast<int64_t>(modBits) - 1 + 7) / 8;
    if (emLen < k)
    {
        // For a 2041-bit modulus in a 2048-bit key, k is 256 and emLen is 255: the extra first
        // byte must be zero and is left out.
        if (em.At(0) != 0)
            return false;
        ByteArray shorter(em, em.Offset() + 1, emLen);
        return VerifyPssEncoding(hash, hashValue, shorter, modBits - 1, saltLength);
    }
    return VerifyPssEncoding(hash, hashValue, em, modBits - 1, saltLength);
}

bool RSAPKCS1SignatureDeformatter::VerifySignature(const ByteArray& digest, const ByteArray& signature)
{
    const RSAImpl* key = GetTypedKey();
    // Unlike VerifyHash in RSAImpl, an identifier of 0 selects no default hash here; it fails.
    if (!key || HashAlgorithmId == 0 || digest.IsEmpty() || signature.IsEmpty())
        return false;
    auto hash = CreateHashAlgorithm(HashAlgorithmId);
    if (!hash)
        return false;
    if (Parameters)
    {
        // VerifyPss uses one hash object for both the message hash and the mask, so the two
        // identifiers must agree.
        if (Parameters->MaskHash != HashAlgorithmId || !IsPssHash(HashAlgorithmId))
            return false;
        return VerifyPss(key, hash.Get(), digest, signature, Parameters->SaltLength);
    }
    return VerifyPkcs1v15(key, hash.Get(), digest, signature);
}

}  // namespace Brix::Pki
