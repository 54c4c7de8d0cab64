/*
 * Turns a parsed revocation list into a store record by filling temporary structures that borrow
 * the list's bytes and having CopyCrlContext duplicate them.
 */
#include "pki/stores/CrlRecord.h"

#include <vector>

#include "pki/crypto/Asn1Conversions.h"

namespace Brix::Pki
{

CrlContext* MakeCrlRecord(X509Crl& crl)
{
    const ByteArray& issuer = crl.GetIssuer().GetEncoded();
    // The entries point into the list's own bytes; CopyCrlContext copies them.
    std::vector<CrlEntry> entries(static_cast<size_t>(crl.GetEntryCount()));
    for (int64_t i = 0; i < crl.GetEntryCount(); ++i)
    {
        CountedPtr<X509CrlEntry> entry = crl.GetEntry(i);
        const ByteArray& serial = entry->SerialNumber.GetContent();
        int64_t seconds = 0;
        Asn1TimeToUnixSeconds(entry->RevocationDate, &seconds);
        entries[i].SerialNumber = StoreBlob{static_cast<uint32_t>(serial.Length()), serial.Data()};
        entries[i].RevocationDate = UnixSecondsToFileTime(seconds);
    }
    // The info and the entries live on this stack frame or in the local vector, so only the deep
    // copy may leave the function. A list without entries gets a null entry pointer.
    CrlInfo info;
    info.Issuer = StoreBlob{static_cast<uint32_t>(issuer.Length()), issuer.Data()};
    info.EntryCount = static_cast<uint32_t>(entries.size());
    info.Entries = entries.empty() ? nullptr : entries.data();
    CrlContext source;
    source.Info = &info;
    return CopyCrlContext(source);
}

}  // namespace Brix::Pki
