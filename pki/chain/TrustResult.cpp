/*
 * Turns a verification outcome into one line of text for people to read, and bytes into
 * hexadecimal. FormatTrustResult looks the code up in one table by position and tests the chain
 * status against a second table bit by bit, writing both numbers through Hex where no name is
 * enough. The functions share only constant tables, so calls are independent of each other.
 */
#include "pki/chain/TrustResult.h"

#include <array>
#include <cstdio>

namespace Brix::Pki
{

namespace
{

// Indexed by code + 1, so that -1 lands in slot 0. Code 3 has no name and keeps a null entry;
// removing it would shift the names of all later codes by one.
constexpr std::array<const char*, 45> kResultNames = {
    "LVT_Invalid",
    "LVT_Trusted",
    "LVT_NoSignaturePresent",
    "LVT_DifferentHash",
    nullptr,
    "LVT_SignedWithExpiratedCertificate",
    "LVT_NotSupportedHashAlgorithm",
    "LVT_NotTrustedRoot",
    "LVT_NoSigningCertificate",
    "LVT_CertificateIsntValidNow_Expirated",
    "LVT_NotSigningCertificateOrCorrupted",
    "LVT_CannotOpenFile",
    "LVT_NotTrustedTimeStampRoot",
    "LVT_OutOfMemory",
    "LVT_DifferentSubject",
    "LVT_OpposedParrameters",
    "LVT_DigestContent",
    "LVT_InvalidSignedData",
    "LVT_InvalidSignerInfo",
    "LVT_InvalidPointer",
    "LVT_ReadError",
    "LVT_SizeLimit",
    "LVT_InvalidParameter",
    "LVT_InvalidChainData",
    "LVT_CertificateNotFound",
    "LVT_Unexpected",
    "LVT_InvalidASN1Data",
    "LVT_CVE2013_3900",
    "LVT_DifferentContentType",
    "LVT_ItemNotFound",
    "LVT_SignedData_CertificateNotFound",
    "LVT_Corrupted_RFC3161CounterSign",
    "LVT_NotSupportedVersion",
    "LVT_UnexpectedType",
    "LVT_AttributeNotPresent",
    "LVT_AttributeAlreadyPresent",
    "LVT_SusspiciousDataSize",
    "LVT_NotSupportedProtocol",
    "LVT_HttpError",
    "LVT_HttpErrorObjectNotFound",
    "LVT_CannotCreateDirectory",
    "LVT_NotTrustedCTL",
    "LVT_NotTrusted_CertDb",
    "LVT_NotTrusted",
    "LVT_InsufficientBuffer",
};

struct StatusName
{
    uint32_t Bit;
    const char* Name;
};

constexpr StatusName kStatusNames[] = {
    {0x1, "X509CSF_NotTimeValid"},
    {0x4, "X509CSF_Revoked"},
    {0x8, "X509CSF_NotSignatureValid"},
    {0x20, "X509CSF_UntrustedRoot"},
    {0x400, "X509CSF_InvalidBasicConstraints"},
    {0x10000, "X509CSF_PartialChain"},
};

std::string Hex(uint32_t value)
{
    // A 32-bit value needs at most 8 digits and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

}  // namespace

std::string FormatTrustResult(int32_t result, uint32_t status)
{
    std::string line = "LorvVerifyTrustResult: " + std::to_string(result) + ", ";
    // The range test comes before the cast: 43 reads slot 44, the last one, while -2 stays out of
    // the table and is printed as 0xfffffffe.
    const char* name = result >= -1 && result <= 43 ? kResultNames[static_cast<size_t>(result + 1)] : nullptr;
    if (name)
        line += name;
    else
        line += "Unknown trust result: 0x" + Hex(static_cast<uint32_t>(result));
    line += ", X509ChainStatus: 0x" + Hex(status);
    if (status == 0)
        line += ", X509CSF_NoError";
    // Bits missing from kStatusNames, such as 0x40, show up only in the hexadecimal number above.
    for (const StatusName& bit : kStatusNames)
        if (status & bit.Bit)
            line += std::string(", ") + bit.Name;
    return line;
}

std::string ToHexString(const ByteArray& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(static_cast<size_t>(bytes.Length()) * 2);
    for (int64_t i = 0; i < bytes.Length(); ++i)
    {
        // High half first: the byte 0x3A gives "3a".
        text += kDigits[bytes.At(i) >> 4];
        text += kDigits[bytes.At(i) & 0xF];
    }
    return text;
}

}  // namespace Brix::Pki
