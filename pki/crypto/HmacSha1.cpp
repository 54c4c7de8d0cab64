/*
 * Computes HMAC-SHA1 from a key and a message that may both arrive in pieces. keyLength also tells
 * the phase: up to 64 the raw key sits in keyBlock, above that it is being hashed in sha1, and
 * kMessagePhase means the inner hash is running. Calls go from HmacSha1Init through the key and
 * message to HmacSha1Final, and the first message or final call closes the key. The one SHA-1
 * context serves in turn a long key, the inner hash and the outer hash.
 */
#include "pki/crypto/HmacSha1.h"

#include <cstring>

namespace Brix::Pki
{

namespace
{

bool KeyIsHashed(const CHmacSha1Context* context)
{
    // The marker is itself above 64, so it has to be excluded.
    return context->keyLength > 64 && context->keyLength != CHmacSha1Context::kMessagePhase;
}

// Turns the collected key into the inner padded block and starts the inner hash.
void FinishKey(CHmacSha1Context* context)
{
    // A key of up to 64 bytes is already zero-padded by HmacSha1Init; a longer one is replaced by
    // its 20-byte digest and 44 zeros.
    if (KeyIsHashed(context))
    {
        context->sha1.Final();
        std::memcpy(context->keyBlock, context->sha1.GetDigest(), 20);
        std::memset(context->keyBlock + 20, 0, 44);
    }
    for (uint8_t& byte : context->keyBlock)
        byte ^= 0x36;
    context->sha1.Init();
    context->sha1.Update(context->keyBlock, sizeof context->keyBlock);
    context->keyLength = CHmacSha1Context::kMessagePhase;
}

}  // namespace

void HmacSha1Init(CHmacSha1Context* context)
{
    std::memset(context, 0, sizeof *context);
}

bool HmacSha1AddKey(CHmacSha1Context* context, const void* key, size_t count)
{
    if (context->keyLength == CHmacSha1Context::kMessagePhase)
        return false;
    if (count == 0 || !key)
        return true;
    if (!KeyIsHashed(context) && context->keyLength + count <= 64)
    {
        std::memcpy(context->keyBlock + context->keyLength, key, count);
        context->keyLength += count;
        return true;
    }
    // Only the piece that crosses 64 bytes starts the hash, and the stored bytes go in first to
    // keep the key's order. With pieces of 40 and 30 bytes, the second would make 70, so the
    // stored 40 are hashed, then the 30.
    if (!KeyIsHashed(context))
    {
        context->sha1.Init();
        context->sha1.Update(context->keyBlock, static_cast<size_t>(context->keyLength));
        std::memset(context->keyBlock, 0, sizeof context->keyBlock);
    }
    context->sha1.Update(key, count);
    context->keyLength += count;
    // Stay below the message-phase marker however long the key grows.
    if (context->keyLength >= CHmacSha1Context::kMessagePhase)
        context->keyLength = CHmacSha1Context::kMessagePhase - 1;
    return true;
}

void HmacSha1Update(CHmacSha1Context* context, const void* data, size_t count)
{
    if (context->keyLength != CHmacSha1Context::kMessagePhase)
        FinishKey(context);
    if (count > 0 && data)
        context->sha1.Update(data, count);
}

// Leaves keyBlock in its outer form and keyLength at the marker, so another MAC needs HmacSha1Init
// and the key again.
void HmacSha1Final(CHmacSha1Context* context, uint8_t* output, size_t count)
{
    if (context->keyLength != CHmacSha1Context::kMessagePhase)
        FinishKey(context);
    context->sha1.Final();
    uint8_t inner[20];
    // The inner digest is copied out because the same context restarts below for the outer hash.
    std::memcpy(inner, context->sha1.GetDigest(), sizeof inner);
    // key ^ 0x36 becomes key ^ 0x5C.
    for (uint8_t& byte : context->keyBlock)
        byte ^= 0x6A;
    context->sha1.Init();
    context->sha1.Update(context->keyBlock, sizeof context->keyBlock);
    context->sha1.Update(inner, sizeof inner);
    context->sha1.Final();
    if (output)
        std::memcpy(output, context->sha1.GetDigest(), count < 20 ? count : 20);
}

bool HmacSha1(const void* key, size_t keyCount, const void* message, size_t messageCount, uint8_t* output,
              size_t outputCount)
{
    CHmacSha1Context context;
    HmacSha1Init(&context);
    // The context is still in the key phase, so this returns true, even for an empty or null key,
    // which counts as 64 zero bytes.
    const bool result = HmacSha1AddKey(&context, key, keyCount);
    HmacSha1Update(&context, message, messageCount);
    HmacSha1Final(&context, output, outputCount);
    return result;
}

}  // namespace Brix::Pki
