/*
 * Gathers the problems of a candidate chain as status bits, where 0 means none was found.
 * ChainPolicy::Check first applies the extended key usage rule of its purpose, then runs
 * CheckConstraints on each certificate and on the anchor, and ORs the results so that one problem
 * does not hide another. The extension checks share DecodeTyped, which keeps an absent extension
 * apart from one that is present but does not decode.
 */
#include "pki/chain/ChainPolicy.h"

namespace Brix::Pki
{

namespace
{

/// A typed extension built from the certificate's entry and decoded; empty
/// when the certificate has none or memory runs out.
template <class Extension>
CountedPtr<Extension> DecodeTyped(const X509Certificate& certificate, const char* oid, bool* decoded) noexcept
{
    CountedPtr<X509ExtensionCollection> extensions = certificate.GetExtensions();
    if (!extensions)
        return {};
    CountedPtr<X509Extension> entry = extensions->Find(oid);
    if (!entry)
        return {};
    CountedPtr<Extension> typed;
    // The function is noexcept, so an exception leaving it would end the process.
    try
    {
        typed = MakeCounted<Extension>(*entry);
    }
    catch (...)
    {
        return {};
    }
    // A non-empty result with *decoded false tells callers that the extension exists but is
    // malformed.
    if (typed)
        *decoded = typed->DecodeValue();
    return typed;
}

uint32_t CheckUsage(const X509Certificate& certificate, uint32_t usage) noexcept
{
    ExtendedKeyUsageLookup lookup = GetExtendedKeyUsage(certificate);
    // Without the extension a certificate is unrestricted; once present, it must decode and list
    // the usage.
    if (!lookup.Present)
        return 0;
    if (!lookup.Decoded)
        return ChainPolicy::kNotValidForUsage;
    return lookup.Extension->HasUsage(usage) ? 0 : ChainPolicy::kNotValidForUsage;
}

}  // namespace

ExtendedKeyUsageLookup GetExtendedKeyUsage(const X509Certificate& certificate) noexcept
{
    ExtendedKeyUsageLookup lookup;
    lookup.Extension =
        DecodeTyped<ExtendedKeyUsageExtension>(certificate, ExtendedKeyUsageExtension::kOid, &lookup.Decoded);
    lookup.Present = static_cast<bool>(lookup.Extension);
    return lookup;
}

uint32_t CheckCodeSigningUsage(const X509Certificate& certificate) noexcept
{
    return CheckUsage(certificate, ExtendedKeyUsageExtension::kCodeSigning);
}

uint32_t CheckTimeStampingUsage(const X509Certificate& certificate) noexcept
{
    return CheckUsage(certificate, ExtendedKeyUsageExtension::kTimeStamping);
}

uint32_t CheckAnchorCodeSigningUsage(const X509Certificate& certificate) noexcept
{
    ExtendedKeyUsageLookup lookup = GetExtendedKeyUsage(certificate);
    if (!lookup.Present)
        return 0;
    return lookup.Extension->HasUsage(ExtendedKeyUsageExtension::kCodeSigning)
               ? 0
               : ChainPolicy::kNotValidForUsage;
}

uint32_t CheckServerUsage(const X509Certificate& certificate,
                          const ChainPolicyParameters* parameters) noexcept
{
    ExtendedKeyUsageLookup lookup = GetExtendedKeyUsage(certificate);
    if (!lookup.Present)
        return 0;
    // The null test has to precede the read of Kind below. It matters only when the extension
    // exists, since a certificate without one has already passed.
    if (!lookup.Decoded || !parameters)
        return ChainPolicy::kNotValidForUsage;
    if (parameters->Kind != 3)
        return 0;
    return lookup.Extension->HasUsages(parameters->Usages) ? 0 : ChainPolicy::kNotValidForUsage;
}

uint32_t CheckConstraints(const X509Certificate& certificate, int64_t position, bool codeSigning,
                          bool anchor) noexcept
{
    // Below version 3 only the leaf and the anchor are accepted: a version 1 certificate at
    // position 1 yields 0x400 unless it is the anchor.
    if (certificate.GetVersion() < 3)
        return position > 0 && !anchor ? ChainPolicy::kInvalidBasicConstraints : 0;
    bool basicDecoded = false;
    CountedPtr<BasicConstraintsExtension> basic =
        DecodeTyped<BasicConstraintsExtension>(certificate, BasicConstraintsExtension::kOid, &basicDecoded);
    if (basic && !basicDecoded)
        return ChainPolicy::kInvalidExtension;
    bool usageDecoded = false;
    CountedPtr<KeyUsageExtension> usage =
        DecodeTyped<KeyUsageExtension>(certificate, KeyUsageExtension::kOid, &usageDecoded);
    if (usage && !usageDecoded)
        return ChainPolicy::kInvalidExtension;
    // The leaf needs neither extension, but one that is present must have decoded above. Only code
    // signing objects to a leaf marked as a CA.
    if (position == 0)
        return codeSigning && basic && basic->IsCA() ? ChainPolicy::kInvalidBasicConstraints : 0;
    // keyCertSign is bit 0x04 of the first value octet (the high byte).
    if (usage && ((usage->GetUsage() >> 8) & 0x04) == 0)
        return ChainPolicy::kInvalidBasicConstraints;
    // An anchor may lack basic constraints, while any other issuer must carry them.
    if (!basic)
        return anchor ? 0 : ChainPolicy::kInvalidBasicConstraints;
    if (!basic->IsCA())
        return ChainPolicy::kInvalidBasicConstraints;
    if (basic->GetPathLength() == -1)
        return 0;
    // position - 1 is the number of certificates between this one and the leaf. With path length
    // 0, position 1 passes (0 > 0 is false) and position 2 fails (1 > 0).
    return position - 1 > basic->GetPathLength() ? ChainPolicy::kInvalidBasicConstraints : 0;
}

uint32_t ChainPolicy::Check(const X509CertificateCollection* chain,
                            const CountedPtr<X509Certificate>& anchor) const noexcept
{
    if (!chain || chain->IsEmpty())
        return kNotSignatureValid;
    uint32_t status = 0;
    const int64_t count = chain->GetCount();
    // Code signing and time stamping test the whole chain and the anchor, the TLS server purpose
    // only the leaf. Other kinds skip usage and go straight to the constraints.
    if (m_kind == kCodeSigning)
    {
        for (int64_t i = 0; i < count; ++i)
            status |= CheckCodeSigningUsage(*chain->GetAt(i));
        if (anchor)
            status |= CheckAnchorCodeSigningUsage(*anchor);
    }
    else if (m_kind == kTlsServer)
        status |= CheckServerUsage(*chain->GetAt(0), m_parameters);
    else if (m_kind == kTimeStamping)
    {
        for (int64_t i = 0; i < count; ++i)
            status |= CheckTimeStampingUsage(*chain->GetAt(i));
        if (anchor)
            status |= CheckTimeStampingUsage(*anchor);
    }
    for (int64_t i = 0; i < count; ++i)
        status |= CheckConstraints(*chain->GetAt(i), i, m_kind == kCodeSigning, false);
    if (anchor)
    {
        // The anchor may or may not close the chain. With three certificates its position is 2 if
        // it is the last of them and 3 if it stands above them, which keeps the path length count
        // right.
        const bool lastIsAnchor =
            X509Certificate::CompareEncoded(chain->GetAt(count - 1).Get(), anchor.Get()) == 0;
        const int64_t position = lastIsAnchor ? count - 1 : count;
        // Position 0 means the only certificate is the anchor itself, already checked as the leaf
        // by the loop.
        if (position != 0)
            status |= CheckConstraints(*anchor, position, m_kind == kCodeSigning, true);
    }
    return status;
}

}  // namespace Brix::Pki
