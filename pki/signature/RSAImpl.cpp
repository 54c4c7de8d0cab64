/*
 * Holds an RSA public key and raises a number to its exponent modulo n, the step both signature
 * paddings build on. A key is sized first and imported second, and PublicOperation refuses to run
 * until the import has set KeyImported. ImportRsaPublicKey takes both steps in that order from raw
 * bytes, and VerifyHash hands the finished key to the PKCS#1 v1.5 check.
 */
#include "pki/signature/RSAImpl.h"

#include "pki/crypto/HashFactory.h"
#include "pki/signature/RsaSignature.h"

namespace Brix::Pki
{

bool RSAImpl::InitializeKey(int bits)
{
    // Reset before anything can fail, so a refused size leaves no usable key behind.
    KeyImported = false;
    Montgomery.Clear();
    if (!SetKeySize(bits))
        return false;
    return Modulus.SetBitCapacity(static_cast<uint32_t>(bits)) &&
           Exponent.SetBitCapacity(static_cast<uint32_t>(bits));
}

bool RSAImpl::ImportPublicKey(const ByteArray* params)
{
    if (!params || !InitializeKey(GetKeySize()))
        return false;
    const ByteArray& modulus = params[0];
    const ByteArray& exponent = params[1];
    if (modulus.IsEmpty() || exponent.IsEmpty() || !modulus.Data() || !exponent.Data())
        return false;
    if (!Exponent.FromBytes(exponent.Data(), static_cast<size_t>(exponent.Length())) ||
        !Modulus.FromBytes(modulus.Data(), static_cast<size_t>(modulus.Length())))
        return false;
    // High zero words are not counted, so the Montgomery constants rest on the significant words.
    // For an all-zero modulus the count reaches 0 and the loop ends before it would read below the
    // first word.
    uint32_t words = Modulus.GetWordCount();
    while (words > 0 && Modulus.GetWords()[words - 1] == 0)
        --words;
    // An even modulus is no RSA modulus; it still gets the plain arithmetic.
    Montgomery.Init(Modulus.GetWords(), words);
    KeyImported = true;
    return true;
}

bool RSAImpl::IsExponentAcceptable() const
{
    uint32_t bits = Exponent.GetBitLength();
    // Two bits as the minimum rules out the exponents 0 and 1; 1 would return the input unchanged.
    // The common 65537 has 17 bits.
    return bits >= 2 && bits <= 64;
}

bool RSAImpl::PublicOperation(const ByteArray& input, ByteArray& output) const
{
    if (!KeyImported || input.IsEmpty() || !input.Data())
        return false;
    BigNumber value, result;
    if (!value.SetBitCapacity(static_cast<uint32_t>(GetKeySize())) ||
        !value.FromBytes(input.Data(), static_cast<size_t>(input.Length())))
        return false;
    // The signature representative must be below the modulus (RFC 8017,
    // RSAVP1); a value of n or more is refused, not reduced.
    bool ok = value.Compare(Modulus) < 0;
    // The word counts ModExp demands; below the modulus, the value has no
    // words above the modulus's significant ones.
    const uint32_t words = Modulus.GetWordCount();
    // Power works on bare word arrays, so both operands must have the modulus's word count;
    // otherwise ModExp does the work.
    if (ok && Montgomery.GetWords() != 0 && value.GetWordCount() == words && Exponent.GetWordCount() == words)
    {
        ok = result.SetWordCount(words);
        result.SetSmall(0);
        ok = ok && Montgomery.Power(result.GetWords(), value.GetWords(), Exponent.GetWords(),
                                    Exponent.GetWordCount());
    }
    else if (ok)
    {
        ok = result.ModExp(value, Exponent, Modulus);
    }
    value.Wipe();
    if (!ok || !output.SetLength(result.GetByteLength()))
        return false;
    return result.ToBytes(output.Data(), static_cast<size_t>(output.Length()));
}

bool RSAImpl::VerifyHash(const ByteArray& digest, int hashId, const ByteArray& signature) const
{
    if (!IsExponentAcceptable())
        return false;
    auto hash = CreateHashAlgorithm(hashId == 0 ? 3 : hashId);
    if (!hash)
        return false;
    return VerifyPkcs1v15(this, hash.Get(), digest, signature);
}

CountedPtr<RSAImpl> CreateRSAImpl()
{
    return MakeCounted<RSAImpl>();
}

CountedPtr<RSAImpl> ImportRsaPublicKey(const ByteArray& modulus, const ByteArray& exponent)
{
    ByteArray params[2];
    // A DER integer has a leading zero byte when its top bit is set. Without it, 257 bytes become
    // 256 and the key size is 2048 bits, not 2056.
    int64_t offset = modulus.Length() > 0 && modulus.At(0) == 0 ? 1 : 0;
    if (!params[0].SubRange(modulus, offset, modulus.Length() - offset))
        return {};
    params[1] = exponent;
    auto key = CreateRSAImpl();
    // ImportPublicKey sizes the numbers from the current key size, which must therefore be set
    // from the modulus beforehand.
    if (!key || !key->InitializeKey(static_cast<int>(params[0].Length() * 8)) ||
        !key->ImportPublicKey(params))
        return {};
    return key;
}

}  // namespace Brix::Pki
