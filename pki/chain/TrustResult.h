#pragma once
// The trust-result codes of every certificate and signature verification
// (0 is trusted), and the one-line text of a result with its chain status.
#include "pki/crypto/ByteArray.h"

#include <cstdint>
#include <string>

namespace Brix::Pki
{

enum LorvVerifyTrustResult : int32_t
{
    LVT_Invalid = -1,
    LVT_Trusted = 0,
    LVT_NoSignaturePresent = 1,
    LVT_DifferentHash = 2,
    LVT_SignedWithExpiratedCertificate = 4,
    LVT_NotSupportedHashAlgorithm = 5,
    LVT_NotTrustedRoot = 6,
    LVT_NoSigningCertificate = 7,
    LVT_CertificateIsntValidNow_Expirated = 8,
    LVT_NotSigningCertificateOrCorrupted = 9,
    LVT_CannotOpenFile = 10,
    LVT_NotTrustedTimeStampRoot = 11,
    LVT_OutOfMemory = 12,
    LVT_DifferentSubject = 13,
    LVT_OpposedParrameters = 14,
    LVT_DigestContent = 15,
    LVT_InvalidSignedData = 16,
    LVT_InvalidSignerInfo = 17,
    LVT_InvalidPointer = 18,
    LVT_ReadError = 19,
    LVT_SizeLimit = 20,
    LVT_InvalidParameter = 21,
    LVT_InvalidChainData = 22,
    LVT_CertificateNotFound = 23,
    LVT_Unexpected = 24,
    LVT_InvalidASN1Data = 25,
    LVT_CVE2013_3900 = 26,
    LVT_DifferentContentType = 27,
    LVT_ItemNotFound = 28,
    LVT_SignedData_CertificateNotFound = 29,
    LVT_Corrupted_RFC3161CounterSign = 30,
    LVT_NotSupportedVersion = 31,
    LVT_UnexpectedType = 32,
    LVT_AttributeNotPresent = 33,
    LVT_AttributeAlreadyPresent = 34,
    LVT_SusspiciousDataSize = 35,
    LVT_NotSupportedProtocol = 36,
    LVT_HttpError = 37,
    LVT_HttpErrorObjectNotFound = 38,
    LVT_CannotCreateDirectory = 39,
    LVT_NotTrustedCTL = 40,
    LVT_NotTrusted_CertDb = 41,
    LVT_NotTrusted = 42,
    LVT_InsufficientBuffer = 43,
    LVT_RevocationProblem = 44,
    /// The host name matches neither the alternative names nor the common name.
    LVT_HostNameMismatch = 53,
    LVT_InvalidUsageOrConstraints = 55,
    LVT_TooManyIssuerCandidates = 60,
    LVT_TooManyChainCandidates = 61,
};

/// "LorvVerifyTrustResult: <code>, <name>, X509ChainStatus: 0x<hex>, <bit names>".
std::string FormatTrustResult(int32_t result, uint32_t status);
/// Lower-case hexadecimal, two digits per byte.
std::string ToHexString(const ByteArray& bytes);

}  // namespace Brix::Pki
