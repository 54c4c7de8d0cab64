#pragma once
// OpenPGP packet pieces: packet and subpacket headers, multiprecision
// integers, version 4 public keys with their fingerprints and key IDs, User
// IDs, signature packets, the bytes hashed for a signature, and the RSA and
// DSA checks. Every function returns a PgpResult code; 0 is success.

#include "pki/crypto/CountedPtr.h"
#include "pki/crypto/HashAlgorithm.h"
#include "pki/openpgp/InputStream.h"

#include <cstdint>

namespace Brix::Pki
{

enum PgpResult : int32_t
{
    kPgpOk = 0,
    kPgpReadFailed = 1,  ///< a fixed field could not be read, the RSA key not set up, DSA values out of range
    kPgpNoSigner = 2,
    kPgpBadSignature = 3,  ///< the digest's left 16 bits or the signature value do not match
    kPgpUnsupportedHash = 5,
    kPgpUnsupportedKey = 6,
    kPgpNoMemory = 8,
    kPgpNotVerified = 9,  ///< the data ended before a signature was checked, or the certifier is not trusted
    kPgpNoIssuer = 10,
    kPgpMissingArgument = 11,
    kPgpIncompleteKey = 12,
    kPgpUnsupportedLength = 13,
    kPgpNotPacket = 14,
    kPgpMalformed = 15,
    kPgpKeyVersion = 16,
    kPgpExcludedKey = 18,
    kPgpKeyTooOld = 19,
    kPgpUserIdDiffers = 20,
};

struct PgpPacketHeader
{
    uint8_t Tag = 0;
    uint8_t NewFormat = 0;
    uint32_t BodyLength = 0;
    uint32_t HeaderLength = 0;  ///< 2, 3, 5 or 6
};

struct PgpSubpacketHeader
{
    uint32_t Length = 0;  ///< counts the type byte
    uint8_t Type = 0;
    uint8_t HeaderLength = 0;  ///< 2, 3 or 6, the type byte included
};

/// One heap block: the length, then the area bytes.
struct PgpSubpacketArea
{
    uint16_t Length;
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

struct PgpMpi
{
    PgpMpi() = default;
    PgpMpi(const PgpMpi&) = delete;
    PgpMpi& operator=(const PgpMpi&) = delete;
    ~PgpMpi() { Clear(); }
    void Clear();
    uint32_t ByteLength() const { return (Bits + 7u) / 8u; }

    uint16_t Bits = 0;
    uint8_t* Bytes = nullptr;  ///< most significant first
    bool Owned = false;
};

/// A public key for checks: kind 2 RSA (n, e), kind 1 DSA (p, q, g, y).
struct PgpKeyMaterial
{
    static constexpr int32_t kDsa = 1;
    static constexpr int32_t kRsa = 2;

    void Clear();

    int32_t Kind = 0;
    const uint8_t* KeyId = nullptr;  ///< 8 bytes
    int64_t CreationTime = 0;
    PgpMpi Numbers[4];
};

/// Fills a key record from caller-held numbers (not copied); numbers 3 and 4
/// are set only when `bytes3` is given.
void InitKeyMaterial(PgpKeyMaterial& key, int32_t kind, const uint8_t* keyId, const int64_t* creationTime,
                     uint16_t bits1, const uint8_t* bytes1, uint16_t bits2, const uint8_t* bytes2,
                     uint16_t bits3, const uint8_t* bytes3, uint16_t bits4, const uint8_t* bytes4);

struct PgpPublicKeyPacket
{
    PgpPublicKeyPacket() = default;
    PgpPublicKeyPacket(const PgpPublicKeyPacket&) = delete;
    PgpPublicKeyPacket& operator=(const PgpPublicKeyPacket&) = delete;
    void Clear();

    uint8_t Version = 0;
    uint8_t Algorithm = 0;
    uint16_t BodyLength = 0;
    uint32_t CreationTime = 0;
    PgpKeyMaterial Key;
    uint8_t Fingerprint[20] = {};
};

struct PgpUserId
{
    PgpUserId() = default;
    PgpUserId(const PgpUserId&) = delete;
    PgpUserId& operator=(const PgpUserId&) = delete;
    ~PgpUserId() { Clear(); }
    void Clear();

    uint8_t* Text = nullptr;  ///< not terminated
    uint32_t Length = 0;
};

struct PgpSignature
{
    PgpSignature() = default;
    PgpSignature(const PgpSignature&) = delete;
    PgpSignature& operator=(const PgpSignature&) = delete;
    ~PgpSignature() { Clear(); }
    void Clear();

    uint8_t Version = 0;
    uint8_t Type = 0;
    uint8_t PublicKeyAlgorithm = 0;
    uint8_t HashAlgorithm = 0;
    PgpSubpacketArea* HashedArea = nullptr;
    PgpSubpacketArea* UnhashedArea = nullptr;
    uint8_t IssuerKeyId[8] = {};
    uint8_t HashLeft16[2] = {};
    PgpMpi First;   ///< RSA signature value, or DSA r
    PgpMpi Second;  ///< DSA s
};

struct PgpKeyList
{
    uint64_t Count;
    PgpKeyMaterial* const* Keys;
};

struct PgpKeyIdList
{
    uint64_t Count;
    const uint8_t* const* KeyIds;  ///< 8 bytes each
};

int32_t ReadPacketHeader(PgpPacketHeader* header, IBinaryInputStream* stream);
int32_t ParseSubpacketHeader(PgpSubpacketHeader* header, const uint8_t* bytes, uint32_t available);
/// Reads a subpacket area: a 2-byte length and the bytes, or `fixedLength`
/// bytes when it is not 0. A length of 0 leaves the area null.
int32_t ReadSubpacketArea(IBinaryInputStream* stream, PgpSubpacketArea** area, uint16_t fixedLength);
void FreeSubpacketArea(PgpSubpacketArea** area);
/// Sets the signature's issuer key ID from an issuer subpacket of the area.
int32_t FindIssuerKeyId(PgpSignature* signature, PgpSubpacketArea* area);

int32_t ReadMpi(PgpMpi* mpi, IBinaryInputStream* stream);
int32_t HashMpi(const PgpMpi* mpi, IHashAlgorithm* hash);
int32_t ReadKeyMaterial(PgpKeyMaterial* key, IBinaryInputStream* stream, uint8_t algorithm);
bool IsKeyComplete(const PgpKeyMaterial* key);
int32_t HashKeyMaterial(const PgpKeyMaterial* key, IHashAlgorithm* hash);

int32_t ReadPublicKeyPacket(PgpPublicKeyPacket* packet, IBinaryInputStream* stream,
                            const PgpPacketHeader* header);
int32_t HashPublicKeyPacket(const PgpPublicKeyPacket* packet, IHashAlgorithm* hash);
int32_t ReadUserId(PgpUserId* userId, IBinaryInputStream* stream, const PgpPacketHeader* header);
int32_t HashUserId(const PgpUserId* userId, IHashAlgorithm* hash);
bool UserIdEquals(const PgpUserId* userId, uint32_t length, const uint8_t* bytes);

int32_t ReadSignature(PgpSignature* signature, IBinaryInputStream* stream);
/// A new, initialised hash object for an OpenPGP hash number (2 SHA-1, 8
/// SHA-256, 9 SHA-384, 10 SHA-512, 11 SHA-224).
int32_t CreatePgpHash(uint8_t pgpHash, CountedPtr<IHashAlgorithm>& hash);
/// Adds the signature's own hashed fields and trailer to `hash`, which has
/// absorbed the signed data, and checks the signature with `key`.
int32_t FinishAndCheckSignature(const PgpSignature* signature, IHashAlgorithm* hash,
                                const PgpKeyMaterial* key);
int32_t CheckRsaSignature(const PgpSignature* signature, const PgpKeyMaterial* key, IHashAlgorithm* hash);
int32_t CheckDsaSignature(const PgpSignature* signature, const PgpKeyMaterial* key, IHashAlgorithm* hash);

/// Index of the first key with this 8-byte key ID, or -1.
int64_t FindKeyIndex(const PgpKeyList* keys, const uint8_t* keyId);
bool IsKeyIdListed(const uint8_t* keyId, const PgpKeyIdList* keyIds);

}  // namespace Brix::Pki
