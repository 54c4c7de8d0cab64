// libFuzzer target: a PKCS#7 / CMS ContentInfo read from arbitrary bytes,
// whole and on demand; its [0] content's octets taken out, and, for signed
// data, the signed data read with its certificates and first signer and its
// signature checked as attached content, as a time-stamp token and against
// detached content.
#include "pki/pkcs7/ContentInfo.h"
#include "pki/pkcs7/SignedData.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

using namespace Brix::Pki;
using namespace Brix::Pki::CPKCS7;

namespace
{

constexpr const char* kDataType = "1.2.840.113549.1.7.1";
constexpr char kDetached[] = "Signed content of the signed-data tests.\n";

void ReadSignedData(const ByteArray& content, bool recursive)
{
    CountedPtr<SignedData> data = SignedData::Parse(content, recursive);
    if (!data)
        return;
    if (CountedPtr<X509CertificateCollection> certificates = data->GetCertificates())
        certificates->GetCount();
    if (CountedPtr<SignerInfo> signer = data->GetSignerInfo())
    {
        ASN1* attribute = nullptr;
        signer->FindAuthenticatedAttribute("1.2.840.113549.1.9.4", &attribute);
        ByteArray attributes;
        signer->GetAttributesForDigest(attributes);
    }
    data->VerifySignature(kDataType);
    data->VerifySignature(SignedData::kTimeStampTokenType);
    ByteArray detached;
    if (detached.Assign(static_cast<int64_t>(strlen(kDetached)), kDetached))
        data->VerifySignature(kDataType, &detached);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ByteArray input;
    if (size == 0 || !input.Assign(static_cast<int64_t>(size), data))
        return 0;
    for (bool recursive : {false, true})
    {
        CountedPtr<ContentInfo> outer = ContentInfo::Parse(input, recursive);
        if (!outer)
            continue;
        ByteArray octets;
        ExtractContentOctets(outer->GetContent(), -1, octets);
        ExtractContentOctets(outer->GetContent(), 0x04, octets);
        ReadSignedData(outer->GetContent(), recursive);
    }
    return 0;
}
