/*
 * Drives the four SHA-3 sizes from one table that holds the start routine, finish routine and
 * digest length of each variant. The context type and the update routine are common to all four.
 * Initialize sets m_update only for a variant found in the table, so a null m_update later marks
 * an object that cannot hash.
 */
#include "pki/crypto/HashAlgorithmSHA3.h"

namespace Brix::Pki
{

namespace
{

struct Sha3Variant
{
    int (*init)(CSha3Context*);
    int (*final)(CSha3Context*, uint8_t*, size_t);
    int32_t size;
};

constexpr Sha3Variant kVariants[4] = {{&Sha3_224Init, &Sha3_224Final, 28},
                                      {&Sha3_256Init, &Sha3_256Final, 32},
                                      {&Sha3_384Init, &Sha3_384Final, 48},
                                      {&Sha3_512Init, &Sha3_512Final, 64}};

const Sha3Variant* Lookup(int32_t variant)
{
    return variant >= 1 && variant <= 4 ? &kVariants[variant - 1] : nullptr;
}

}  // namespace

HashAlgorithmSHA3::HashAlgorithmSHA3(int32_t variant) : m_variant(variant)
{
    Initialize();
}

void HashAlgorithmSHA3::Initialize()
{
    const Sha3Variant* variant = Lookup(m_variant);
    if (!variant)
        return;
    variant->init(&m_context);
    // Variants 1 to 4 become identifiers 9 to 12: variant 2, SHA3-256, gives 10.
    m_algorithmId = m_variant + 8;
    m_update = &Sha3Update;
}

void HashAlgorithmSHA3::Update(const uint8_t* data, size_t offset, size_t length)
{
    if (!data || !m_update || length == 0)
        return;
    m_update(&m_context, data + offset, length);
}

const uint8_t* HashAlgorithmSHA3::Final(const uint8_t* data, size_t offset, size_t length)
{
    // Also guards the lookup below: once m_update is set, the variant is in the table and Lookup
    // cannot return null.
    if (!m_update)
        return m_hash;
    Update(data, offset, length);
    Lookup(m_variant)->final(&m_context, m_hash, sizeof m_hash);
    return m_hash;
}

int32_t HashAlgorithmSHA3::GetHashSize() const
{
    const Sha3Variant* variant = Lookup(m_variant);
    return variant ? variant->size : 0;
}

}  // namespace Brix::Pki
