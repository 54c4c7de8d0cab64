#pragma once
// The interface of every certificate store (the system directory store, a
// database-backed store, a trust list, or a composite of two): certificates
// and revocation lists handed out as plain records, a change notification,
// the store's own callbacks, and per-certificate answers.
#include "pki/certificates/X509Extension.h"
#include "pki/crypto/CountedPtr.h"
#include "pki/stores/StoreRecords.h"

#include <cstdint>

namespace Brix::Pki
{

class X509Certificate;
class CertStoreInterface;

/// Kind 1: called with its context when the store's content changed.
using StoreChangeCallback = void (*)(void* context);

/// The request of the kind-3 trust-list fetch.
struct TrustListRequest
{
    const uint8_t* Hash;
    uint32_t HashLength;
    const char* ExtraHeaders;  ///< may be null
};
/// Kind 3: fetches and checks the trust list of a certificate; 0 trusted.
using TrustListFetchFunction = int32_t (*)(CertStoreInterface* store, const TrustListRequest* request);

/// The request of the kind-2 database lookup.
struct DatabaseLookupRequest
{
    uint32_t Size;  ///< 24
    uint32_t HashLength;
    const uint8_t* Hash;
    int32_t Verdict;  ///< -1 before the call; 0 from the callee means confirmed
};
/// Kind 2: asks whether a certificate is known by its SHA-1 thumbprint.
using DatabaseLookupFunction = int32_t (*)(CertStoreInterface* store, DatabaseLookupRequest* request);

class CertStoreInterface
{
public:
    static constexpr int32_t kChangeCallback = 1;
    static constexpr int32_t kDatabaseLookup = 2;
    static constexpr int32_t kTrustListFetch = 3;
    static constexpr uint32_t kFailure = 0x80000002;

    virtual ~CertStoreInterface() = default;
    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual bool IsOpen() = 0;
    /// The next record after `previous` (null starts); null ends, and the
    /// store frees the last record.
    virtual CertContext* EnumCertificates(CertContext* previous) = 0;
    virtual CrlContext* EnumCrls(CrlContext* previous) = 0;
    /// 0 on success. Kind 1 only; a null function removes the notification.
    virtual uint32_t SetCallback(int32_t kind, StoreChangeCallback function, void* context) = 0;
    /// True when the store knows the kind; the out function may be null.
    virtual bool GetCallback(int32_t kind, void** function) = 0;
    /// An extended key usage the store assigns to the certificate, or empty.
    virtual CountedPtr<X509Extension> GetExtendedKeyUsage(const CertContext* context) = 0;
    /// 1 not revoked, 0 undetermined, any other value revoked.
    virtual int32_t GetRevocationStatus(X509Certificate* certificate, int64_t reserved) = 0;
};

}  // namespace Brix::Pki
