/*
 * Drains a certificate store into plain strings that a test can compare, first the certificates
 * and then the CRLs; each walk passes the last record back to get the next, until null.
 */
#include "pki/usermanager/testing/CertStoreContents.h"

#include <cstdint>

#include "pki/stores/StoreRecords.h"

namespace Brix::Testing
{
namespace
{

std::string Text(const std::uint8_t* data, std::uint32_t length)
{
    // The explicit length keeps zero bytes inside the data.
    return std::string(reinterpret_cast<const char*>(data), length);
}

}  // namespace

CertStoreContents EnumerateCertStore(
    Common::Library::CertificateUserManager::CCertStoreReadMapperAdapter& store)
{
    CertStoreContents contents;
    for (auto* certificate = store.EnumCertificates(nullptr); certificate;
         certificate = store.EnumCertificates(certificate))
        contents.certificates.push_back(Text(certificate->Encoded, certificate->EncodedLength));
    for (auto* crl = store.EnumCrls(nullptr); crl; crl = store.EnumCrls(crl))
    {
        std::string line = Text(crl->Info->Issuer.Data, crl->Info->Issuer.Length) + ":";
        for (std::uint32_t i = 0; i < crl->Info->EntryCount; ++i)
        {
            const auto& entry = crl->Info->Entries[i];
            // File times count 100-nanosecond units; less the Unix epoch and divided by 10,000,000
            // they give Unix seconds, so 50,000,000 units past the epoch print as 5.
            line += (i ? "," : "") + Text(entry.SerialNumber.Data, entry.SerialNumber.Length) + "@" +
                    std::to_string((entry.RevocationDate - Pki::UnixSecondsToFileTime(0)) / 10000000ULL);
        }
        contents.crls.push_back(line);
    }
    return contents;
}

}  // namespace Brix::Testing
