// libFuzzer target: a certificate read from arbitrary bytes (DER, or PEM text
// when the first byte is '-'), then everything that chain building and the
// stores read from one: the name texts, the common name, every extension
// decoded as each typed extension and as a list of general names, the digest
// of the signed part and the certificate's own signature checked against its
// own key.
#include "pki/certificates/CRLDistributionPointsExtension.h"
#include "pki/certificates/CTPoisonExtension.h"
#include "pki/certificates/CertificateVerification.h"
#include "pki/certificates/DistinguishedName.h"
#include "pki/certificates/GeneralName.h"
#include "pki/certificates/KeyIdentifierExtensions.h"
#include "pki/certificates/UsageExtensions.h"
#include "pki/certificates/X509Certificate.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

using namespace Brix::Pki;

namespace
{

template <typename Extension>
void DecodeAs(const X509Extension& entry)
{
    Extension typed(entry);
    if (typed.DecodeValue())
        typed.Check();
}

void DecodeGeneralNamesOf(const X509Extension& entry)
{
    CountedPtr<ASN1> value = ASN1::Create(entry.GetValue(), true);
    if (!value)
        return;
    GeneralNameArray names;
    if (DecodeGeneralNames(names, *value))
        for (int64_t i = 0; i < names.GetSize(); ++i)
            names[i]->Matches("host.example.test");
    DestroyGeneralNames(names);
}

void ReadExtensions(X509Certificate& certificate)
{
    CountedPtr<X509ExtensionCollection> extensions = certificate.GetExtensions();
    if (!extensions)
        return;
    for (int64_t i = 0; i < extensions->GetCount(); ++i)
    {
        CountedPtr<X509Extension> entry = extensions->GetAt(i);
        if (!entry)
            continue;
        DecodeAs<BasicConstraintsExtension>(*entry);
        DecodeAs<KeyUsageExtension>(*entry);
        DecodeAs<ExtendedKeyUsageExtension>(*entry);
        DecodeAs<SubjectKeyIdentifierExtension>(*entry);
        DecodeAs<AuthorityKeyIdentifierExtension>(*entry);
        DecodeAs<CRLDistributionPointsExtension>(*entry);
        DecodeAs<CTPoisonExtension>(*entry);
        DecodeGeneralNamesOf(*entry);
    }
    HasCTPoisonExtension(certificate);
}

void ReadNames(X509Certificate& certificate)
{
    certificate.GetIssuerText();
    certificate.GetSubjectText();
    for (bool reverse : {false, true})
    {
        wchar_t* text = nullptr;
        if (NameToText(certificate.GetSubject(), &text, reverse))
            free(text);
    }
    if (ASN1* commonName = certificate.GetSubjectCommonName())
    {
        wchar_t buffer[256];
        FormatAttributeValue(*commonName, buffer, 256, true);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ByteArray input;
    if (size == 0 || !input.Assign(static_cast<int64_t>(size), data))
        return 0;
    CountedPtr<X509Certificate> certificate = X509Certificate::Create(input);
    if (!certificate)
        return 0;
    ReadNames(*certificate);
    ReadExtensions(*certificate);
    ByteArray digest;
    GetTbsHash(*certificate, digest);
    ByteArray signature;
    GetSignatureValue(*certificate, signature);
    IsSelfIssued(*certificate);
    IsIssuedBy(certificate.Get(), certificate.Get(), true);
    ByteArray copy;
    if (certificate->GetRawData(copy) &&
        X509Certificate::CompareEncoded(certificate.Get(), certificate.Get()) != 0)
        abort();
    return 0;
}
