#pragma once

#include "pki/crypto/ByteArray.h"
#include "pki/crypto/HashAlgorithm.h"
#include "pki/signature/RSAImpl.h"

namespace Brix::Pki
{

/// RSASSA-PKCS1-v1_5 verification (RFC 8017) of a digest: the block is
/// compared with the DigestInfo with NULL parameters, without them, and the
/// bare digest, in this order.
bool VerifyPkcs1v15(const RSAImpl* rsa, IHashAlgorithm* hash, const ByteArray& hashValue,
                    const ByteArray& signature);

/// RSASSA-PSS verification (RFC 8017) with MGF1 over the same hash and
/// exactly `saltLength` salt bytes.
bool VerifyPss(const RSAImpl* rsa, IHashAlgorithm* hash, const ByteArray& hashValue,
               const ByteArray& signature, int saltLength);

/// 00 01 FF.. 00 T with at least eight FF bytes; longer than k when they do
/// not fit.
bool EncodePkcs1v15(IHashAlgorithm* hash, const ByteArray& hashValue, int64_t k, ByteArray& output,
                    bool withDigestInfo, bool withNull);
bool VerifyPssEncoding(IHashAlgorithm* hash, const ByteArray& mHash, const ByteArray& em, uint32_t emBits,
                       int saltLength);
bool Mgf1(IHashAlgorithm* hash, const ByteArray& seed, int64_t maskLength, ByteArray& output);
/// SHA-1, SHA-256, SHA-384 and SHA-512 only.
bool IsPssHash(int hashId);
/// Copies the input without its leading zero bytes; an all-zero input keeps
/// its last byte.
bool StripLeadingZeros(const ByteArray& input, ByteArray& output);
/// n bytes, the input right-aligned behind zeros; false when it is longer.
bool PadLeft(const ByteArray& input, int64_t n, ByteArray& output);

}  // namespace Brix::Pki
