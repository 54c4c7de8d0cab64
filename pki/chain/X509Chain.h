/*
 * Declares a single-use chain builder with the flags that steer it and the status bits it reports.
 * A caller constructs it over a store, hands in extra certificates if it has any, calls Build once
 * and then reads the root, status and elements. The nested types carry the state of one search and
 * are discarded when Build returns; only the winning candidate is kept in the members.
 */
#pragma once
// Chain building: a depth-first search of every path from a leaf to a trusted
// anchor through the store's certificates and the extra certificates, with
// the usage, validity, revocation and extension checks of every candidate
// path; the best candidate becomes the chain, judged as one trust-result code
// and a set of X509ChainStatus bits.
#include "pki/certificates/X509Certificate.h"
#include "pki/certificates/X509CertificateCollection.h"
#include "pki/chain/ChainPolicy.h"
#include "pki/stores/CertStoreInterface.h"
#include "pki/stores/CertificateStore.h"

#include <cstdint>
#include <vector>

namespace Brix::Pki
{

/// Build flags.
constexpr uint32_t X509CBF_CheckTime = 0x1;
constexpr uint32_t X509CBF_CheckRevocation = 0x2;
// Selects the other store kind only in combination with X509CBF_NoTrustListFetch.
constexpr uint32_t X509CBF_BuiltInRoots = 0x4;
// Lets issuers outside their validity period take part in the search.
constexpr uint32_t X509CBF_IgnoreIssuerTime = 0x20;
constexpr uint32_t X509CBF_NoDatabaseLookup = 0x40;
constexpr uint32_t X509CBF_NoTrustListFetch = 0x80;
// Needs an HTTP client in the store and is used only when no local issuer fits.
constexpr uint32_t X509CBF_FetchMissingIssuers = 0x400;
constexpr uint32_t X509CBF_OfflineRevocation = 0x800;

/// Chain status bits.
constexpr uint32_t X509CSF_NoError = 0;
constexpr uint32_t X509CSF_NotTimeValid = 0x1;
constexpr uint32_t X509CSF_Revoked = 0x4;
constexpr uint32_t X509CSF_NotSignatureValid = 0x8;
constexpr uint32_t X509CSF_UntrustedRoot = 0x20;
// Leads to the same result code as X509CSF_Revoked, so only the status tells the two apart.
constexpr uint32_t X509CSF_RevocationStatusUnknown = 0x40;
constexpr uint32_t X509CSF_Cyclic = 0x80;
constexpr uint32_t X509CSF_InvalidExtension = 0x100;
constexpr uint32_t X509CSF_NotValidForUsage = 0x200;
constexpr uint32_t X509CSF_InvalidBasicConstraints = 0x400;
constexpr uint32_t X509CSF_PartialChain = 0x10000;

class X509Chain
{
public:
    explicit X509Chain(CertificateStore* store) noexcept;
    X509Chain(const X509Chain&) = delete;
    X509Chain& operator=(const X509Chain&) = delete;

    void SetExtraCertificates(const CountedPtr<X509CertificateCollection>& certificates) noexcept;
    /// A trust-result code; a chain is built once.
    int32_t Build(const CountedPtr<X509Certificate>& leaf, uint32_t flags, int64_t verificationTime,
                  const ChainPolicy* policy) noexcept;

    CountedPtr<X509Certificate> GetRoot() const noexcept { return m_root; }
    // Also 0 before Build and when Build stops early, so trust has to be read from Build's result,
    // not from this value.
    uint32_t GetStatus() const noexcept { return m_status; }
    /// The selected chain from the leaf upwards, without the root.
    CountedPtr<X509CertificateCollection> GetElements() const noexcept { return m_elements; }

private:
    // One path under construction. Status only gains bits during the search and the checks, and a
    // null Root means that the path has not reached an end it can name.
    struct Candidate
    {
        CountedPtr<X509CertificateCollection> Elements;
        CountedPtr<X509Certificate> Root;
        uint32_t Status = 0;
        bool AnchorInSecondSet = false;
    };
    struct SearchNode
    {
        // An index and not a pointer, because the candidate list moves its entries as it grows.
        size_t Candidate;
        CountedPtr<X509Certificate> Certificate;
    };
    struct SearchContext
    {
        std::vector<Candidate> Candidates;
        // Last in, first out, which is what makes the search depth-first. Each entry is the tip of
        // a path whose issuers are still to be found.
        std::vector<SearchNode> Stack;
        // Null when the flags or the store rule the lookup out; ExtendCandidate then goes on to
        // the issuer search.
        DatabaseLookupFunction DatabaseLookup = nullptr;
    };

    int32_t QueryTrustList(const CountedPtr<X509Certificate>& leaf, const ChainPolicy* policy) noexcept;
    int32_t ExtendCandidate(SearchContext& context, const CountedPtr<X509Certificate>& certificate,
                            uint32_t status, size_t candidate);
    CountedPtr<X509Certificate> FindTrustAnchor(const CountedPtr<X509Certificate>& certificate,
                                                Candidate& candidate);
    int32_t FindPotentialParents(const CountedPtr<X509Certificate>& certificate,
                                 std::vector<CountedPtr<X509Certificate>>& parents);
    bool TryParent(X509Certificate& certificate, const CountedPtr<X509Certificate>& tried,
                   std::vector<CountedPtr<X509Certificate>>& parents) const;
    int32_t DownloadIssuer(const CountedPtr<X509Certificate>& certificate,
                           std::vector<CountedPtr<X509Certificate>>& parents);
    uint32_t CheckCertificate(const CountedPtr<X509Certificate>& certificate) noexcept;
    int32_t StoreKind() const noexcept;
    CountedPtr<X509CertificateCollection> GetStoreCertificates() noexcept;
    int32_t GetTrustResult() const noexcept;

    // Filled on first use by GetStoreCertificates.
    CountedPtr<X509CertificateCollection> m_storeCertificates;
    // Starts empty, then receives the caller's certificates and any downloaded issuers.
    CountedPtr<X509CertificateCollection> m_extraCertificates;
    CountedPtr<X509Certificate> m_root;
    CountedPtr<X509CertificateCollection> m_elements;
    uint32_t m_status = 0;
    bool m_anchorInSecondSet = false;
    uint32_t m_flags = 0x80000000;
    int64_t m_verificationTime = -1;
    // Not owned and not freed here, so the store must outlive the chain. It may be null, in which
    // case no anchor is found.
    CertificateStore* m_store;
};

}  // namespace Brix::Pki
