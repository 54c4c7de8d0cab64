#pragma once
// The plain C records that certificate stores hand out: one per certificate
// and one per revocation list. Every pointer in a record owns its bytes, and a
// record handed out by an enumeration belongs to the caller until it passes
// the record back.
#include <cstdint>

namespace Brix::Pki
{

/// Length and owned bytes.
struct StoreBlob
{
    uint32_t Length = 0;
    uint8_t* Data = nullptr;
};

struct CertContext
{
    uint32_t EncodingType = 1;  ///< 1: DER-encoded X.509
    uint8_t* Encoded = nullptr;
    uint32_t EncodedLength = 0;
    void* Decoded = nullptr;
    void* Cursor = nullptr;  ///< the store's enumeration position
};

struct CrlEntry
{
    StoreBlob SerialNumber;
    uint64_t RevocationDate = 0;  ///< FILETIME: 100 ns since 1601-01-01 UTC
    uint32_t ExtensionCount = 0;
    void* Extensions = nullptr;
};

struct CrlInfo
{
    uint32_t Version = 0;
    const char* SignatureAlgorithm = nullptr;
    StoreBlob SignatureParameters;
    StoreBlob Issuer;  ///< DER encoding of the issuer Name
    uint64_t ThisUpdate = 0;
    uint64_t NextUpdate = 0;
    uint32_t EntryCount = 0;
    CrlEntry* Entries = nullptr;
    uint32_t ExtensionCount = 0;
    void* Extensions = nullptr;
};

struct CrlContext
{
    uint32_t EncodingType = 0;
    uint8_t* Encoded = nullptr;
    uint32_t EncodedLength = 0;
    CrlInfo* Info = nullptr;
    void* Cursor = nullptr;
};

/// FILETIME of UNIX seconds.
constexpr uint64_t UnixSecondsToFileTime(int64_t seconds) noexcept
{
    return static_cast<uint64_t>(seconds) * 10000000ULL + 116444736000000000ULL;
}

/// Deep copies (null when memory runs out) and frees of the records.
CertContext* CopyCertContext(const CertContext& source) noexcept;
void FreeCertContext(CertContext* context) noexcept;
CrlContext* CopyCrlContext(const CrlContext& source) noexcept;
void FreeCrlContext(CrlContext* context) noexcept;
bool CopyBlob(StoreBlob& target, const uint8_t* data, uint32_t length) noexcept;

}  // namespace Brix::Pki
