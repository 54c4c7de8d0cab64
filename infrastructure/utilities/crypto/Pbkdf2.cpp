/*
 * Derives keys from passwords by repeated HMAC, with SHA-1 or SHA-256 chosen by a numeric
 * identifier. Pbkdf2 checks the identifier and lengths and shortens a long password, then hands
 * over to Derive, which is compiled once for each digest. The two engine structs give Derive the
 * same Init, Update and Final calls over differently shaped hash contexts. The two global
 * functions at the end fix the identifier for their callers.
 */
#include "infrastructure/utilities/crypto/Pbkdf2.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "pki/crypto/HashFactory.h"
#include "pki/crypto/Sha1.h"
#include "pki/crypto/Sha256.h"

namespace HashPassword
{

namespace
{

// The input block of both SHA-1 and SHA-256 in bytes, which HMAC pads its key to.
constexpr size_t kBlockSize = 64;

struct Sha1Engine
{
    using Context = Brix::Pki::CSha1Context;
    static constexpr size_t kDigestSize = 20;
    static void Init(Context& context) { context.Init(); }
    static void Update(Context& context, const uint8_t* data, size_t length) { context.Update(data, length); }
    static void Final(Context& context, uint8_t* digest)
    {
        context.Final();
        // This context keeps its digest inside, so it is copied out to match the SHA-256 engine,
        // which writes to the caller's buffer.
        std::memcpy(digest, context.GetDigest(), kDigestSize);
    }
};

struct Sha256Engine
{
    using Context = Brix::Pki::CSha256Context;
    static constexpr size_t kDigestSize = 32;
    static void Init(Context& context) { Brix::Pki::Sha256Init(&context); }
    static void Update(Context& context, const uint8_t* data, size_t length)
    {
        Brix::Pki::Sha256Update(&context, data, length);
    }
    static void Final(Context& context, uint8_t* digest)
    {
        Brix::Pki::Sha256Final(&context, digest, kDigestSize);
    }
};

/// PBKDF2 with HMAC over one digest. The key is already at most one block;
/// the states after the inner and outer pads are computed once and copied
/// for every HMAC, which halves the compressions of each iteration.
template <typename Engine>
std::string Derive(const std::string& key, const std::string& salt, uint32_t iterations, size_t keyLength)
{
    using Context = typename Engine::Context;
    constexpr size_t kSize = Engine::kDigestSize;
    uint8_t innerPad[kBlockSize] = {};
    uint8_t outerPad[kBlockSize] = {};
    // Relies on a key of at most 64 bytes, which Pbkdf2 ensures; a longer one would overrun the
    // pads. A shorter key leaves zeros behind it, and the loop below must cover these too, turning
    // them into 0x36 and 0x5C.
    std::memcpy(innerPad, key.data(), key.size());
    std::memcpy(outerPad, key.data(), key.size());
    for (size_t i = 0; i < kBlockSize; ++i)
    {
        innerPad[i] ^= 0x36;
        outerPad[i] ^= 0x5C;
    }
    Context inner{}, outer{};
    Engine::Init(inner);
    Engine::Update(inner, innerPad, kBlockSize);
    Engine::Init(outer);
    Engine::Update(outer, outerPad, kBlockSize);
    // Each call works on copies of `inner` and `outer`, which must stay unchanged for the next
    // one. `out` may be the same buffer as `message`, because the message has been consumed before
    // `out` is written.
    auto mac = [&](const uint8_t* message, size_t length, uint8_t* out)
    {
        uint8_t innerDigest[kSize];
        Context context = inner;
        Engine::Update(context, message, length);
        Engine::Final(context, innerDigest);
        context = outer;
        Engine::Update(context, innerDigest, kSize);
        Engine::Final(context, out);
    };

    std::string derived;
    std::vector<uint8_t> first(salt.begin(), salt.end());
    // The four extra bytes hold the block number, highest byte first: block 1 ends the message
    // with 00 00 00 01. The salt part stays the same for later blocks.
    first.resize(salt.size() + 4);
    for (uint32_t block = 1; derived.size() < keyLength; ++block)
    {
        for (int b = 0; b < 4; ++b)
            first[salt.size() + b] = static_cast<uint8_t>(block >> (24 - 8 * b));
        uint8_t u[kSize];
        uint8_t t[kSize];
        mac(first.data(), first.size(), u);
        std::memcpy(t, u, kSize);
        // Starts at 2 because the first HMAC is already in `t`: 1000 iterations mean 999 rounds
        // here, each hashing the previous result and folding it into `t`.
        for (uint32_t j = 2; j <= iterations; ++j)
        {
            mac(u, kSize, u);
            for (size_t k = 0; k < kSize; ++k)
                t[k] ^= u[k];
        }
        derived.append(reinterpret_cast<const char*>(t), kSize);
    }
    // Whole digests were appended, so the end may be cut: 32 bytes with SHA-1 take two blocks, 40
    // bytes, of which the first 32 remain.
    derived.resize(keyLength);
    return derived;
}

}  // namespace

std::string Pbkdf2(int32_t hashId, const std::string& password, const std::string& salt, uint32_t iterations,
                   size_t keyLength)
{
    auto hash = Brix::Pki::CreateHashAlgorithm(hashId);
    if (!hash)
        throw std::runtime_error("HashPassword::Pbkdf2: Hash algorithm allocation failed");
    if (hash->GetAlgorithmId() != 3 && hash->GetAlgorithmId() != 5)
        throw std::runtime_error("HashPassword::Pbkdf2: Unsupported hash algorithm");
    const size_t hashLength = static_cast<size_t>(hash->GetHashSize());
    if (hashLength > kBlockSize)
        throw std::runtime_error("HashPassword::Pbkdf2: Hash size is bigger than predefined block size");
    // Keys shorter than one digest are refused, so 20 bytes is the least for SHA-1 and 32 for
    // SHA-256.
    if (keyLength < hashLength)
        throw std::runtime_error("HashPassword::Pbkdf2: Hash size is bigger than derived key length");

    // A password longer than the block is replaced by its digest.
    std::string key = password;
    if (key.size() > kBlockSize)
    {
        hash->Initialize();
        const uint8_t* digest = hash->Final(reinterpret_cast<const uint8_t*>(key.data()), 0, key.size());
        key.assign(reinterpret_cast<const char*>(digest), hashLength);
    }
    // The hash object serves for the checks and for shortening the password; the iterations run on
    // the engine's own contexts.
    return hash->GetAlgorithmId() == 3 ? Derive<Sha1Engine>(key, salt, iterations, keyLength)
                                       : Derive<Sha256Engine>(key, salt, iterations, keyLength);
}

}  // namespace HashPassword

std::string Pbkdf2Sha1(const std::string& password, const std::string& salt, uint32_t iterations,
                       size_t keyLength)
{
    return HashPassword::Pbkdf2(3, password, salt, iterations, keyLength);
}

std::string Pbkdf2Sha256(const std::string& password, const std::string& salt, uint32_t iterations,
                         size_t keyLength)
{
    return HashPassword::Pbkdf2(5, password, salt, iterations, keyLength);
}
