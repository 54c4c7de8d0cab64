/*
 * Walks a stream of OpenPGP packets once, front to back, hashes the literal data on the way and
 * checks a later signature against that hash. VerifyPgpSignedContent checks the arguments and
 * fills a PgpVerifyContext, which the helpers share; RunPacketLoop reads a packet header and hands
 * the body to the handler for its tag. Packet order matters: a key block can supply a signing key,
 * one-pass packets choose the signer and the hash algorithm, and both must be known before the
 * literal packet arrives. In locate-only mode the loop runs to the end of the stream and the
 * literal packet's place is what counts.
 */
#include "pki/openpgp/PgpSignedContent.h"

#include <cstdlib>
#include <cstring>

namespace Brix::Pki
{

namespace
{

constexpr uint8_t kTagSignature = 2;
constexpr uint8_t kTagOnePass = 4;
constexpr uint8_t kTagPublicKey = 6;
constexpr uint8_t kTagLiteral = 11;
constexpr uint8_t kTagUserId = 13;
constexpr uint8_t kTagKeyBlock = 15;
constexpr uint64_t kWorkBufferSize = 4096;
// List indexes start at 0, which leaves negative values free for "no signer" and "the key block's
// key". SelectOnePass relies on both becoming huge when cast to unsigned.
constexpr int64_t kSignerNone = -1;
constexpr int64_t kSignerEmbedded = -2;

// Verdict on the key block's key. It holds copies of the key's time and ID, so SelectOnePass and
// ProcessLiteral can use them without going back to the key packet.
struct PgpSignerStatus
{
    int32_t Status = kPgpNotVerified;
    int64_t KeyTime = 0;
    uint8_t KeyId[8] = {};

    void Reset()
    {
        Status = kPgpNotVerified;
        KeyTime = 0;
        std::memset(KeyId, 0, sizeof KeyId);
    }
    void Set(int32_t status, const PgpKeyMaterial& key)
    {
        Status = status;
        KeyTime = key.CreationTime;
        std::memcpy(KeyId, key.KeyId, sizeof KeyId);
    }
};

/// One verification run: the caller's arguments and what the packets told.
struct PgpVerifyContext
{
    // The pointers from here to SignerKeyTime are borrowed from the caller and must outlive the
    // run. SignerIndex and SignerKeyTime are outputs and may be null.
    IBinaryInputStream* Stream = nullptr;
    bool LocateOnly = false;
    const PgpKeyList* RootKeys = nullptr;
    const PgpKeyList* SigningKeys = nullptr;
    const PgpKeyIdList* ExcludedKeyIds = nullptr;
    const PgpExpectedUserId* ExpectedUserId = nullptr;
    const int64_t* KeyTimeThreshold = nullptr;
    int64_t* SignerIndex = nullptr;
    int64_t* SignerKeyTime = nullptr;

    PgpPacketHeader OnePassHeader;
    uint8_t OnePassBody[13] = {};
    // Relative to the stream position at the call, like the other offsets here; -1 means that no
    // one-pass packet has been recorded, which SelectOnePass uses to recognise the first one.
    int64_t OnePassOffset = -1;

    PgpPacketHeader LiteralHeader;
    int64_t LiteralOffset = -1;
    // Set once the whole body has been read. ProcessSignature refuses to check against a partial
    // hash, and the final offsets are computed only when this is true.
    bool LiteralComplete = false;
    uint8_t LiteralFormat = 0;
    uint8_t FileNameLength = 0;
    uint32_t LiteralDate = 0;
    // The length is a single byte, so the longest name is 255 bytes and its terminator lands on
    // index 255.
    char FileName[256] = {};
    CountedPtr<IHashAlgorithm> LiteralHash;

    PgpPacketHeader SignatureHeader;
    int64_t SignatureOffset = -1;

    PgpPublicKeyPacket EmbeddedKey;
    PgpUserId EmbeddedUserId;
    PgpSignerStatus Signer;
    int64_t Selected = kSignerNone;
    uint8_t* WorkBuffer = nullptr;

    // WorkBuffer is the one raw pointer owned here. Pass the context by reference: a copy would
    // free the same buffer a second time.
    ~PgpVerifyContext() { std::free(WorkBuffer); }
};

// A null list passes because either list may be left out. A list that is given must have at least
// one key, and one incomplete key fails the whole list.
bool KeyListComplete(const PgpKeyList* keys)
{
    if (!keys)
        return true;
    if (keys->Count == 0 || !keys->Keys)
        return false;
    for (uint64_t i = 0; i < keys->Count; ++i)
    {
        if (!IsKeyComplete(keys->Keys[i]))
            return false;
    }
    return true;
}

/// Moves the stream to the end of a packet whose body a reader did not
/// consume entirely; 15 when the reader went past it.
int32_t AlignTo(IBinaryInputStream* stream, uint64_t end)
{
    uint64_t position = 0;
    // Without a position there is nothing to compare, so the reader is taken to have stopped at
    // the end of the packet.
    if (stream->Tell(&position) != kStreamOk)
        return kPgpOk;
    if (position > end)
        return kPgpMalformed;
    if (position < end && SkipBytes(stream, end - position) != kStreamOk)
        return kPgpMalformed;
    return kPgpOk;
}

// Accepts the embedded key if a root key signed it together with its User ID. The verdict goes
// into context.Signer, which is set back to "not verified" first so that a failure here leaves no
// older verdict behind.
int32_t CheckCertification(PgpVerifyContext& context, const PgpSignature& certification)
{
    context.Signer.Status = kPgpNotVerified;
    const int64_t root = FindKeyIndex(context.RootKeys, certification.IssuerKeyId);
    // 0x10 to 0x13 are the OpenPGP signature types that certify a User ID for a key. Other types,
    // such as a signature over a document, must not count as a certification.
    if (root < 0 || certification.Type < 0x10 || certification.Type > 0x13)
        return kPgpNotVerified;
    CountedPtr<IHashAlgorithm> hash;
    int32_t result = CreatePgpHash(certification.HashAlgorithm, hash);
    // The order is fixed by the signature format: key packet first, then User ID, then the
    // signature's own trailer. Swapping the first two gives a different digest, and the check
    // fails.
    if (result == kPgpOk)
        result = HashPublicKeyPacket(&context.EmbeddedKey, hash.Get());
    if (result == kPgpOk)
        result = HashUserId(&context.EmbeddedUserId, hash.Get());
    if (result == kPgpOk)
        result = FinishAndCheckSignature(&certification, hash.Get(), context.RootKeys->Keys[root]);
    if (result != kPgpOk)
        return result;
    if (!IsKeyComplete(&context.EmbeddedKey.Key))
        return kPgpMalformed;
    context.Signer.Set(kPgpOk, context.EmbeddedKey.Key);
    return kPgpOk;
}

// Applies the caller's restrictions before the costly signature check. Each refusal is stored in
// context.Signer, so that ProcessLiteral or ProcessSignature can later report the reason instead
// of a plain "no signer".
int32_t EvaluateCertification(PgpVerifyContext& context, const PgpSignature& certification)
{
    const PgpKeyMaterial& key = context.EmbeddedKey.Key;
    if (!IsKeyComplete(&key) || !key.KeyId)
        return kPgpMalformed;
    if (IsKeyIdListed(key.KeyId, context.ExcludedKeyIds))
    {
        context.Signer.Set(kPgpExcludedKey, key);
        return kPgpExcludedKey;
    }
    const int64_t* threshold = context.KeyTimeThreshold;
    // A zero on either side turns the test off. With a threshold of 1000, a key created at 999 is
    // refused and one created at 1000 passes.
    if (threshold && *threshold != 0 && key.CreationTime != 0 && key.CreationTime < *threshold)
    {
        context.Signer.Set(kPgpKeyTooOld, key);
        return kPgpKeyTooOld;
    }
    const PgpExpectedUserId* expected = context.ExpectedUserId;
    if (expected && !UserIdEquals(&context.EmbeddedUserId, expected->Length, expected->Bytes))
    {
        context.Signer.Set(kPgpUserIdDiffers, key);
        return kPgpUserIdDiffers;
    }
    return CheckCertification(context, certification);
}

// Reads the packets nested in a key block. A certification is judged against the key and User ID
// read before it, so the order key, User ID, signature matters. The lasting outcome is in
// context.Signer; RunPacketLoop does not use the return value.
int32_t ProcessKeyBlock(PgpVerifyContext& context, uint32_t size)
{
    IBinaryInputStream* stream = context.Stream;
    if (size == 0)
        return kPgpMalformed;
    uint8_t kind = 0;
    if (stream->ReadU8(&kind) != kStreamOk)
        return kPgpMalformed;
    // For another kind the rest of the body is skipped and the signer stays "not verified". The
    // kind byte is already consumed, hence size - 1.
    if (kind != 1)
        return SkipBytes(stream, size - 1u) == kStreamOk ? kPgpOk : kPgpMalformed;
    uint64_t start = 0;
    if (stream->Tell(&start) != kStreamOk)
        return kPgpMalformed;
    // With size 100 and the stream at 40 after the kind byte, the nested packets fill 40 up to
    // 139.
    const uint64_t end = start + size - 1u;
    bool keySeen = false;
    int32_t result = kPgpOk;
    uint64_t consumed = 0;
    while (consumed < size - 1u)
    {
        PgpPacketHeader header;
        result = ReadPacketHeader(&header, stream);
        if (result != kPgpOk)
            return result;
        // A nested packet may not reach beyond its block. The sum begins with a 64-bit value, so a
        // large body length cannot wrap it.
        const uint64_t packetEnd = start + consumed + header.HeaderLength + header.BodyLength;
        if (packetEnd > end)
            return kPgpMalformed;
        switch (header.Tag)
        {
            case kTagPublicKey:
                if (keySeen)
                    return kPgpMalformed;
                keySeen = true;
                result = ReadPublicKeyPacket(&context.EmbeddedKey, stream, &header);
                break;
            case kTagUserId:
                result = ReadUserId(&context.EmbeddedUserId, stream, &header);
                break;
            case kTagSignature:
            {
                PgpSignature certification;
                result = ReadSignature(&certification, stream);
                // Once a certification has succeeded, later ones are ignored and cannot undo the
                // verdict.
                if (result == kPgpOk && !context.LocateOnly && context.Signer.Status != kPgpOk &&
                    context.RootKeys)
                    result = EvaluateCertification(context, certification);
                break;
            }
            default:
                result = SkipBytes(stream, header.BodyLength) == kStreamOk ? kPgpOk : kPgpMalformed;
                break;
        }
        // Must come before the result is looked at: a signature that could not be parsed still has
        // to be stepped over for the loop to find the next packet.
        const int32_t aligned = AlignTo(stream, packetEnd);
        if (aligned != kPgpOk)
            return aligned;
        // A failed certification does not end the block, since a key may carry signatures by
        // issuers outside RootKeys and a later one may still match.
        if (result != kPgpOk && header.Tag != kTagSignature)
            return result;
        consumed += header.HeaderLength + uint64_t(header.BodyLength);
    }
    return result;
}

// Chooses the signer from the one-pass packets seen so far. The key block's accepted key takes
// precedence when its packet appears; among listed keys the lowest index wins. The packet that
// decides is stored, because its hash algorithm byte is needed for the literal data.
void SelectOnePass(PgpVerifyContext& context, const PgpPacketHeader& header, const uint8_t (&body)[13],
                   int64_t offset)
{
    // The body is version, signature type, hash algorithm and key algorithm, one byte each, then
    // the eight-byte key ID and a final flag.
    const uint8_t* keyId = body + 4;
    const int64_t inList = FindKeyIndex(context.SigningKeys, keyId);
    const bool excluded = IsKeyIdListed(keyId, context.ExcludedKeyIds);
    const bool embeddedOk = context.Signer.Status == kPgpOk &&
                            std::memcmp(keyId, context.Signer.KeyId, sizeof context.Signer.KeyId) == 0;
    bool record = false;
    if (context.OnePassOffset < 0)
    {
        if (excluded)
        {
            if (embeddedOk)
            {
                context.Selected = kSignerEmbedded;
                record = true;
            }
        }
        else
        {
            // inList may be -1, the same value as kSignerNone. The packet is still recorded, so
            // the next one is compared with it in the branches below.
            context.Selected = embeddedOk ? kSignerEmbedded : inList;
            record = true;
        }
    }
    else if (embeddedOk)
    {
        context.Selected = kSignerEmbedded;
        record = true;
    }
    else if (!excluded && inList != -1 &&
             static_cast<uint64_t>(inList) < static_cast<uint64_t>(context.Selected))
    {
        // The unsigned comparison lets a real index replace "no signer", as -1 becomes the largest
        // 64-bit value. With index 3 selected, a packet for index 1 takes over and one for index 5
        // does not.
        context.Selected = inList;
        record = true;
    }
    if (record)
    {
        context.OnePassHeader = header;
        std::memcpy(context.OnePassBody, body, sizeof context.OnePassBody);
        context.OnePassOffset = offset;
    }
}

/// Returns 0 to go on with the next packet, or the final result.
int32_t ProcessLiteral(PgpVerifyContext& context, const PgpPacketHeader& header, int64_t offset, bool* stop)
{
    IBinaryInputStream* stream = context.Stream;
    *stop = false;
    // With no signer chosen there is no point in hashing, so the run ends before the content is
    // read. LiteralOffset is still -1 then, and VerifyPgpSignedContent turns even a kPgpOk
    // returned from here into kPgpMalformed.
    if (!context.LocateOnly && context.Selected == kSignerNone)
    {
        *stop = true;
        if (context.Signer.Status == kPgpNotVerified)
            return kPgpNoSigner;
        if (context.SignerIndex)
            *context.SignerIndex = kSignerEmbedded;
        if (context.SignerKeyTime)
            *context.SignerKeyTime = context.Signer.KeyTime;
        return context.Signer.Status;
    }
    context.LiteralHeader = header;
    context.LiteralOffset = offset;
    context.LiteralComplete = false;
    if (stream->ReadU8(&context.LiteralFormat) != kStreamOk ||
        stream->ReadU8(&context.FileNameLength) != kStreamOk)
        return kPgpReadFailed;
    uint64_t read = 0;
    if (stream->Read(context.FileName, context.FileNameLength, &read) != kStreamOk ||
        read != context.FileNameLength)
        return kPgpReadFailed;
    context.FileName[context.FileNameLength] = 0;
    if (stream->ReadU32BE(&context.LiteralDate) != kStreamOk)
        return kPgpReadFailed;
    // The fixed fields take 6 bytes: format, name length and a four-byte date. Empty content is
    // refused too, and the subtraction below cannot go under zero. A 70-byte body with a 4-byte
    // name leaves 60 bytes of content.
    if (header.BodyLength <= 6u + context.FileNameLength)
        return kPgpReadFailed;
    uint64_t remaining = header.BodyLength - 6u - context.FileNameLength;
    if (context.LocateOnly)
    {
        if (SkipBytes(stream, remaining) != kStreamOk)
            return kPgpReadFailed;
    }
    else
    {
        // Byte 2 of the recorded one-pass body names the hash algorithm. Taking it from there
        // allows hashing in a single pass, as the signature itself comes only after the content.
        const int32_t result = CreatePgpHash(context.OnePassBody[2], context.LiteralHash);
        if (result != kPgpOk)
            return kPgpUnsupportedHash;
        while (remaining > 0)
        {
            // 10000 bytes are read as 4096, 4096 and 1808. A short read is an error, because the
            // packet header promised the full length.
            const uint64_t piece = remaining < kWorkBufferSize ? remaining : kWorkBufferSize;
            if (stream->Read(context.WorkBuffer, piece, &read) != kStreamOk || read != piece)
                return kPgpReadFailed;
            context.LiteralHash->Update(context.WorkBuffer, 0, static_cast<size_t>(piece));
            remaining -= piece;
        }
    }
    context.LiteralComplete = true;
    return kPgpOk;
}

// With *stop set, the return value is the final result of the run; with it clear, the loop goes on
// to the next packet.
int32_t ProcessSignature(PgpVerifyContext& context, const PgpPacketHeader& header, int64_t offset, bool* stop)
{
    *stop = false;
    context.SignatureHeader = header;
    context.SignatureOffset = offset;
    PgpSignature signature;
    int32_t result = ReadSignature(&signature, context.Stream);
    if (result != kPgpOk)
    {
        *stop = true;
        return result;
    }
    if (context.LocateOnly)
        return kPgpOk;
    *stop = true;
    // A reason stored while the key block was read is more telling than "no signer", so it is
    // preferred.
    if (context.Selected == kSignerNone)
        return context.Signer.Status == kPgpNotVerified ? kPgpNoSigner : context.Signer.Status;
    if (context.SignerIndex)
        *context.SignerIndex = context.Selected;
    // Stays null when the selection leads to no usable key; the signature is then passed over like
    // one from a different issuer.
    const PgpKeyMaterial* key = nullptr;
    if (context.Selected == kSignerEmbedded)
        key = IsKeyComplete(&context.EmbeddedKey.Key) ? &context.EmbeddedKey.Key : nullptr;
    else if (context.SigningKeys && static_cast<uint64_t>(context.Selected) < context.SigningKeys->Count)
        key = context.SigningKeys->Keys[context.Selected];
    // Content may carry several signatures, each announced by its own one-pass packet. One whose
    // issuer is not the selected key is passed over, and the loop looks for the next.
    if (!key || !key->KeyId || std::memcmp(key->KeyId, signature.IssuerKeyId, 8) != 0)
    {
        *stop = false;
        return kPgpOk;
    }
    if (context.SignerKeyTime)
        *context.SignerKeyTime = key->CreationTime;
    // A signature before the content has nothing to check against.
    if (!context.LiteralHash || !context.LiteralComplete)
        return kPgpMalformed;
    // *stop is still set, so the literal hash is used for one check at most.
    return FinishAndCheckSignature(&signature, context.LiteralHash.Get(), key);
}

// Returns kPgpNotVerified when the stream ends before a handler has stopped the run. That is the
// normal end in locate-only mode.
int32_t RunPacketLoop(PgpVerifyContext& context)
{
    IBinaryInputStream* stream = context.Stream;
    context.WorkBuffer = static_cast<uint8_t*>(std::malloc(kWorkBufferSize));
    if (!context.WorkBuffer)
        return kPgpNoMemory;
    // Tell counts from the stream's own start, offset from the position at the call. base joins
    // the two, so packetEnd can be compared with Tell in AlignTo.
    uint64_t base = 0;
    if (stream->Tell(&base) != kStreamOk)
        base = 0;
    int64_t offset = 0;
    for (;;)
    {
        uint64_t remaining = 0;
        if (stream->GetRemaining(&remaining) != kStreamOk || remaining == 0)
            return kPgpNotVerified;
        PgpPacketHeader header;
        if (ReadPacketHeader(&header, stream) != kPgpOk)
            return kPgpMalformed;
        const uint64_t packetEnd =
            base + static_cast<uint64_t>(offset) + header.HeaderLength + header.BodyLength;
        int32_t result = kPgpOk;
        bool stop = false;
        switch (header.Tag)
        {
            case kTagKeyBlock:
                context.Signer.Reset();
                context.EmbeddedKey.Clear();
                context.EmbeddedUserId.Clear();
                ProcessKeyBlock(context, header.BodyLength);
                break;
            case kTagOnePass:
            {
                uint8_t body[13];
                uint64_t read = 0;
                // The length must be exactly 13, since SelectOnePass reads the key ID at fixed
                // positions in the body.
                if (header.BodyLength != sizeof body || stream->Read(body, sizeof body, &read) != kStreamOk ||
                    read != sizeof body)
                    return kPgpReadFailed;
                if (!context.LocateOnly)
                    SelectOnePass(context, header, body, offset);
                break;
            }
            case kTagLiteral:
                result = ProcessLiteral(context, header, offset, &stop);
                // kPgpOk alone does not end the run here, because the signature is still to come.
                if (result != kPgpOk || stop)
                    return result;
                break;
            case kTagSignature:
                result = ProcessSignature(context, header, offset, &stop);
                if (stop)
                    return result;
                break;
            default:
                if (SkipBytes(stream, header.BodyLength) != kStreamOk)
                    return kPgpMalformed;
                break;
        }
        if (AlignTo(stream, packetEnd) != kPgpOk)
            return kPgpMalformed;
        // Counts header and body as declared, not as read, which AlignTo has just made equal.
        offset += header.HeaderLength + static_cast<int64_t>(header.BodyLength);
    }
}

}  // namespace

// The outputs are cleared before the first check, so a caller that ignores an error sees an empty
// range.
int32_t VerifyPgpSignedContent(IBinaryInputStream* stream, bool locateOnly, const PgpKeyList* rootKeys,
                               const PgpKeyList* signingKeys, const PgpKeyIdList* excludedKeyIds,
                               const PgpExpectedUserId* expectedUserId, const int64_t* keyTimeThreshold,
                               uint64_t* contentOffset, uint64_t* contentLength, int64_t* signerIndex,
                               int64_t* signerKeyTime)
{
    if (contentOffset)
        *contentOffset = 0;
    if (contentLength)
        *contentLength = 0;
    if (!stream || (!rootKeys && !signingKeys))
        return kPgpMissingArgument;
    if (!KeyListComplete(rootKeys) || !KeyListComplete(signingKeys))
        return kPgpIncompleteKey;
    PgpVerifyContext context;
    context.Stream = stream;
    context.LocateOnly = locateOnly;
    context.RootKeys = rootKeys;
    context.SigningKeys = signingKeys;
    context.ExcludedKeyIds = excludedKeyIds;
    context.ExpectedUserId = expectedUserId;
    context.KeyTimeThreshold = keyTimeThreshold;
    context.SignerIndex = signerIndex;
    context.SignerKeyTime = signerKeyTime;
    int32_t result = RunPacketLoop(context);
    if (result == kPgpOk || result == kPgpNotVerified)
    {
        // Tested only after the run, so the signer outputs may already be written when this
        // returns kPgpMissingArgument.
        if (!contentOffset || !contentLength)
            return kPgpMissingArgument;
        if (context.LiteralOffset < 0 || !context.LiteralComplete)
            return kPgpMalformed;
        // The content starts behind the packet header, the 6 fixed bytes and the name. A literal
        // packet at offset 15 with a 2-byte header and a 4-byte name puts it at 15 + 2 + 10 = 27;
        // a 70-byte body then gives length 60.
        const uint64_t nameBytes = 6u + context.FileNameLength;
        *contentOffset =
            static_cast<uint64_t>(context.LiteralOffset) + context.LiteralHeader.HeaderLength + nameBytes;
        *contentLength = context.LiteralHeader.BodyLength - nameBytes;
    }
    return result;
}

}  // namespace Brix::Pki
