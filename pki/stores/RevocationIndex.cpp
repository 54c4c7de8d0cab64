/*
 * Turns plain revocation-list records into an index that tells whether an issuer has revoked a
 * serial number, and when. AddCrlInfo makes a private copy of one record and appends it;
 * FindRevocation then scans the lists, and each list scans its own entries. The index array holds
 * raw pointers, so its owner has to call DestroyCrlInfos before letting it go.
 */
#include "pki/stores/RevocationIndex.h"

#include <new>

namespace Brix::Pki
{

CRLEntry* CRLEntry::Create(const CrlEntry& entry) noexcept
{
    if (entry.SerialNumber.Length == 0 || !entry.SerialNumber.Data)
        return nullptr;
    auto* created = new (std::nothrow) CRLEntry;
    if (!created)
        return nullptr;
    if (!created->SerialNumber.Assign(entry.SerialNumber.Length, entry.SerialNumber.Data))
    {
        delete created;
        return nullptr;
    }
    created->RevocationTime = static_cast<int64_t>(entry.RevocationDate);
    return created;
}

CRLInfo::~CRLInfo()
{
    for (int64_t i = 0; i < m_entries.GetSize(); ++i)
        delete m_entries[i];
}

CRLInfo* CRLInfo::Create(const CrlInfo& record) noexcept
{
    if (record.Issuer.Length == 0 || !record.Issuer.Data)
        return nullptr;
    auto* info = new (std::nothrow) CRLInfo;
    if (!info)
        return nullptr;
    if (!info->m_issuer.Assign(record.Issuer.Length, record.Issuer.Data))
    {
        delete info;
        return nullptr;
    }
    for (uint32_t i = 0; i < record.EntryCount; ++i)
    {
        CRLEntry* entry = CRLEntry::Create(record.Entries[i]);
        // An entry without a serial number has nothing to look up, so it is left out and the rest
        // of the list is kept.
        if (!entry)
            continue;
        if (!info->m_entries.Add(entry))
        {
            // The entry is not in the array yet, so the destructor would miss it; deleting info
            // frees the ones added before.
            delete entry;
            delete info;
            return nullptr;
        }
    }
    return info;
}

bool CRLInfo::FindEntry(const ByteArray& serial, int64_t* time) const noexcept
{
    for (int64_t i = 0; i < m_entries.GetSize(); ++i)
    {
        if (m_entries[i]->SerialNumber.Equals(serial))
        {
            // Callers that need just a yes or no pass null. Without a match the caller's value
            // stays untouched.
            if (time)
                *time = m_entries[i]->RevocationTime;
            return true;
        }
    }
    return false;
}

bool CRLInfo::Lookup(const ByteArray& issuer, const ByteArray& serial, int64_t* time) const noexcept
{
    return m_issuer.Equals(issuer) && FindEntry(serial, time);
}

bool AddCrlInfo(CRLInfoList& list, const CrlInfo& record) noexcept
{
    CRLInfo* info = CRLInfo::Create(record);
    if (!info)
        return false;
    if (!list.Add(info))
    {
        delete info;
        return false;
    }
    return true;
}

bool FindRevocation(const CRLInfoList& list, const ByteArray& issuer, const ByteArray& serial,
                    int64_t* time) noexcept
{
    for (int64_t i = 0; i < list.GetSize(); ++i)
    {
        // A list of the right issuer that lacks the serial does not end the search, since a later
        // list of that issuer may hold it.
        if (list[i]->Lookup(issuer, serial, time))
            return true;
    }
    return false;
}

void DestroyCrlInfos(CRLInfoList& list) noexcept
{
    for (int64_t i = 0; i < list.GetSize(); ++i)
        delete list[i];
    // Drops the dangling pointers, so the list can be refilled or destroyed again.
    list.SetSize(0);
}

}  // namespace Brix::Pki
