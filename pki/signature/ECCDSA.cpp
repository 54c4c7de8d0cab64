/*
 * Checks ECDSA signatures on the NIST curves against an imported public point. The constructor
 * loads the domain, ImportPublicKey range-checks and stores the point, and a failure in either
 * leaves Ready false, which turns later verifications into Mismatch. Import has to come before
 * verification. VerifySignature decodes the strict DER pair r, s and hands it to VerifyDigest,
 * which first tries the fixed-size curve code and falls back to general Jacobian arithmetic.
 * LoadRangedInteger is the shared gate that brings coordinates and signature numbers to the
 * curve's word count and range.
 */
#include "pki/signature/ECCDSA.h"

#include "pki/signature/ECCSignatureDeformatter.h"
#include "pki/signature/NistCurveVerifier.h"
#include "pki/signature/WeierstrassJacobian.h"

namespace Brix::Pki
{

namespace
{

/// Reads one strict DER length at data[pos]: short form below 128, else the
/// minimal long form; no indefinite length. Advances pos past it.
bool ReadDerLength(const uint8_t* data, size_t size, size_t& pos, size_t& length)
{
    if (pos >= size)
        return false;
    uint8_t first = data[pos++];
    if (first < 0x80)
    {
        length = first;
        return true;
    }
    size_t count = first & 0x7f;
    // A count of 0 is the byte 0x80, the indefinite form. The remaining-size test comes before
    // data[pos] is read, so that read stays inside the buffer, and a zero first byte would mean a
    // padded length.
    if (count == 0 || count > sizeof(size_t) || size - pos < count || data[pos] == 0)
        return false;
    length = 0;
    for (size_t i = 0; i < count; ++i)
        length = (length << 8) | data[pos++];
    // Refuses a long form where the short one would do: 81 80 gives 128 and passes, 81 7f gives
    // 127 and fails.
    return length >= 0x80;
}

/// One INTEGER element: tag 0x02, a strict length, minimal non-negative
/// content. Gives its content.
bool ReadDerInteger(const uint8_t* data, size_t size, size_t& pos, const uint8_t*& content, size_t& length)
{
    if (pos >= size || data[pos++] != 0x02)
        return false;
    if (!ReadDerLength(data, size, pos, length) || length == 0 || size - pos < length)
        return false;
    // Points into the caller's buffer, so the result lives no longer than the encoding.
    content = data + pos;
    if (content[0] & 0x80)
        return false;  // negative
    // The bytes 00 80 are the minimal form of 128, because 80 alone would be negative; 00 7f must
    // be written as 7f.
    if (length > 1 && content[0] == 0 && !(content[1] & 0x80))
        return false;  // leading zero that is not needed
    pos += length;
    return true;
}

}  // namespace

ECCDSA::ECCDSA(int curveType)
{
    // At this point Ready says that the curve loaded; the point is still missing until
    // ImportPublicKey fills it.
    Ready = Domain.Load(curveType);
}

EccStatus ECCDSA::LoadRangedInteger(BigNumber& target, const uint8_t* bytes, size_t length,
                                    const BigNumber& bound) const
{
    uint32_t words = static_cast<uint32_t>(Domain.ElementWords);
    if (!target.SetWordCount(words))
        return EccStatus::LoadFailed;
    if (!target.FromBytes(bytes, length))
        return EccStatus::LoadFailed;
    // The word count is tested ahead of Compare, which demands equal sizes.
    if (target.GetWordCount() != words || target.IsZero() || target.Compare(bound) >= 0)
        return EccStatus::Invalid;
    return EccStatus::Valid;
}

bool ECCDSA::ImportPublicKey(const ByteArray& publicKey)
{
    EccStatus status = EccStatus::Invalid;
    const size_t coordinate = static_cast<size_t>(Domain.CoordinateLength);
    const uint8_t* bytes = publicKey.Data();
    // For P-256 the coordinate length is 32, so the key must have 2 * 32 + 1 = 65 bytes.
    if (Ready && bytes && publicKey.Length() == static_cast<int64_t>(2 * coordinate + 1) && bytes[0] == 0x04)
    {
        status = LoadRangedInteger(Qx, bytes + 1, coordinate, Domain.P);
        if (status == EccStatus::Valid)
            status = LoadRangedInteger(Qy, bytes + 1 + coordinate, coordinate, Domain.P);
        if (status == EccStatus::Valid)
        {
            // Z = 1 lets the affine point (x, y) enter the Jacobian formulas unchanged.
            if (Qz.SetWordCount(static_cast<uint32_t>(Domain.ElementWords)))
                Qz.SetSmall(1);
            else
                status = EccStatus::LoadFailed;
        }
    }
    // Nothing sets Ready again, so an object whose import failed cannot be reused for another key.
    if (status != EccStatus::Valid)
        Ready = false;
    return status == EccStatus::Valid;
}

EccStatus ECCDSA::DecodeSignature(const uint8_t* signature, size_t length, BigNumber& r, BigNumber& s) const
{
    // Strict DER: SEQUENCE { INTEGER r, INTEGER s } and nothing after it.
    size_t pos = 0;
    size_t sequenceLength = 0;
    // The sequence must fill the rest of the input exactly. Two full 66-byte P-521 integers take 2
    // * (2 + 66) = 136 bytes, so their length is written 81 88.
    if (!signature || length < 2 || signature[pos++] != 0x30 ||
        !ReadDerLength(signature, length, pos, sequenceLength) || sequenceLength != length - pos)
        return EccStatus::Invalid;
    const uint8_t *rBytes, *sBytes;
    size_t rLength, sLength;
    if (!ReadDerInteger(signature, length, pos, rBytes, rLength) ||
        !ReadDerInteger(signature, length, pos, sBytes, sLength) || pos != length)
        return EccStatus::Invalid;
    EccStatus status = LoadRangedInteger(r, rBytes, rLength, Domain.N);
    if (status != EccStatus::Valid)
        return status;
    return LoadRangedInteger(s, sBytes, sLength, Domain.N);
}

EccStatus ECCDSA::DigestToInteger(const uint8_t* digest, size_t length, BigNumber& e) const
{
    // A 64-byte digest is cut to 32 bytes for P-256 but used whole for P-521. The number is not
    // reduced here and may be n or more.
    size_t used = length > static_cast<size_t>(Domain.CoordinateLength) ? Domain.CoordinateLength : length;
    if (!e.SetWordCount(static_cast<uint32_t>(Domain.ElementWords)) || !e.FromBytes(digest, used))
        return EccStatus::LoadFailed;
    return EccStatus::Valid;
}

EccStatus ECCDSA::VerifySignature(const ByteArray& digest, const ByteArray& signature) const
{
    if (!Ready)
        return EccStatus::Mismatch;
    BigNumber r, s;
    EccStatus status = DecodeSignature(signature.Data(), static_cast<size_t>(signature.Length()), r, s);
    if (status != EccStatus::Valid)
        return status;
    return VerifyDigest(digest.Data(), static_cast<size_t>(digest.Length()), r, s);
}

EccStatus ECCDSA::VerifyDigest(const uint8_t* digest, size_t length, const BigNumber& r,
                               const BigNumber& s) const
{
    if (!Ready)
        return EccStatus::Mismatch;
    // r and s are taken as already in [1, n - 1]; DecodeSignature ensures that, and this method
    // does not test it again.
    BigNumber e, w, u1, u2;
    EccStatus status = DigestToInteger(digest, length, e);
    if (status != EccStatus::Valid)
        return status;
    // The fixed-size arithmetic of the curve gives the same answer as the
    // steps below, which remain for keys off the curve.
    if (const NistCurveVerifier* fast = NistCurveVerifier::Find(Domain))
    {
        // Match and the two failing outcomes are final; another outcome drops through to the
        // general arithmetic below.
        switch (fast->Verify(e, r, s, Qx, Qy))
        {
            case NistCurveVerifier::Outcome::Match:
                return EccStatus::Valid;
            case NistCurveVerifier::Outcome::Mismatch:
            case NistCurveVerifier::Outcome::Infinity:
                return EccStatus::Mismatch;
            default:
                break;
        }
    }
    // w = s^-1, u1 = e w, u2 = r w (mod n).
    ModularArithmetic order(&Domain.N);
    if (!w.ModInverse(s, Domain.N) || !order.Multiply(u1, e, w) || !order.Multiply(u2, r, w))
        return EccStatus::Mismatch;

    WeierstrassJacobian curve(Domain);
    EccPoint g, q, x1, x2, affine;
    if (!g.X.Assign(Domain.Gx) || !g.Y.Assign(Domain.Gy) || !g.Z.Assign(Domain.Gz) || !q.X.Assign(Qx) ||
        !q.Y.Assign(Qy) || !q.Z.Assign(Qz))
        return EccStatus::Mismatch;
    // Computes u1 G + u2 Q, with the sum left in x1.
    if (!curve.ScalarMultiply(x1, g, u1) || !curve.ScalarMultiply(x2, q, u2) || !curve.Add(x1, x2))
        return EccStatus::Mismatch;
    // Infinity has no affine x to compare with r, so it is ruled out before the conversion.
    if (WeierstrassJacobian::IsInfinity(x1) || !curve.ToAffine(affine, x1))
        return EccStatus::Mismatch;
    BigNumber quotient, v;
    // The field prime exceeds n on these curves, so an x from n to p - 1 has to become x - n
    // before it can equal r.
    if (!quotient.Mod(v, affine.X, Domain.N))
        return EccStatus::Mismatch;
    return v.Equals(r) ? EccStatus::Valid : EccStatus::Mismatch;
}

bool ECCSignatureDeformatter::VerifySignature(const ByteArray& digest, const ByteArray& signature)
{
    const ECCDSA* key = GetTypedKey();
    // Folds malformed input, storage failure and mismatch into one false, as it does a missing
    // key.
    return key && key->VerifySignature(digest, signature) == EccStatus::Valid;
}

}  // namespace Brix::Pki
