/*
 * Reads OpenPGP packets from a binary stream, hashes the parts a signature covers and checks RSA
 * and DSA signatures. ReadPacketHeader comes first, and its tag and length steer
 * ReadPublicKeyPacket and ReadUserId, while ReadSignature needs only the stream. To verify, a hash
 * from CreatePgpHash takes the signed data, which for a certification can come from
 * HashPublicKeyPacket and HashUserId. FinishAndCheckSignature then adds the signature's own fields
 * and finalises the hash, so the signed data must be in before that call. Records own what the
 * readers allocate, and a reader that fails midway can leave its record partly filled.
 */
#include "pki/openpgp/PgpPackets.h"

#include "pki/crypto/ByteArray.h"
#include "pki/crypto/HashFactory.h"
#include "pki/signature/BigNumber.h"
#include "pki/signature/RSAImpl.h"
#include "pki/signature/RsaSignature.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Brix::Pki
{

namespace
{

constexpr uint8_t kSubpacketIssuer = 16;
constexpr uint8_t kTagPublicKey = 6;
constexpr uint8_t kTagUserId = 13;

void HashBytes(IHashAlgorithm* hash, const uint8_t* bytes, size_t length)
{
    if (length > 0)
        hash->Update(bytes, 0, length);
}

// Fills from the last byte backwards, so value bits beyond `count` bytes are dropped: 0x010D with
// count 2 gives 01 0D.
void PutBigEndian(uint8_t* out, uint64_t value, int count)
{
    for (int i = count - 1; i >= 0; --i)
    {
        out[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

/// Reads exactly `length` bytes; 15 when fewer come.
int32_t ReadExactly(IBinaryInputStream* stream, void* buffer, uint64_t length)
{
    uint64_t read = 0;
    if (stream->Read(buffer, length, &read) != kStreamOk || read != length)
        return kPgpMalformed;
    return kPgpOk;
}

// An empty area is held as a null pointer, so lengths are taken through here before the area is
// used.
uint16_t AreaLength(const PgpSubpacketArea* area)
{
    return area ? area->Length : 0;
}

/// A number of `words` 64-bit words loaded from big-endian bytes.
bool LoadNumber(BigNumber& number, uint32_t words, const uint8_t* bytes, size_t length)
{
    // An empty number is refused as well as one too long for the words: 17 words take at most 136
    // bytes.
    if (!bytes || length == 0 || length > static_cast<size_t>(words) * 8 || !number.Allocate(words))
        return false;
    return number.FromBytes(bytes, length);
}

}  // namespace

void PgpMpi::Clear()
{
    // ReadMpi sets Owned for the bytes it allocates; numbers set by InitKeyMaterial belong to the
    // caller and must not be freed here.
    if (Owned)
        std::free(Bytes);
    Bytes = nullptr;
    Bits = 0;
    Owned = false;
}

void PgpKeyMaterial::Clear()
{
    for (PgpMpi& number : Numbers)
        number.Clear();
    Kind = 0;
    // The key ID is only forgotten, not freed, as it points into a packet's Fingerprint or into
    // caller memory.
    KeyId = nullptr;
    CreationTime = 0;
}

void InitKeyMaterial(PgpKeyMaterial& key, int32_t kind, const uint8_t* keyId, const int64_t* creationTime,
                     uint16_t bits1, const uint8_t* bytes1, uint16_t bits2, const uint8_t* bytes2,
                     uint16_t bits3, const uint8_t* bytes3, uint16_t bits4, const uint8_t* bytes4)
{
    // Frees numbers the record owned before their pointers are overwritten below.
    key.Clear();
    key.Kind = kind;
    key.KeyId = keyId;
    key.CreationTime = creationTime ? *creationTime : 0;
    const uint16_t bits[4] = {bits1, bits2, bits3, bits4};
    const uint8_t* bytes[4] = {bytes1, bytes2, bytes3, bytes4};
    // The third number decides between the two-number RSA form and the four-number DSA form;
    // `kind` is stored without being compared with it.
    const int count = bytes3 ? 4 : 2;
    for (int i = 0; i < count; ++i)
    {
        key.Numbers[i].Bits = bits[i];
        key.Numbers[i].Bytes = const_cast<uint8_t*>(bytes[i]);
        // The bytes stay the caller's and must outlive the record. The cast above only fits them
        // to the field's type.
        key.Numbers[i].Owned = false;
    }
}

void PgpPublicKeyPacket::Clear()
{
    Key.Clear();
    Version = 0;
    Algorithm = 0;
    BodyLength = 0;
    CreationTime = 0;
    std::memset(Fingerprint, 0, sizeof Fingerprint);
}

void PgpUserId::Clear()
{
    std::free(Text);
    Text = nullptr;
    Length = 0;
}

void PgpSignature::Clear()
{
    // Frees both areas and nulls their pointers, so the record can be read into again and the
    // destructor can repeat this call.
    FreeSubpacketArea(&HashedArea);
    FreeSubpacketArea(&UnhashedArea);
    First.Clear();
    Second.Clear();
    Version = Type = PublicKeyAlgorithm = HashAlgorithm = 0;
    std::memset(IssuerKeyId, 0, sizeof IssuerKeyId);
    std::memset(HashLeft16, 0, sizeof HashLeft16);
}

int32_t ReadPacketHeader(PgpPacketHeader* header, IBinaryInputStream* stream)
{
    if (!stream || !header)
        return kPgpMissingArgument;
    uint8_t first = 0;
    if (stream->ReadU8(&first) != kStreamOk)
        return kPgpReadFailed;
    // The top bit is set in the first octet of a packet, so a clear one means the stream is not at
    // a packet start.
    if ((first & 0x80) == 0)
        return kPgpNotPacket;
    // Bit 6 marks the new format, where the low six bits are the tag: 0xC6 gives tag 6.
    if (first & 0x40)
    {
        header->NewFormat = 1;
        header->Tag = first & 0x3F;
        uint8_t length = 0;
        if (stream->ReadU8(&length) != kStreamOk)
            return kPgpMalformed;
        // The first length octet picks the form: below 192 it is the length, 192 to 223 starts a
        // two-octet length, and 255 announces four more octets. Values 224 to 254 mark partial
        // bodies, which are refused. HeaderLength counts the tag octet too.
        if (length < 192)
        {
            header->BodyLength = length;
            header->HeaderLength = 2;
        }
        else if (length <= 223)
        {
            uint8_t second = 0;
            if (stream->ReadU8(&second) != kStreamOk)
                return kPgpMalformed;
            // Octets 197 and 10 give (5 << 8) + 10 + 192 = 1482. The added 192 makes this form
            // start where the one-octet form stops.
            header->BodyLength = ((length - 192u) << 8) + second + 192u;
            header->HeaderLength = 3;
        }
        else if (length == 255)
        {
            uint32_t value = 0;
            if (stream->ReadU32BE(&value) != kStreamOk)
                return kPgpMalformed;
            header->BodyLength = value;
            header->HeaderLength = 6;
        }
        else
            return kPgpUnsupportedLength;
        return kPgpOk;
    }
    header->NewFormat = 0;
    // The old format keeps the tag in bits 2 to 5 and the length type in bits 0 and 1: 0x99 gives
    // tag 6 and type 1, a two-octet length.
    header->Tag = (first >> 2) & 0x0F;
    static constexpr uint32_t kLengthOctets[3] = {1, 2, 4};
    const int lengthType = first & 0x03;
    // Type 3 means a body of indeterminate length, which has no count to return.
    if (lengthType == 3)
        return kPgpUnsupportedLength;
    uint8_t octets[4];
    const uint32_t count = kLengthOctets[lengthType];
    if (ReadExactly(stream, octets, count) != kPgpOk)
        return kPgpMalformed;
    header->BodyLength = 0;
    // Octets 01 0D build up to 269, and HeaderLength is then 3.
    for (uint32_t i = 0; i < count; ++i)
        header->BodyLength = (header->BodyLength << 8) | octets[i];
    header->HeaderLength = 1 + count;
    return kPgpOk;
}

// Decodes one subpacket header from memory. Only the header's own bytes are checked against
// `available`; the caller must check that the body fits, as FindIssuerKeyId does.
int32_t ParseSubpacketHeader(PgpSubpacketHeader* header, const uint8_t* bytes, uint32_t available)
{
    if (!header || !bytes)
        return kPgpMissingArgument;
    if (available < 2)
        return kPgpMalformed;
    if (bytes[0] < 192)
    {
        header->Length = bytes[0];
        header->Type = bytes[1];
        header->HeaderLength = 2;
    }
    else if (bytes[0] < 255)
    {
        // Unlike packet lengths, 192 to 254 all start the two-octet form here, since subpackets
        // have no partial lengths. Octets 192 and 0 give 192, and 254 and 255 give 16319.
        if (available < 3)
            return kPgpMalformed;
        header->Length = ((bytes[0] - 192u) << 8) + bytes[1] + 192u;
        header->Type = bytes[2];
        header->HeaderLength = 3;
    }
    else
    {
        if (available < 6)
            return kPgpMalformed;
        header->Length =
            (uint32_t(bytes[1]) << 24) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 8) | bytes[4];
        header->Type = bytes[5];
        header->HeaderLength = 6;
    }
    return kPgpOk;
}

void FreeSubpacketArea(PgpSubpacketArea** area)
{
    std::free(*area);
    *area = nullptr;
}

int32_t ReadSubpacketArea(IBinaryInputStream* stream, PgpSubpacketArea** area, uint16_t fixedLength)
{
    if (!stream || !area)
        return kPgpMissingArgument;
    uint16_t length = fixedLength;
    if (fixedLength == 0)
    {
        if (stream->ReadU16BE(&length) != kStreamOk)
            return kPgpMalformed;
        // Returns before touching *area, which is already null when ReadSignature has just cleared
        // the record.
        if (length == 0)
            return kPgpOk;
    }
    FreeSubpacketArea(area);
    // Header and bytes share one block, so a single free releases both and Bytes() is simply the
    // address after the header.
    auto* block = static_cast<PgpSubpacketArea*>(std::malloc(sizeof(PgpSubpacketArea) + length + 2u));
    if (!block)
        return kPgpNoMemory;
    block->Length = length;
    *area = block;
    // The block is already in *area, so after a short read the owner still frees it.
    return ReadExactly(stream, block->Bytes(), length);
}

int32_t FindIssuerKeyId(PgpSignature* signature, PgpSubpacketArea* area)
{
    if (!signature)
        return kPgpMissingArgument;
    const uint32_t total = AreaLength(area);
    if (total == 0)
        return kPgpNoIssuer;
    const uint8_t* bytes = area->Bytes();
    uint32_t position = 0;
    while (position < total)
    {
        PgpSubpacketHeader header;
        const uint32_t remaining = total - position;
        const int32_t result = ParseSubpacketHeader(&header, bytes + position, remaining);
        if (result != kPgpOk)
            return result;
        // Length counts the type byte and so does HeaderLength, hence the minus 1. An issuer
        // subpacket starting 09 10 has Length 9 and HeaderLength 2, and advances 10 bytes. The
        // 64-bit sum keeps a length near 2^32 from wrapping past the check below.
        const uint64_t advance = uint64_t(header.Length) + header.HeaderLength - 1;
        if (advance > remaining)
            return kPgpMalformed;
        if (header.Type == kSubpacketIssuer)
        {
            if (header.HeaderLength + 8u > remaining)
                return kPgpMalformed;
            std::memcpy(signature->IssuerKeyId, bytes + position + header.HeaderLength, 8);
            return kPgpOk;
        }
        if (advance == remaining)
            return kPgpNoIssuer;
        position += static_cast<uint32_t>(advance);
    }
    return kPgpNoIssuer;
}

int32_t ReadMpi(PgpMpi* mpi, IBinaryInputStream* stream)
{
    if (!stream || !mpi)
        return kPgpMissingArgument;
    mpi->Clear();
    uint16_t bits = 0;
    if (stream->ReadU16BE(&bits) != kStreamOk)
        return kPgpMalformed;
    // The prefix counts bits, rounded up to bytes: 17 bits take (17 + 7) / 8 = 3 bytes.
    const uint32_t length = (bits + 7u) / 8u;
    // malloc(0) may return null, which would look like lack of memory, so a zero number still gets
    // one byte.
    auto* bytes = static_cast<uint8_t*>(std::malloc(length ? length : 1));
    if (!bytes)
        return kPgpNoMemory;
    // Ownership is recorded before the read, so Clear frees the bytes even when the read falls
    // short.
    mpi->Bits = bits;
    mpi->Bytes = bytes;
    mpi->Owned = true;
    return ReadExactly(stream, bytes, length);
}

int32_t HashMpi(const PgpMpi* mpi, IHashAlgorithm* hash)
{
    if (!hash)
        return kPgpMissingArgument;
    if (!mpi || !mpi->Bytes)
        return kPgpMalformed;
    // Hashes the number in its stored form, bit count first: 65537 with 17 bits goes in as 00 11
    // 01 00 01.
    uint8_t bits[2];
    PutBigEndian(bits, mpi->Bits, 2);
    HashBytes(hash, bits, 2);
    HashBytes(hash, mpi->Bytes, mpi->ByteLength());
    return kPgpOk;
}

int32_t ReadKeyMaterial(PgpKeyMaterial* key, IBinaryInputStream* stream, uint8_t algorithm)
{
    if (!stream || !key)
        return kPgpMissingArgument;
    int count;
    // Numbers 1, 2 and 3 are the RSA variants, holding n and e; 17 is DSA, holding p, q, g and y.
    // The numbers are read in that order, which the hashing and checking code relies on.
    if (algorithm == 1 || algorithm == 2 || algorithm == 3)
    {
        key->Kind = PgpKeyMaterial::kRsa;
        count = 2;
    }
    else if (algorithm == 17)
    {
        key->Kind = PgpKeyMaterial::kDsa;
        count = 4;
    }
    else
        return kPgpUnsupportedKey;
    for (int i = 0; i < count; ++i)
    {
        const int32_t result = ReadMpi(&key->Numbers[i], stream);
        if (result != kPgpOk)
            return result;
    }
    return kPgpOk;
}

// Looks only at the numbers the kind uses, so an RSA key passes with the last two empty. A number
// of zero bits counts as missing.
bool IsKeyComplete(const PgpKeyMaterial* key)
{
    if (!key)
        return false;
    int count = 0;
    if (key->Kind == PgpKeyMaterial::kRsa)
        count = 2;
    else if (key->Kind == PgpKeyMaterial::kDsa)
        count = 4;
    else
        return false;
    for (int i = 0; i < count; ++i)
    {
        if (!key->Numbers[i].Bytes || key->Numbers[i].Bits == 0)
            return false;
    }
    return true;
}

int32_t HashKeyMaterial(const PgpKeyMaterial* key, IHashAlgorithm* hash)
{
    if (!hash)
        return kPgpMissingArgument;
    // Checked before hashing starts, so an incomplete key adds nothing to the hash. It also leaves
    // only RSA and DSA as possible kinds for the count below.
    if (!IsKeyComplete(key))
        return kPgpMalformed;
    const int count = key->Kind == PgpKeyMaterial::kRsa ? 2 : 4;
    for (int i = 0; i < count; ++i)
    {
        const int32_t result = HashMpi(&key->Numbers[i], hash);
        if (result != kPgpOk)
            return result;
    }
    return kPgpOk;
}

int32_t ReadPublicKeyPacket(PgpPublicKeyPacket* packet, IBinaryInputStream* stream,
                            const PgpPacketHeader* header)
{
    if (!packet || !stream || !header)
        return kPgpMissingArgument;
    packet->Clear();
    packet->BodyLength = static_cast<uint16_t>(header->BodyLength);
    // Six bytes are the fixed fields: version 1, creation time 4 and algorithm 1.
    if (header->Tag != kTagPublicKey || header->BodyLength < 6)
        return kPgpMalformed;
    if (stream->ReadU8(&packet->Version) != kStreamOk ||
        stream->ReadU32BE(&packet->CreationTime) != kStreamOk)
        return kPgpReadFailed;
    packet->Key.CreationTime = packet->CreationTime;
    // Refused before the algorithm is read, because version 3 keys have a validity period at this
    // place.
    if (packet->Version != 4)
        return kPgpKeyVersion;
    if (stream->ReadU8(&packet->Algorithm) != kStreamOk)
        return kPgpReadFailed;
    int32_t result = ReadKeyMaterial(&packet->Key, stream, packet->Algorithm);
    if (result != kPgpOk)
        return result;
    CountedPtr<IHashAlgorithm> sha1;
    result = CreatePgpHash(2, sha1);
    if (result != kPgpOk)
        return result;
    // The fingerprint is the SHA-1 of the same bytes that certifications hash, so the fields and
    // numbers must be filled in before this call.
    result = HashPublicKeyPacket(packet, sha1.Get());
    if (result != kPgpOk)
        return result;
    std::memcpy(packet->Fingerprint, sha1->Final(nullptr, 0, 0), sizeof packet->Fingerprint);
    // The key ID is the last 8 of the 20 fingerprint bytes, 12 to 19. It points into this packet,
    // so the packet must outlive uses of Key.KeyId, and copying the packet is disabled.
    packet->Key.KeyId = packet->Fingerprint + 12;
    return kPgpOk;
}

int32_t HashPublicKeyPacket(const PgpPublicKeyPacket* packet, IHashAlgorithm* hash)
{
    if (!hash || !packet)
        return kPgpMissingArgument;
    // A cleared record has length 0, so a packet that was never read is refused here.
    if (packet->BodyLength == 0)
        return kPgpNotPacket;
    if (packet->Version < 4)
        return kPgpKeyVersion;
    uint8_t prefix[9];
    // This octet is fixed, whatever header format the packet arrived with, so both formats give
    // the same fingerprint. It is followed by the two-byte body length, the version, the four-byte
    // time and the algorithm, nine bytes in all.
    prefix[0] = 0x99;
    PutBigEndian(prefix + 1, packet->BodyLength, 2);
    prefix[3] = packet->Version;
    PutBigEndian(prefix + 4, packet->CreationTime, 4);
    prefix[8] = packet->Algorithm;
    HashBytes(hash, prefix, sizeof prefix);
    return HashKeyMaterial(&packet->Key, hash);
}

int32_t ReadUserId(PgpUserId* userId, IBinaryInputStream* stream, const PgpPacketHeader* header)
{
    if (!userId || !stream || !header)
        return kPgpMissingArgument;
    // An empty User ID is refused here, and HashUserId and UserIdEquals also treat length 0 as no
    // User ID.
    if (header->Tag != kTagUserId || header->BodyLength == 0)
        return kPgpMalformed;
    userId->Clear();
    auto* text = static_cast<uint8_t*>(std::malloc(header->BodyLength));
    if (!text)
        return kPgpNoMemory;
    // Stored before the read, so the record frees the text even if the data ends early.
    userId->Text = text;
    userId->Length = header->BodyLength;
    return ReadExactly(stream, text, header->BodyLength);
}

int32_t HashUserId(const PgpUserId* userId, IHashAlgorithm* hash)
{
    if (!hash)
        return kPgpMissingArgument;
    if (!userId || !userId->Text || userId->Length == 0)
        return kPgpMalformed;
    uint8_t prefix[5];
    // A fixed octet and a four-byte length go before the text: a 3-byte User ID is preceded by B4
    // 00 00 00 03.
    prefix[0] = 0xB4;
    PutBigEndian(prefix + 1, userId->Length, 4);
    HashBytes(hash, prefix, sizeof prefix);
    HashBytes(hash, userId->Text, userId->Length);
    return kPgpOk;
}

bool UserIdEquals(const PgpUserId* userId, uint32_t length, const uint8_t* bytes)
{
    if (!userId || !userId->Text || userId->Length == 0 || !bytes || length == 0)
        return false;
    // Comparing lengths first keeps memcmp inside both buffers. The match is byte for byte, with
    // no case folding.
    return userId->Length == length && std::memcmp(userId->Text, bytes, length) == 0;
}

int32_t ReadSignature(PgpSignature* signature, IBinaryInputStream* stream)
{
    if (!signature || !stream)
        return kPgpMissingArgument;
    signature->Clear();
    if (stream->ReadU8(&signature->Version) != kStreamOk)
        return kPgpMalformed;
    // Version 3 has a fixed layout with the issuer key ID as a plain field; from version 4 on, the
    // issuer is found in subpackets.
    if (signature->Version == 3)
    {
        uint8_t hashedLength = 0;
        if (stream->ReadU8(&hashedLength) != kStreamOk || hashedLength != 5)
            return kPgpMalformed;
        // The five hashed bytes are the type and a four-byte time. Keeping them as the hashed area
        // lets FinishAndCheckSignature feed them to the hash unchanged.
        int32_t result = ReadSubpacketArea(stream, &signature->HashedArea, 5);
        if (result != kPgpOk)
            return result;
        signature->Type = signature->HashedArea->Bytes()[0];
        if (ReadExactly(stream, signature->IssuerKeyId, 8) != kPgpOk ||
            stream->ReadU8(&signature->PublicKeyAlgorithm) != kStreamOk ||
            stream->ReadU8(&signature->HashAlgorithm) != kStreamOk)
            return kPgpMalformed;
    }
    else if (signature->Version >= 4)
    {
        if (stream->ReadU8(&signature->Type) != kStreamOk ||
            stream->ReadU8(&signature->PublicKeyAlgorithm) != kStreamOk ||
            stream->ReadU8(&signature->HashAlgorithm) != kStreamOk)
            return kPgpMalformed;
        int32_t result = ReadSubpacketArea(stream, &signature->HashedArea, 0);
        if (result == kPgpOk)
            result = ReadSubpacketArea(stream, &signature->UnhashedArea, 0);
        if (result != kPgpOk)
            return result;
        // The unhashed area is searched first. Only kPgpNoIssuer leads on to the hashed area; a
        // malformed area ends the reading. If neither names an issuer, the signature is refused
        // with kPgpNoIssuer.
        result = FindIssuerKeyId(signature, signature->UnhashedArea);
        if (result == kPgpNoIssuer)
            result = FindIssuerKeyId(signature, signature->HashedArea);
        if (result != kPgpOk)
            return result;
    }
    if (ReadExactly(stream, signature->HashLeft16, 2) != kPgpOk)
        return kPgpMalformed;
    // DSA carries r and then s, RSA a single value. With another algorithm both numbers stay empty
    // and reading still succeeds; FinishAndCheckSignature then returns kPgpUnsupportedKey.
    if (signature->PublicKeyAlgorithm == 17)
    {
        const int32_t result = ReadMpi(&signature->First, stream);
        return result != kPgpOk ? result : ReadMpi(&signature->Second, stream);
    }
    if (signature->PublicKeyAlgorithm == 1)
        return ReadMpi(&signature->First, stream);
    return kPgpOk;
}

int32_t CreatePgpHash(uint8_t pgpHash, CountedPtr<IHashAlgorithm>& hash)
{
    // CreateHashAlgorithm has its own numbering, so OpenPGP numbers must be mapped and not passed
    // through: 8 becomes 5, for example.
    int32_t id;
    switch (pgpHash)
    {
        case 2:
            id = 3;
            break;
        case 8:
            id = 5;
            break;
        case 9:
            id = 6;
            break;
        case 10:
            id = 7;
            break;
        case 11:
            id = 4;
            break;
        default:
            return kPgpUnsupportedHash;
    }
    hash = CreateHashAlgorithm(id);
    if (!hash)
        return kPgpNoMemory;
    hash->Initialize();
    return kPgpOk;
}

// Ends the hash in the way the signature version requires, compares the first two digest bytes,
// then hands over to the RSA or DSA check. Those two read the digest back from `hash`, so they
// depend on the finalising done here.
int32_t FinishAndCheckSignature(const PgpSignature* signature, IHashAlgorithm* hash,
                                const PgpKeyMaterial* key)
{
    if (!signature || !hash || !key)
        return kPgpMissingArgument;
    PgpSubpacketArea* area = signature->HashedArea;
    const uint16_t areaLength = AreaLength(area);
    const uint8_t* digest;
    // Before version 4 only the stored hashed bytes follow the signed data, with no trailer.
    if (signature->Version < 4)
        digest = hash->Final(area ? area->Bytes() : nullptr, 0, areaLength);
    else
    {
        uint8_t fields[6] = {signature->Version,
                             signature->Type,
                             signature->PublicKeyAlgorithm,
                             signature->HashAlgorithm,
                             0,
                             0};
        PutBigEndian(fields + 4, areaLength, 2);
        HashBytes(hash, fields, sizeof fields);
        if (area)
            HashBytes(hash, area->Bytes(), areaLength);
        uint8_t trailer[6] = {signature->Version, 0xFF, 0, 0, 0, 0};
        // The length covers the six field bytes above plus the area, not the trailer itself: a
        // 6-byte area gives 12, so a version 4 trailer is 04 FF 00 00 00 0C.
        PutBigEndian(trailer + 2, uint64_t(areaLength) + 6, 4);
        digest = hash->Final(trailer, 0, sizeof trailer);
    }
    // A quick test that rejects a wrong digest before the costly arithmetic. Two equal bytes prove
    // little, so the full check still follows.
    if (!digest || digest[0] != signature->HashLeft16[0] || digest[1] != signature->HashLeft16[1])
        return kPgpBadSignature;
    if (signature->PublicKeyAlgorithm == 1)
        return CheckRsaSignature(signature, key, hash);
    if (signature->PublicKeyAlgorithm == 17)
        return CheckDsaSignature(signature, key, hash);
    return kPgpUnsupportedKey;
}

int32_t CheckRsaSignature(const PgpSignature* signature, const PgpKeyMaterial* key, IHashAlgorithm* hash)
{
    if (!signature || !key || !hash)
        return kPgpMissingArgument;
    const PgpMpi& n = key->Numbers[0];
    const PgpMpi& e = key->Numbers[1];
    const PgpMpi& value = signature->First;
    ByteArray parameters[2];
    ByteArray signatureValue;
    ByteArray digest;
    // The modulus goes in slot 0 and the exponent in slot 1, matching the order of the key
    // numbers. A missing number returns kPgpNoMemory, just as a failed copy does.
    if (!n.Bytes || !e.Bytes || !value.Bytes || !parameters[0].Assign(n.ByteLength(), n.Bytes) ||
        !parameters[1].Assign(e.ByteLength(), e.Bytes) ||
        !signatureValue.Assign(value.ByteLength(), value.Bytes) ||
        !digest.Assign(hash->GetHashSize(), hash->GetHashValue()))
        return kPgpNoMemory;
    CountedPtr<RSAImpl> rsa = CreateRSAImpl();
    if (!rsa)
        return kPgpNoMemory;
    if (!rsa->InitializeKey(n.Bits) || !rsa->ImportPublicKey(parameters))
        return kPgpReadFailed;
    // The hash object goes along with its digest to the PKCS #1 v1.5 check.
    return VerifyPkcs1v15(rsa.Get(), hash, digest, signatureValue) ? kPgpOk : kPgpBadSignature;
}

int32_t CheckDsaSignature(const PgpSignature* signature, const PgpKeyMaterial* key, IHashAlgorithm* hash)
{
    if (!signature || !key || !hash)
        return kPgpMissingArgument;
    const PgpMpi& pBytes = key->Numbers[0];
    // All numbers share one width, p rounded up to 64-bit words plus one spare: a 1024-bit p has
    // 128 bytes, giving 16 + 1 = 17 words.
    const uint32_t words = (pBytes.ByteLength() + 7u) / 8u + 1u;
    BigNumber r, s, p, q, g, y, h;
    const auto digestLength = static_cast<size_t>(hash->GetHashSize());
    if (!LoadNumber(r, words, signature->First.Bytes, signature->First.ByteLength()) ||
        !LoadNumber(s, words, signature->Second.Bytes, signature->Second.ByteLength()) ||
        !LoadNumber(p, words, pBytes.Bytes, pBytes.ByteLength()) ||
        !LoadNumber(q, words, key->Numbers[1].Bytes, key->Numbers[1].ByteLength()) ||
        !LoadNumber(g, words, key->Numbers[2].Bytes, key->Numbers[2].ByteLength()) ||
        !LoadNumber(y, words, key->Numbers[3].Bytes, key->Numbers[3].ByteLength()) ||
        !LoadNumber(h, words, hash->GetHashValue(), digestLength))
        return kPgpNoMemory;
    // DSA requires r and s to lie between 1 and q - 1. This must come before the inversion, as
    // zero has no inverse.
    if (r.IsZero() || s.IsZero() || r.Compare(q) >= 0 || s.Compare(q) >= 0)
        return kPgpReadFailed;
    BigNumber w;
    if (!w.Allocate(words) || !w.ModInverse(s, q))
        return kPgpReadFailed;
    const uint32_t qBits = q.GetBitLength();
    // Only the leftmost bits of the digest count, as many as q has: a 256-bit digest with a
    // 160-bit q is shifted right by 96.
    if (digestLength * 8 > qBits)
    {
        BigNumber truncated;
        if (!truncated.Allocate(words) ||
            !truncated.ShiftRightFrom(h, static_cast<uint32_t>(digestLength * 8 - qBits)))
            return kPgpReadFailed;
        h.CopyFrom(truncated);
    }
    // With w the inverse of s, u1 = h*w and u2 = r*w mod q, and v = g^u1 * y^u2 mod p, reduced mod
    // q, must equal r. Take p 23, q 11, g 4, y 18, h 6, r 5, s 5: w is 9, u1 10, u2 1, the powers
    // are 6 and 18, v is 16, and 16 mod 11 is 5, which matches r. The steps need this order, as
    // each uses earlier results.
    BigNumber u1, u2, a, b, v, quotient, remainder;
    if (!u1.Allocate(words) || !u2.Allocate(words) || !a.Allocate(words) || !b.Allocate(words) ||
        !v.Allocate(words) || !u1.ModMultiply(h, w, q) || !u2.ModMultiply(r, w, q) || !a.ModExp(g, u1, p) ||
        !b.ModExp(y, u2, p) || !v.ModMultiply(a, b, p) || !quotient.Mod(remainder, v, q))
        return kPgpReadFailed;
    return remainder.Equals(r) ? kPgpOk : kPgpBadSignature;
}

int64_t FindKeyIndex(const PgpKeyList* keys, const uint8_t* keyId)
{
    if (!keys || !keys->Keys || !keyId)
        return -1;
    for (uint64_t i = 0; i < keys->Count; ++i)
    {
        const PgpKeyMaterial* key = keys->Keys[i];
        // Null entries and keys without an ID are passed over but still count in the index. With
        // duplicates, the first one wins.
        if (key && key->KeyId && std::memcmp(key->KeyId, keyId, 8) == 0)
            return static_cast<int64_t>(i);
    }
    return -1;
}

bool IsKeyIdListed(const uint8_t* keyId, const PgpKeyIdList* keyIds)
{
    // A missing list lists nothing, so the answer is false and not an error.
    if (!keyId || !keyIds || !keyIds->KeyIds)
        return false;
    for (uint64_t i = 0; i < keyIds->Count; ++i)
    {
        if (keyIds->KeyIds[i] && std::memcmp(keyIds->KeyIds[i], keyId, 8) == 0)
            return true;
    }
    return false;
}

}  // namespace Brix::Pki
