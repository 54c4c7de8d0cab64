#pragma once
// The certificate store's index of revocation lists: private copies of each
// list's issuer name and of its revoked serial numbers with their times.
#include "pki/crypto/ArrayNoThrow.h"
#include "pki/crypto/ByteArray.h"
#include "pki/stores/StoreRecords.h"

#include <cstdint>

namespace Brix::Pki
{

struct CRLEntry
{
    ByteArray SerialNumber;
    int64_t RevocationTime = 0;

    /// Null for an entry with an empty serial number or without memory.
    static CRLEntry* Create(const CrlEntry& entry) noexcept;
};

class CRLInfo
{
public:
    CRLInfo() noexcept = default;
    CRLInfo(const CRLInfo&) = delete;
    CRLInfo& operator=(const CRLInfo&) = delete;
    ~CRLInfo();

    /// Null for a record with an empty issuer or without memory.
    static CRLInfo* Create(const CrlInfo& record) noexcept;
    bool Lookup(const ByteArray& issuer, const ByteArray& serial, int64_t* time) const noexcept;
    bool FindEntry(const ByteArray& serial, int64_t* time) const noexcept;

private:
    ByteArray m_issuer;
    CArrayNoThrow<CRLEntry*, CRLEntry* const&> m_entries;
};

using CRLInfoList = CArrayNoThrow<CRLInfo*, CRLInfo* const&>;

bool AddCrlInfo(CRLInfoList& list, const CrlInfo& record) noexcept;
/// Searches every list of the issuer in index order.
bool FindRevocation(const CRLInfoList& list, const ByteArray& issuer, const ByteArray& serial,
                    int64_t* time) noexcept;
void DestroyCrlInfos(CRLInfoList& list) noexcept;

}  // namespace Brix::Pki
