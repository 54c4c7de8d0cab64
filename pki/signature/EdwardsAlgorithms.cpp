/*
 * Copies encoded Edwards-curve public keys into the fixed arrays of their key objects, without
 * checking that the bytes encode a curve point.
 */
#include <cstring>

#include "pki/signature/Ed25519Algorithm.h"
#include "pki/signature/Ed448Algorithm.h"

namespace Brix::Pki
{

namespace
{

template <size_t N>
bool CopyExactly(uint8_t (&target)[N], const ByteArray& source)
{
    // Tested before the copy, so a rejected import leaves the earlier key bytes unchanged.
    if (source.Length() != static_cast<int64_t>(N) || !source.Data())
        return false;
    std::memcpy(target, source.Data(), N);
    return true;
}

}  // namespace

bool Ed25519Algorithm::ImportPublicKey(const ByteArray& publicKey)
{
    return CopyExactly(PublicKey, publicKey);
}

bool Ed448Algorithm::ImportPublicKey(const ByteArray& publicKey)
{
    return CopyExactly(PublicKey, publicKey);
}

}  // namespace Brix::Pki
