#pragma once
// Verification of a signed file in OpenPGP packet form: an optional key
// block (a signing key and User ID certified by a trusted root key), one-pass
// signature packets, one literal data packet and its signature. The caller
// learns where the signed content lies in the file.

#include "pki/openpgp/PgpPackets.h"

#include <cstdint>

namespace Brix::Pki
{

struct PgpExpectedUserId
{
    uint32_t Length;
    const uint8_t* Bytes;
};

/// Checks the signed file at the stream's position. Root keys may certify
/// the signing key of a key block; signing keys may sign the content
/// directly; excluded key IDs are never accepted; the expected User ID must
/// be that of a key block; a key block's signing key created before the
/// threshold (null or 0: none) is refused. The content offset (from the
/// stream position at the call) and length are always written and valid for
/// results 0 and 9; the signer index (-2 the key block's signing key, else
/// the signing-key list index) and the signer key's creation time are
/// written once a signer is chosen. 0 means signed by a trusted key. With
/// `locateOnly` signatures are neither selected nor checked and the call
/// only finds the content (9 for a complete file).
int32_t VerifyPgpSignedContent(IBinaryInputStream* stream, bool locateOnly, const PgpKeyList* rootKeys,
                               const PgpKeyList* signingKeys, const PgpKeyIdList* excludedKeyIds,
                               const PgpExpectedUserId* expectedUserId, const int64_t* keyTimeThreshold,
                               uint64_t* contentOffset, uint64_t* contentLength, int64_t* signerIndex,
                               int64_t* signerKeyTime);

}  // namespace Brix::Pki
