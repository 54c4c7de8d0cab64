/*
 * Makes and releases deep copies of the store records on the C heap. Records start zeroed by
 * calloc, which lets the same free functions release a finished copy and a half-built one. A copy
 * does not take over the store's cursor: whoever enumerates sets it afterwards.
 */
#include "pki/stores/StoreRecords.h"

#include <cstdlib>
#include <cstring>

namespace Brix::Pki
{

bool CopyBlob(StoreBlob& target, const uint8_t* data, uint32_t length) noexcept
{
    // Resets the target without freeing it, so it must not own bytes on entry. Empty input then
    // succeeds with null Data and Length 0, while false means that malloc failed.
    target = StoreBlob{};
    if (length == 0 || !data)
        return true;
    target.Data = static_cast<uint8_t*>(std::malloc(length));
    if (!target.Data)
        return false;
    std::memcpy(target.Data, data, length);
    target.Length = length;
    return true;
}

CertContext* CopyCertContext(const CertContext& source) noexcept
{
    auto* copy = static_cast<CertContext*>(std::calloc(1, sizeof(CertContext)));
    if (!copy)
        return nullptr;
    StoreBlob bytes;
    // Copies into a local blob first because CertContext keeps pointer and length as separate
    // fields rather than as a StoreBlob.
    if (!CopyBlob(bytes, source.Encoded, source.EncodedLength))
    {
        std::free(copy);
        return nullptr;
    }
    copy->EncodingType = source.EncodingType;
    copy->Encoded = bytes.Data;
    copy->EncodedLength = bytes.Length;
    return copy;
}

void FreeCertContext(CertContext* context) noexcept
{
    if (!context)
        return;
    std::free(context->Encoded);
    std::free(context);
}

namespace
{

void FreeCrlInfo(CrlInfo* info) noexcept
{
    if (!info)
        return;
    std::free(info->Issuer.Data);
    // EntryCount bounds the walk, so it must not exceed the allocated slots; a null Entries goes
    // with a count of 0.
    for (uint32_t i = 0; i < info->EntryCount; ++i)
        std::free(info->Entries[i].SerialNumber.Data);
    std::free(info->Entries);
    std::free(info);
}

CrlInfo* CopyCrlInfo(const CrlInfo& source) noexcept
{
    auto* info = static_cast<CrlInfo*>(std::calloc(1, sizeof(CrlInfo)));
    if (!info)
        return nullptr;
    if (!CopyBlob(info->Issuer, source.Issuer.Data, source.Issuer.Length))
    {
        FreeCrlInfo(info);
        return nullptr;
    }
    if (source.EntryCount > 0)
    {
        info->Entries = static_cast<CrlEntry*>(std::calloc(source.EntryCount, sizeof(CrlEntry)));
        if (!info->Entries)
        {
            FreeCrlInfo(info);
            return nullptr;
        }
    }
    for (uint32_t i = 0; i < source.EntryCount; ++i)
    {
        const CrlEntry& entry = source.Entries[i];
        // Counts the slot before its serial is copied, so that FreeCrlInfo covers it on failure.
        // If the copy fails at i = 2, the count is 3: two serials are freed and the third pointer
        // is null, which free accepts.
        info->EntryCount = i + 1;
        info->Entries[i].RevocationDate = entry.RevocationDate;
        if (!CopyBlob(info->Entries[i].SerialNumber, entry.SerialNumber.Data, entry.SerialNumber.Length))
        {
            FreeCrlInfo(info);
            return nullptr;
        }
    }
    return info;
}

}  // namespace

CrlContext* CopyCrlContext(const CrlContext& source) noexcept
{
    auto* copy = static_cast<CrlContext*>(std::calloc(1, sizeof(CrlContext)));
    if (!copy)
        return nullptr;
    if (source.Info)
    {
        copy->Info = CopyCrlInfo(*source.Info);
        if (!copy->Info)
        {
            // CopyCrlInfo has already released its partial work and Info is null, so just the
            // outer record is left to free.
            std::free(copy);
            return nullptr;
        }
    }
    copy->EncodingType = source.EncodingType;
    return copy;
}

void FreeCrlContext(CrlContext* context) noexcept
{
    if (!context)
        return;
    FreeCrlInfo(context->Info);
    std::free(context->Encoded);
    std::free(context);
}

}  // namespace Brix::Pki
