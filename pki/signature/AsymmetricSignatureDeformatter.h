#pragma once

#include "pki/crypto/ByteArray.h"
#include "pki/crypto/CountedPtr.h"
#include "pki/crypto/HashAlgorithm.h"
#include "pki/signature/AsymmetricAlgorithm.h"

namespace Brix::Pki
{

struct RsaPssParams;

/// Base of the signature verifiers: does this signature match this digest
/// (RSA, ECDSA) or message (Ed25519, Ed448, ML-DSA) under the held key?
/// Configured by its setters and used by one thread at a time; every
/// rejection is the same false.
class AsymmetricSignatureDeformatter
{
public:
    virtual ~AsymmetricSignatureDeformatter() = default;

    virtual void SetHashAlgorithm(int id) = 0;
    virtual void SetParameters(const CountedPtr<RsaPssParams>& parameters) = 0;
    /// Takes the key when its type is the one this deformatter accepts; a
    /// null key or one of another type is ignored and the previous key stays.
    virtual void SetKey(const CountedPtr<AsymmetricAlgorithm>& key) = 0;
    virtual bool VerifySignature(const ByteArray& data, const ByteArray& signature) = 0;
    /// Sets the hash object's identifier and verifies the signature over its
    /// finished digest; false for a null hash object.
    virtual bool VerifyWithHashAlgorithm(IHashAlgorithm* hash, const ByteArray& signature);
};

/// The key reference and the key-type check that every deformatter shares.
template <AsymmetricAlgorithmType Accepted, class KeyClass>
class TypedSignatureDeformatter : public AsymmetricSignatureDeformatter
{
public:
    TypedSignatureDeformatter() = default;
    /// Stores the key unchecked; VerifySignature uses it only when it is of
    /// the accepted type.
    explicit TypedSignatureDeformatter(const CountedPtr<AsymmetricAlgorithm>& key) : Key(key) {}

    void SetHashAlgorithm(int id) override { HashAlgorithmId = id; }
    void SetParameters(const CountedPtr<RsaPssParams>&) override {}
    void SetKey(const CountedPtr<AsymmetricAlgorithm>& key) override
    {
        if (key && key->GetAlgorithmType() == static_cast<int>(Accepted))
            Key = key;
    }

    bool HasKey() const { return static_cast<bool>(Key); }
    int GetHashAlgorithmId() const { return HashAlgorithmId; }

protected:
    /// The held key as its class; null without a key of the accepted type.
    KeyClass* GetTypedKey() const
    {
        if (!Key || Key->GetAlgorithmType() != static_cast<int>(Accepted))
            return nullptr;
        return static_cast<KeyClass*>(Key.Get());
    }

    CountedPtr<AsymmetricAlgorithm> Key;
    int32_t HashAlgorithmId = 0;
};

}  // namespace Brix::Pki
