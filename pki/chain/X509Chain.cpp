/*
 * Finds the best path from a leaf certificate to a root by keeping many partial paths at once.
 * Build first asks the optional trust-list callback, then runs a stack-driven search in which
 * FindPotentialParents proposes issuers and ExtendCandidate either ends a path or pushes its new
 * tip for a further step. Afterwards the paths are checked, ranked by their status bits, and the
 * winner is copied into the members from which GetTrustResult derives the code. The helpers read
 * m_flags and m_verificationTime, so Build stores both before the search starts.
 */
#include "pki/chain/X509Chain.h"

#include "pki/certificates/CTPoisonExtension.h"
#include "pki/certificates/CertificateVerification.h"
#include "pki/chain/AuthorityInformationAccessExtension.h"
#include "pki/chain/TrustResult.h"
#include "pki/stores/DownloadClientInterface.h"

#include <new>
#include <string>

namespace Brix::Pki
{

namespace
{

// A path is not extended once it holds more than 12 elements, which only ends that path. Exceeding
// either of the next two limits ends the whole build with an error.
constexpr int64_t kMaxChainLength = 12;
constexpr size_t kMaxParents = 50;
constexpr size_t kMaxCandidates = 99;
constexpr int32_t kSha1 = 3;

// Turns a null result into bad_alloc, so that Build reports failed allocations through one
// handler.
CountedPtr<X509CertificateCollection> NewCollection()
{
    CountedPtr<X509CertificateCollection> collection = MakeCounted<X509CertificateCollection>();
    if (!collection)
        throw std::bad_alloc();
    return collection;
}

}  // namespace

X509Chain::X509Chain(CertificateStore* store) noexcept : m_store(store)
{
    try
    {
        m_extraCertificates = MakeCounted<X509CertificateCollection>();
    }
    catch (...)
    {
        // A constructor declared noexcept cannot report the failure; the null collection makes
        // Build return LVT_Unexpected later.
        m_extraCertificates.Reset();
    }
}

void X509Chain::SetExtraCertificates(const CountedPtr<X509CertificateCollection>& certificates) noexcept
{
    if (!m_extraCertificates)
        return;
    // The certificates are added to the chain's own collection, so issuers downloaded during the
    // search do not end up in the caller's.
    m_extraCertificates->RemoveAll();
    m_extraCertificates->AddAll(certificates, false);
}

int32_t X509Chain::StoreKind() const noexcept
{
    // Gives 1 only when both flags are set; built-in roots alone still select 0.
    return (m_flags & X509CBF_BuiltInRoots) && (m_flags & X509CBF_NoTrustListFetch) ? 1 : 0;
}

CountedPtr<X509CertificateCollection> X509Chain::GetStoreCertificates() noexcept
{
    // Kept after the first successful call, with the store kind of that moment, so m_flags must
    // already be final. A null answer is asked for again next time.
    if (!m_storeCertificates && m_store)
        m_storeCertificates = m_store->GetCertificates(StoreKind());
    return m_storeCertificates;
}

// A result of 0 means that the build goes on, which covers a missing store, a missing callback and
// a thumbprint that cannot be computed. Any other value is returned by Build as its own result.
int32_t X509Chain::QueryTrustList(const CountedPtr<X509Certificate>& leaf, const ChainPolicy* policy) noexcept
{
    if (!m_store || !m_store->GetStore())
        return LVT_Trusted;
    CertStoreInterface* store = m_store->GetStore();
    void* function = nullptr;
    if (!store->GetCallback(CertStoreInterface::kTrustListFetch, &function))
        return LVT_Trusted;
    if (!function)
        return LVT_InvalidPointer;
    // A self-issued leaf is answered with 38 here, without asking the callback.
    if (IsSelfIssued(*leaf))
        return LVT_HttpErrorObjectNotFound;
    ByteArray hash;
    if (!leaf->ComputeThumbprint(kSha1, hash))
        return LVT_Trusted;
    // Declared outside the block below because extra points into its text until the callback has
    // returned.
    std::string headers;
    const char* extra = nullptr;
    if (policy && policy->GetKind() == ChainPolicy::kTlsServer && policy->GetParameters() &&
        policy->GetParameters()->HostName)
    {
        try
        {
            headers = std::string("Origin:") + policy->GetParameters()->HostName + "\r\n";
        }
        catch (...)
        {
            return LVT_OutOfMemory;
        }
        extra = headers.c_str();
    }
    const TrustListRequest request{hash.Data(), static_cast<uint32_t>(hash.Length()), extra};
    return reinterpret_cast<TrustListFetchFunction>(function)(store, &request);
}

int32_t X509Chain::Build(const CountedPtr<X509Certificate>& leaf, uint32_t flags, int64_t verificationTime,
                         const ChainPolicy* policy) noexcept
{
    if (!leaf)
        return LVT_InvalidPointer;
    // Reads the flags parameter, since m_flags is not set yet at this point. A refusal here ends
    // the build before any path is searched.
    if (!(flags & X509CBF_NoTrustListFetch))
    {
        const int32_t listed = QueryTrustList(leaf, policy);
        if (listed != 0)
            return listed;
    }
    try
    {
        SearchContext context;
        if (!(flags & X509CBF_NoDatabaseLookup) && m_store && m_store->GetStore())
        {
            void* function = nullptr;
            if (m_store->GetStore()->GetCallback(CertStoreInterface::kDatabaseLookup, &function))
                context.DatabaseLookup = reinterpret_cast<DatabaseLookupFunction>(function);
        }
        m_verificationTime = verificationTime;
        m_flags = flags;
        // m_elements is set only by a completed build, so a second one on the same object ends
        // here.
        if (m_elements || !m_extraCertificates)
            return LVT_Unexpected;

        context.Candidates.push_back(Candidate{NewCollection(), {}, 0, false});
        // Only lack of memory matters to this caller; the other outcomes are already recorded in
        // the candidate's root and status or on the stack.
        if (ExtendCandidate(context, leaf, 0, 0) == LVT_OutOfMemory)
            return LVT_OutOfMemory;

        while (!context.Stack.empty())
        {
            // Taken as a copy, because the stack and the candidate list both change while the node
            // is processed.
            SearchNode node = context.Stack.back();
            context.Stack.pop_back();
            // The candidate stays in the list without a root and is marked as a partial chain
            // later.
            if (context.Candidates[node.Candidate].Elements->GetCount() > kMaxChainLength)
                continue;
            std::vector<CountedPtr<X509Certificate>> parents;
            const int32_t found = FindPotentialParents(node.Certificate, parents);
            if (found != 0)
                return found;
            if (parents.size() > kMaxParents)
                return LVT_TooManyIssuerCandidates;
            // Copies start from the candidate as it was before this step; the
            // first found parent extends the node's own candidate last, so the
            // search goes on depth-first along it.
            for (size_t i = parents.size(); i-- > 1;)
            {
                // Three parents are handled as index 2, then 1, while 0 waits for the call after
                // the loop. The test runs before the new entry is added, so the list can grow to
                // 100 candidates.
                if (context.Candidates.size() > kMaxCandidates)
                    return LVT_TooManyChainCandidates;
                // This reference is valid only until push_back, which may move the list; the copy
                // is therefore finished first.
                const Candidate& original = context.Candidates[node.Candidate];
                Candidate copy{NewCollection(), original.Root, original.Status, false};
                if (!copy.Elements->AddAll(original.Elements, false))
                    return LVT_OutOfMemory;
                context.Candidates.push_back(copy);
                if (ExtendCandidate(context, parents[i], 0, context.Candidates.size() - 1) == LVT_OutOfMemory)
                    return LVT_OutOfMemory;
            }
            // Without parents nothing is pushed, so the path ends here and stays without a root.
            if (!parents.empty() &&
                ExtendCandidate(context, parents[0], 0, node.Candidate) == LVT_OutOfMemory)
                return LVT_OutOfMemory;
        }

        for (Candidate& candidate : context.Candidates)
        {
            if (!candidate.Root)
                candidate.Status |= X509CSF_PartialChain;
            if (policy)
                candidate.Status |= policy->Check(candidate.Elements.Get(), candidate.Root);
            // The elements are checked only for a candidate that has no status bit so far, which
            // spares revocation checks for paths already known to be flawed. The leaf and the root
            // are checked in either case.
            if (candidate.Elements && candidate.Status == 0)
                for (int64_t i = 0; i < candidate.Elements->GetCount(); ++i)
                    candidate.Status |= CheckCertificate(candidate.Elements->GetAt(i));
            candidate.Status |= CheckCertificate(leaf);
            if (candidate.Root)
                candidate.Status |= CheckCertificate(candidate.Root);
        }

        const Candidate* best = nullptr;
        int bestRank = 8;
        for (const Candidate& candidate : context.Candidates)
        {
            // Lower is better: 1 for a time problem, 2 for any other bit, 4 for a missing root.
            // Status 0x1 with a root ranks 1, 0x20 with a root ranks 2, and 0x10000 without one
            // ranks 6. The worst rank is 7, below the starting 8, so best is set by the first
            // candidate, and a tie keeps the earlier one.
            const int rank = static_cast<int>(candidate.Status & 1) + 2 * (candidate.Status > 1 ? 1 : 0) +
                             4 * (candidate.Root ? 0 : 1);
            if (rank < bestRank)
            {
                best = &candidate;
                bestRank = rank;
            }
        }
        m_elements = best->Elements;
        m_root = best->Root;
        m_status = best->Status;
        m_anchorInSecondSet = best->AnchorInSecondSet;
        return GetTrustResult();
    }
    catch (const std::bad_alloc&)
    {
        return LVT_OutOfMemory;
    }
}

// Adds one certificate to the path at index and decides whether the path ends there. The order
// matters: a store anchor is accepted before the self-issued test would mark it untrusted, and the
// cycle test precedes the adding. The candidate list must not grow in here, as a reference into it
// is held throughout.
int32_t X509Chain::ExtendCandidate(SearchContext& context, const CountedPtr<X509Certificate>& certificate,
                                   uint32_t status, size_t index)
{
    Candidate& candidate = context.Candidates[index];
    candidate.Status |= status;
    CountedPtr<X509Certificate> anchor = FindTrustAnchor(certificate, candidate);
    if (anchor)
    {
        // A self-issued name alone proves nothing, so the anchor's signature is verified with the
        // anchor itself. On failure the root is kept, but marked untrusted.
        if (!VerifySignedBy(*anchor, anchor.Get()))
            candidate.Status |= X509CSF_UntrustedRoot;
        // A root is normally left out of the elements; only a leaf that is its own end of the path
        // is added, so that the chain is not empty.
        if (candidate.Elements->IsEmpty() && !candidate.Elements->Add(certificate))
            return LVT_OutOfMemory;
        candidate.Root = anchor;
        return LVT_Trusted;
    }
    if (IsSelfIssued(*certificate))
    {
        if (candidate.Elements->IsEmpty() && !candidate.Elements->Add(certificate))
            return LVT_OutOfMemory;
        // Self-issued but not an anchor of the store: the path cannot go further up, so it gets
        // this root along with the untrusted bit.
        candidate.Root = certificate;
        candidate.Status |= X509CSF_UntrustedRoot;
        return LVT_NotTrustedRoot;
    }
    if (candidate.Elements->ContainsIssuerAndSerial(certificate.Get()))
    {
        // Not pushed again, which keeps cross-signed certificates from looping the search.
        candidate.Status |= X509CSF_Cyclic;
        return LVT_Invalid;
    }
    if (!candidate.Elements->Add(certificate))
        return LVT_OutOfMemory;
    // When a lookup is available and the hash can be computed, it settles the path at once: both
    // the return value and the verdict must be 0 to make this certificate the root. Otherwise the
    // path ends without a root, and no issuers are searched for.
    if (context.DatabaseLookup)
    {
        ByteArray hash;
        if (certificate->ComputeThumbprint(kSha1, hash))
        {
            DatabaseLookupRequest request{24, static_cast<uint32_t>(hash.Length()), hash.Data(), -1};
            if (context.DatabaseLookup(m_store->GetStore(), &request) == 0 && request.Verdict == 0)
            {
                candidate.Root = certificate;
                return LVT_Trusted;
            }
            return LVT_NotTrusted_CertDb;
        }
    }
    context.Stack.push_back(SearchNode{index, certificate});
    return LVT_NotTrusted;
}

CountedPtr<X509Certificate> X509Chain::FindTrustAnchor(const CountedPtr<X509Certificate>& certificate,
                                                       Candidate& candidate)
{
    if (!m_store)
        return {};
    // Overwritten at each step of the path, so the value left belongs to the last certificate
    // looked up.
    if (m_flags & X509CBF_OfflineRevocation)
        candidate.AnchorInSecondSet = m_store->Contains(certificate, 2);
    CountedPtr<X509Certificate> found = m_store->Find(certificate, StoreKind());
    // A store entry that is not self-issued is no anchor; the search goes on to its issuer.
    if (!found || !IsSelfIssued(*found))
        return {};
    return found;
}

bool X509Chain::TryParent(X509Certificate& certificate, const CountedPtr<X509Certificate>& tried,
                          std::vector<CountedPtr<X509Certificate>>& parents) const
{
    const IssuerMatch match = IsIssuedBy(&certificate, tried.Get(), true);
    if (!match.Matched || match.Status != 0)
        return false;
    // Applies even without X509CBF_CheckTime: an issuer outside its validity is dropped from the
    // search, so the path may end as partial instead of showing a time problem.
    if (!(m_flags & X509CBF_IgnoreIssuerTime) && !tried->IsValidAt(m_verificationTime))
        return false;
    parents.push_back(tried);
    return true;
}

int32_t X509Chain::FindPotentialParents(const CountedPtr<X509Certificate>& certificate,
                                        std::vector<CountedPtr<X509Certificate>>& parents)
{
    // Store certificates come first, so one of them becomes parents[0] and is followed first. A
    // certificate present in both collections is listed twice and counts twice towards
    // kMaxParents.
    for (const CountedPtr<X509CertificateCollection>& collection :
         {GetStoreCertificates(), m_extraCertificates})
    {
        if (!collection)
            continue;
        for (int64_t i = 0; i < collection->GetCount(); ++i)
            TryParent(*certificate, collection->GetAt(i), parents);
    }
    if ((m_flags & X509CBF_FetchMissingIssuers) && parents.empty() && m_store && m_store->GetHttpClient())
        return DownloadIssuer(certificate, parents);
    return LVT_Trusted;
}

// Called only when no local issuer was found. A missing or undecodable extension, or an answer
// that is no certificate, returns 0 with parents unchanged; a failed transfer returns its code,
// which ends the whole build.
int32_t X509Chain::DownloadIssuer(const CountedPtr<X509Certificate>& certificate,
                                  std::vector<CountedPtr<X509Certificate>>& parents)
{
    CountedPtr<X509ExtensionCollection> extensions = certificate->GetExtensions();
    CountedPtr<X509Extension> entry = extensions ? extensions->Find(AuthorityInformationAccessExtension::kOid)
                                                 : CountedPtr<X509Extension>();
    if (!entry)
        return LVT_Trusted;
    AuthorityInformationAccessExtension access(*entry);
    if (!access.DecodeValue() || !access.GetCaIssuers().GetText())
        return LVT_Trusted;
    ByteArray answer;
    const int32_t fetched =
        m_store->GetHttpClient()->Get(answer, access.GetCaIssuers().GetText(), 60, 51200, nullptr, 0);
    if (fetched != 0)
        return fetched;
    CountedPtr<X509Certificate> issuer = X509Certificate::Create(answer);
    // Added to the extra certificates as well, so later steps of the search find it without
    // another download.
    if (issuer && m_extraCertificates->Add(issuer))
        TryParent(*certificate, issuer, parents);
    return LVT_Trusted;
}

uint32_t X509Chain::CheckCertificate(const CountedPtr<X509Certificate>& certificate) noexcept
{
    uint32_t status = 0;
    if ((m_flags & X509CBF_CheckTime) && !certificate->IsValidAt(m_verificationTime))
        status |= X509CSF_NotTimeValid;
    if ((m_flags & X509CBF_CheckRevocation) && m_store)
    {
        int64_t time = 0;
        // The last argument is true unless X509CBF_OfflineRevocation is set.
        status |= m_store->CheckRevocation(certificate, &time, !(m_flags & X509CBF_OfflineRevocation));
    }
    // Tested regardless of the build flags.
    if (HasCTPoisonExtension(*certificate))
        status |= X509CSF_InvalidExtension;
    return status;
}

// Tests the bits in order of precedence, so 0x24, revoked with an untrusted root, gives 44 and not
// 6.
int32_t X509Chain::GetTrustResult() const noexcept
{
    const uint32_t s = m_status;
    if (m_elements && s == 0)
        return LVT_Trusted;
    if (s & (X509CSF_Revoked | X509CSF_RevocationStatusUnknown))
        return LVT_RevocationProblem;
    if (s & X509CSF_UntrustedRoot)
        return LVT_NotTrustedRoot;
    if (s & (X509CSF_NotValidForUsage | X509CSF_InvalidBasicConstraints))
        return LVT_InvalidUsageOrConstraints;
    // With time checking, 0x10001 gives 8, as the time bit wins over the partial chain, and
    // 0x10000 gives 42.
    if (m_flags & X509CBF_CheckTime)
        return (s & X509CSF_NotTimeValid) ? LVT_CertificateIsntValidNow_Expirated : LVT_NotTrusted;
    // Without time checking, a time bit on its own still passes: 0x1 gives 0 and 0x80 gives 42.
    return s < 2 ? LVT_Trusted : LVT_NotTrusted;
}

}  // namespace Brix::Pki
