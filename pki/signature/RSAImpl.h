#pragma once

#include "pki/crypto/ByteArray.h"
#include "pki/crypto/CountedPtr.h"
#include "pki/signature/AsymmetricAlgorithm.h"
#include "pki/signature/BigNumber.h"
#include "pki/signature/MontgomeryModulus.h"

namespace Brix::Pki
{

/// The RSA layers between the key-object base and the library's RSA key.
class CRSA : public AsymmetricAlgorithm
{
public:
    int GetAlgorithmType() const override { return static_cast<int>(AsymmetricAlgorithmType::Rsa); }
};

class RSACryptoServiceProvider : public CRSA
{
};

/// An RSA public key: modulus and public exponent, sized from the key size
/// in bits. Created empty, sized by InitializeKey (or SetKeySize), filled by
/// ImportPublicKey and then only read. Only public-key operations exist.
class RSAImpl : public RSACryptoServiceProvider
{
public:
    /// 384 to 16384 bits, a multiple of 8.
    bool IsValidKeySize(int bits) const override { return bits >= 384 && bits <= 16384 && bits % 8 == 0; }
    virtual bool IsUsable() const { return true; }
    /// input^e mod n, written as big-endian bytes a whole number of 64-bit
    /// words long; false without a key, for an input not below n, or on any
    /// failure.
    virtual bool PublicOperation(const ByteArray& input, ByteArray& output) const;
    /// params[0] the modulus, params[1] the exponent, big-endian. Applies
    /// InitializeKey with the current key size first.
    virtual bool ImportPublicKey(const ByteArray* params);
    /// The exponent has 2 to 64 bits.
    virtual bool IsExponentAcceptable() const;
    virtual uint32_t GetModulusBits() const { return Modulus.GetBitLength(); }
    /// Clears the key, sets the key size and sizes both numbers to it.
    virtual bool InitializeKey(int bits);

    /// PKCS#1 v1.5 check of a digest made with hash identifier `hashId`
    /// (0 means SHA-1); false for an unacceptable exponent or unknown hash.
    bool VerifyHash(const ByteArray& digest, int hashId, const ByteArray& signature) const;

    bool HasKey() const { return KeyImported; }

private:
    bool KeyImported = false;
    BigNumber Modulus;
    BigNumber Exponent;
    /// The modulus's Montgomery constants, derived once at import; empty
    /// (no words) for an even modulus, which takes the plain path.
    MontgomeryModulus Montgomery;
};

/// A new, empty RSA key (key size 0, no key); empty when memory is short.
CountedPtr<RSAImpl> CreateRSAImpl();

/// An RSA key of the modulus's size (after one leading zero byte is
/// dropped) holding the given modulus and exponent; empty on any failure.
CountedPtr<RSAImpl> ImportRsaPublicKey(const ByteArray& modulus, const ByteArray& exponent);

}  // namespace Brix::Pki
