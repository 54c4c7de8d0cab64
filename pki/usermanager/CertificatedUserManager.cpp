/*
 * Decides whether a peer's certificate chain is acceptable, and offers chain building, expiry
 * checks and certificate descriptions on the same stores. A chain arrives as length-prefixed DER
 * records with the leaf first. It is verified against a local store; for hosts in the configured
 * maker domains a failure may be overruled by an online check that fetches trust lists. The host
 * name is compared with the leaf only after that. The manager built last registers as the
 * process's current one, which the free verification function uses under a lock. Proxy and
 * download settings can change at run time under a mutex of their own.
 */
#include "pki/usermanager/CertificatedUserManager.h"

#include "pki/certificates/GeneralName.h"
#include "pki/certificates/KeyIdentifierExtensions.h"
#include "pki/chain/TrustResult.h"
#include "pki/chain/VerificationStore.h"
#include "pki/chain/X509Chain.h"
#include "pki/download/CertificateHttpClient.h"
#include "pki/download/UserAgentProvider.h"
#include "pki/trustlist/CTLCertStoreImpl.h"
#include "pki/usermanager/CompositeCertStore.h"
#include "pki/usermanager/SystemCertificateStore.h"

#include "infrastructure/utilities/base64/Base64.h"

#include <arpa/inet.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace Brix::Common::Library::CertificateUserManager
{

namespace
{

// Passed for each check and chain build on the local stores; the online round uses kOnlineFlags
// instead.
constexpr uint32_t kServerFlags = 0xFB;
constexpr int32_t kOutgoingMode = 2;
constexpr uint32_t kOnlineFlags = 0x47;
constexpr int32_t kOnlineMode = 4;
constexpr int32_t kSha256 = 5;
constexpr int64_t kSecondsPerDay = 86400;

/// The current manager of the process.
std::mutex g_currentMutex;
// Not owned: set by the constructor, cleared by the destructor, and touched only under
// g_currentMutex.
CCertificatedUserManager* g_current = nullptr;

/// A private directory under the system's temporary directory, removed with
/// the object; the online check keeps no trust list between calls.
class ScratchDirectory
{
public:
    ScratchDirectory()
    {
        // mkdtemp writes the final name over the six X characters, so the pattern has to be a
        // writable string. On failure the path stays empty, which VerifyChainOnlineRound checks
        // before use.
        std::string pattern = (std::filesystem::temp_directory_path() / "brix-ctl-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~ScratchDirectory()
    {
        // With an error code, remove_all reports a file system failure there rather than throwing
        // out of a destructor.
        std::error_code error;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, error);
    }
    // A copy would remove the same directory a second time, possibly while the other object still
    // uses it.
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

/// The verification stores of one online round, destroyed with the object.
struct StoreGuard
{
    Pki::CertificateStore* Store = nullptr;
    ~StoreGuard() { Pki::DestroyVerificationStore(Store); }
};

// Leaves one slash at the seam: "a/" and "/b", "a" and "b", or "a/" and "b" all give "a/b". An
// empty side yields the other side unchanged.
std::string JoinAddress(const std::string& base, const std::string& location)
{
    if (base.empty())
        return location;
    if (location.empty())
        return base;
    const bool slashBase = base.back() == '/';
    const bool slashLocation = location.front() == '/';
    if (slashBase && slashLocation)
        return base + location.substr(1);
    return slashBase || slashLocation ? base + location : base + "/" + location;
}

// A time that gmtime_r cannot express gives a default UtcTime. In tm the year counts from 1900 and
// the month from 0, so 86400 seconds becomes year 1970, month 1, day 2.
UtcTime ToUtcTime(int64_t seconds)
{
    const auto t = static_cast<time_t>(seconds);
    std::tm tm{};
    UtcTime time;
    if (!gmtime_r(&t, &tm))
        return time;
    time.Year = tm.tm_year + 1900;
    time.Month = tm.tm_mon + 1;
    time.Day = tm.tm_mday;
    time.Hour = tm.tm_hour;
    time.Minute = tm.tm_min;
    time.Second = tm.tm_sec;
    return time;
}

std::string LowerHex(const Pki::ByteArray& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int64_t i = 0; i < bytes.Length(); ++i)
    {
        text += kDigits[bytes.Data()[i] >> 4];
        text += kDigits[bytes.Data()[i] & 0xF];
    }
    return text;
}

// Takes each wchar_t as a whole code point, as it is on Linux, and a null pointer as empty text.
// U+20AC, for instance, falls in the three-byte range and becomes E2 82 AC.
std::string ToUtf8(const wchar_t* text)
{
    std::string result;
    for (; text && *text; ++text)
    {
        const auto c = static_cast<uint32_t>(*text);
        if (c < 0x80)
            result += static_cast<char>(c);
        else if (c < 0x800)
        {
            result += static_cast<char>(0xC0 | (c >> 6));
            result += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            result += static_cast<char>(0xE0 | (c >> 12));
            result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            result += static_cast<char>(0xF0 | (c >> 18));
            result += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return result;
}

// The month names come from a table, so the text does not change with the locale. Second 0 gives
// "1970-Jan-01 00:00:00"; times before that give "not-a-date-time".
std::string FormatTime(int64_t seconds)
{
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto t = static_cast<time_t>(seconds);
    std::tm tm{};
    if (seconds < 0 || !gmtime_r(&t, &tm))
        return "not-a-date-time";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%s-%02d %02d:%02d:%02d", tm.tm_year + 1900, kMonths[tm.tm_mon],
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string Lower(std::string text)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 0x7F may be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

/// The host as address bytes (4 or 16) when it is an IP address, else empty.
std::string AddressBytes(const std::string& host)
{
    unsigned char bytes[16];
    // inet_pton takes no scope for IPv6, so a host ending in "%eth0" is cut at the percent sign
    // first. The IPv4 attempt uses the full host, so a scope there means no address.
    const std::string bare = host.substr(0, host.find('%'));
    if (inet_pton(AF_INET6, bare.c_str(), bytes) == 1)
        return std::string(reinterpret_cast<char*>(bytes), 16);
    if (inet_pton(AF_INET, host.c_str(), bytes) == 1)
        return std::string(reinterpret_cast<char*>(bytes), 4);
    return {};
}

/// Whether the certificate carries DNS or IP alternative names.
bool HasHostAltNames(Pki::X509Certificate& certificate)
{
    Pki::CountedPtr<Pki::X509ExtensionCollection> extensions = certificate.GetExtensions();
    Pki::CountedPtr<Pki::X509Extension> entry =
        extensions ? extensions->Find("2.5.29.17") : Pki::CountedPtr<Pki::X509Extension>();
    if (!entry)
        return false;
    Pki::CountedPtr<Pki::ASN1> value = Pki::ASN1::Create(entry->GetValue(), true);
    // 0x82 and 0x87 are the context tags [2] dNSName and [7] iPAddress; other kinds of name, such
    // as e-mail, do not count.
    for (int64_t i = 0; value && i < value->GetChildCount(); ++i)
        if (value->GetChild(i)->GetTag() == 0x82 || value->GetChild(i)->GetTag() == 0x87)
            return true;
    return false;
}

/// The chain blob of a leaf and its authorities in the caller's order; an
/// authority that does not parse is left out with a note in `error`.
std::vector<uint8_t> MakeChainBlob(const std::vector<uint8_t>& leaf,
                                   const std::vector<std::vector<uint8_t>>& authorities, std::string& error)
{
    // Record 0 is the leaf, and BuildCertificateChain relies on that position. The leaf is not
    // parsed here because both callers have already done so.
    std::vector<Pki::ByteArray> records(1);
    if (!records[0].Assign(static_cast<int64_t>(leaf.size()), leaf.data()))
        throw std::runtime_error("CheckExpiration: Out of memory");
    for (const std::vector<uint8_t>& authority : authorities)
    {
        if (authority.empty())
            continue;
        Pki::ByteArray bytes;
        if (!bytes.Assign(static_cast<int64_t>(authority.size()), authority.data()))
            throw std::runtime_error("CheckExpiration: Out of memory");
        // A broken authority costs only itself: the chain may still be complete without it, so the
        // caller gets a note and the remaining records.
        if (!Pki::X509Certificate::Create(bytes))
        {
            error += "CA certificate is invalid, skipping: " +
                     EncodeBase64(std::string(authority.begin(), authority.end())) + "\n";
            continue;
        }
        records.push_back(bytes);
    }
    return Pki::EncodeChainData(records);
}

}  // namespace

int32_t VerifyServerCertificateWithCurrentManager(const uint8_t* chain, size_t size, const std::string& host)
{
    // Held for the whole verification, so the manager cannot be destroyed meanwhile: its
    // destructor needs the same mutex first. Calls through this function therefore run one at a
    // time.
    std::lock_guard lock(g_currentMutex);
    if (!g_current)
        return Pki::LVT_Unexpected;
    std::string error;
    return g_current->VerifyServerCertificate(chain, size, host, error);
}

std::vector<uint8_t> ExtractCertificateChainData(const uint8_t* blob, size_t size)
{
    if (!blob || size < 4)
        throw std::runtime_error("CCertificatedUserManager: Certificate chain is invalid");
    // The length is little-endian: 03 01 00 00 means 259, so the blob needs at least 263 bytes.
    // The top byte is widened to unsigned before the shift, since 0x80 << 24 does not fit an int.
    const uint32_t length =
        blob[0] | (blob[1] << 8) | (blob[2] << 16) | (static_cast<uint32_t>(blob[3]) << 24);
    // The subtraction cannot wrap because size is at least 4 here, whereas length + 4 could wrap
    // in 32 bits.
    if (size - 4 < length)
        throw std::runtime_error("CCertificatedUserManager: Certificate chain is not long enough");
    return std::vector<uint8_t>(blob + 4, blob + 4 + length);
}

// Returns the text from the first CN= up to the next comma or the end: "CN=Brix Agent, O=X" gives
// "Brix Agent".
std::string GetCommonName(const std::string& subject)
{
    const size_t at = subject.find("CN=");
    if (at == std::string::npos)
        throw std::runtime_error(
            "CCertificatedUserManager: Remote certificate field Common Name (CN) is not filled");
    const size_t start = at + 3;
    const size_t comma = subject.find(',', start);
    return subject.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
}

bool MatchHostNamePattern(const std::string& pattern, const std::string& host)
{
    return !host.empty() && Pki::MatchDnsPattern(host.c_str(), pattern.c_str());
}

// The match has to begin at a label. For the domain "example.test" (12 characters),
// "a.example.test" has a dot at index 14 - 12 - 1 = 1 and passes, while "badexample.test" has a d
// at index 2 and fails. A domain with a leading dot brings its own boundary and does not cover the
// bare name.
bool IsInDomain(const std::string& host, const std::string& domain)
{
    if (host.empty() || domain.empty() || host.size() < domain.size())
        return false;
    const std::string tail = Lower(host.substr(host.size() - domain.size()));
    if (tail != Lower(domain))
        return false;
    return host.size() == domain.size() || domain.front() == '.' ||
           host[host.size() - domain.size() - 1] == '.';
}

// m_download reads m_settings, as the argument has been moved from, so m_settings must be declared
// before it. Throws when a store or the roots cannot be set up.
CCertificatedUserManager::CCertificatedUserManager(ICertStoreReadMapperPtr mapper, ErrorReporter reporter,
                                                   bool verifyIncoming,
                                                   CertificateUserManagerSettings settings)
    : m_settings(std::move(settings)),
      m_download{std::string(), m_settings.UserAgentProduct, m_settings.UserAgentVersion}
{
    if (!mapper)
        throw std::runtime_error("CCertificatedUserManager: Certificate store database mapper is null");
    // Runs once for the outgoing side and again for the incoming one; directories given in the
    // settings take the place of the default call.
    auto openSystem = [this]
    {
        return m_settings.SystemDirectories ? OpenSystemCertificateStore(*m_settings.SystemDirectories)
                                            : OpenSystemCertificateStore();
    };
    m_outgoingAdapter = std::make_shared<CCertStoreReadMapperAdapter>(mapper, reporter);
    m_systemStore = openSystem();
    m_outgoingComposite = std::make_shared<CCompositeCertStore>(m_outgoingAdapter, m_systemStore);
    m_outgoing =
        Pki::CreateVerificationStore(m_outgoingComposite.get(), true, kOutgoingMode, nullptr, nullptr);
    if (!m_outgoing)
        throw std::runtime_error(
            "CCertificatedUserManager: Authenticode for outgoing connections was not properly initialized");
    // The destructor does not run when a constructor throws, so from here on the raw stores have
    // to be destroyed by hand.
    try
    {
        if (verifyIncoming)
        {
            // A second adapter over the same mapper has caches and cursors of its own, so
            // InvalidateCertificateStores must reach both.
            m_incomingAdapter = std::make_shared<CCertStoreReadMapperAdapter>(mapper, reporter);
            m_crlOnly = std::make_shared<COnlyCRLCertStore>(openSystem());
            m_incomingComposite = std::make_shared<CCompositeCertStore>(m_incomingAdapter, m_crlOnly);
            m_incoming = Pki::CreateVerificationStore(m_incomingComposite.get(), true, 1, nullptr, nullptr);
            if (!m_incoming)
                throw std::runtime_error(
                    "CCertificatedUserManager: Failed to disable built-in root certificates for only "
                    "internal store");
        }
        if (!m_settings.RootsFile.empty() && !Pki::LoadBuiltInRoots(m_settings.RootsFile, m_roots))
            throw std::runtime_error("CCertificatedUserManager: Failed to initialize root certificates");
        // The blobs point into m_roots and own nothing. Only the outgoing store receives them; the
        // incoming one is given no built-in certificates here.
        std::vector<Pki::CertificateBlob> blobs;
        for (const auto* list : {&m_roots.ProductRoots, &m_roots.CodeSigningRoots})
            for (const Pki::ByteArray& root : *list)
                blobs.push_back(Pki::CertificateBlob{root.Data(), static_cast<uint32_t>(root.Length())});
        if (!m_outgoing->SetBuiltInCertificates(blobs.data(), static_cast<int64_t>(blobs.size()), false))
            throw std::runtime_error("CCertificatedUserManager: Failed to initialize root certificates");
    }
    catch (...)
    {
        Pki::DestroyVerificationStore(m_incoming);
        Pki::DestroyVerificationStore(m_outgoing);
        throw;
    }
    // Registered last, once the stores are complete: other threads may use the manager from this
    // point on.
    std::lock_guard lock(g_currentMutex);
    g_current = this;
}

CCertificatedUserManager::~CCertificatedUserManager()
{
    {
        // Only this manager's own registration is cleared: a newer manager stays current.
        std::lock_guard lock(g_currentMutex);
        if (g_current == this)
            g_current = nullptr;
    }
    // Destroyed after the registration is gone, so no call through the current manager can still
    // be using them, and before the members release the composites whose raw pointers the stores
    // were given.
    Pki::DestroyVerificationStore(m_incoming);
    Pki::DestroyVerificationStore(m_outgoing);
}

Pki::CountedPtr<Pki::X509Certificate> CCertificatedUserManager::ParseCertificate(const uint8_t* der,
                                                                                 size_t size)
{
    Pki::ByteArray bytes;
    if (size > 0 && !bytes.Assign(static_cast<int64_t>(size), der))
        throw std::runtime_error("CCertificatedUserManager: Out of memory");
    Pki::CountedPtr<Pki::X509Certificate> certificate = Pki::X509Certificate::Create(bytes);
    if (!certificate)
        throw std::runtime_error("CCertificatedUserManager: Certificate has bad format");
    return certificate;
}

int32_t CCertificatedUserManager::Verify(Pki::CertificateStore* store, const uint8_t* chain, size_t size,
                                         uint32_t* status) const
{
    *status = 0;
    // The size is capped at 16 MiB before it is narrowed: without the cap 0x100000005 would become
    // 5. The chain counts as good only when both the result and the status are 0, and the callers
    // test both.
    return Pki::VerifyEncodedChainPlain(store, chain,
                                        static_cast<uint32_t>(std::min<size_t>(size, 0x1000000)),
                                        std::time(nullptr), kServerFlags, status);
}

bool CCertificatedUserManager::IsMakerHost(const std::string& host) const
{
    // With no maker domains configured the answer is false and the online check is never tried.
    return std::any_of(m_settings.MakerDomains.begin(), m_settings.MakerDomains.end(),
                       [&](const std::string& domain) { return IsInDomain(host, domain); });
}

Pki::CountedPtr<Pki::X509Certificate> CCertificatedUserManager::Authenticate(
    const uint8_t* chain, size_t size, const std::string& host, bool skipHostCheck, int32_t& peerKind)
{
    // The leaf is parsed before verification because the failure text describes it; a malformed
    // first record throws here.
    const std::vector<uint8_t> first = ExtractCertificateChainData(chain, size);
    Pki::CountedPtr<Pki::X509Certificate> leaf = ParseCertificate(first.data(), first.size());
    uint32_t status = 0;
    const int32_t result = Verify(m_incoming ? m_incoming : m_outgoing, chain, size, &status);
    if (result != 0 || status != 0)
    {
        std::string text = "LorvVerifyCertificateChain failed: " + Pki::FormatTrustResult(result, status) +
                           ", certificate: [" + DescribeCertificate(leaf) + "]";
        if (!IsMakerHost(host))
            throw std::runtime_error(text);
        uint32_t onlineStatus = 0;
        const int32_t online = VerifyChainOnline(chain, size, onlineStatus);
        if (online != 0 || onlineStatus != 0)
            throw std::runtime_error(text +
                                     ", second verification against online Varn service failed with: " +
                                     Pki::FormatTrustResult(online, onlineStatus));
    }
    if (!skipHostCheck)
        VerifyDnsSubjectAltName(leaf, host);
    const std::string name = Lower(GetCommonName(ToUtf8(leaf->GetSubjectText())));
    const bool agent = name.find("agent") != std::string::npos;
    const bool server = name.find("server") != std::string::npos;
    // Equal means both words or neither: "brix agent" is an agent, while "agent server" and "brix"
    // are refused. peerKind is written only after this test.
    if (agent == server)
        throw std::runtime_error(
            "Authenticate: Certificate common name contains ambiguous or no product string");
    peerKind = agent ? kPeerAgent : kPeerServer;
    return leaf;
}

// Reports verification failures by code and error text, but a blob too short for its first record
// or a leaf that does not parse can still throw.
int32_t CCertificatedUserManager::VerifyServerCertificate(const uint8_t* chain, size_t size,
                                                          const std::string& host, std::string& error)
{
    uint32_t status = 0;
    const int32_t result = Verify(m_outgoing, chain, size, &status);
    if (result != 0 || status != 0)
    {
        if (IsMakerHost(host))
        {
            uint32_t onlineStatus = 0;
            const int32_t online = VerifyChainOnline(chain, size, onlineStatus);
            if (online != 0 || onlineStatus != 0)
            {
                error = Pki::FormatTrustResult(result, status) +
                        ", online verification: " + Pki::FormatTrustResult(online, onlineStatus);
                // A result of 0 with status bits set is still a failure, so it is turned into
                // LVT_Unexpected rather than returned as success.
                return online != 0 ? online : Pki::LVT_Unexpected;
            }
            // The online check has overruled these bits; left set, they would show up in the text
            // of a later host mismatch.
            status = 0;
        }
        else
        {
            const int32_t reported = result != 0 ? result : Pki::LVT_Unexpected;
            error = Pki::FormatTrustResult(reported, status);
            return reported;
        }
    }
    const std::vector<uint8_t> first = ExtractCertificateChainData(chain, size);
    Pki::CountedPtr<Pki::X509Certificate> leaf = ParseCertificate(first.data(), first.size());
    try
    {
        // Throws on a mismatch as well as on a missing extension; the handler below sorts out
        // which of these may still pass by common name.
        VerifyDnsSubjectAltName(leaf, host);
        return Pki::LVT_Trusted;
    }
    catch (const std::runtime_error&)
    {
        // The common name counts only for a certificate without host names.
        try
        {
            if (!HasHostAltNames(*leaf) &&
                MatchHostNamePattern(GetCommonName(ToUtf8(leaf->GetSubjectText())), host))
                return Pki::LVT_Trusted;
        }
        catch (const std::runtime_error&)
        {
            // No common name: the host does not match.
        }
    }
    error = Pki::FormatTrustResult(Pki::LVT_DifferentSubject, status);
    return Pki::LVT_DifferentSubject;
}

// Returns on the first matching entry and throws in every other case. The certificate must not be
// null.
void CCertificatedUserManager::VerifyDnsSubjectAltName(
    const Pki::CountedPtr<Pki::X509Certificate>& certificate, const std::string& host)
{
    Pki::CountedPtr<Pki::X509ExtensionCollection> extensions = certificate->GetExtensions();
    if (!extensions || extensions->GetCount() == 0)
        throw std::runtime_error("VerifyDnsSubjectAltName: Certificate is missing extensions");
    Pki::CountedPtr<Pki::X509Extension> entry = extensions->Find("2.5.29.17");
    if (!entry)
        throw std::runtime_error("VerifyDnsSubjectAltName: Certificate is missing SubjectAltName extension");
    Pki::CountedPtr<Pki::ASN1> value = Pki::ASN1::Create(entry->GetValue(), true);
    if (!value)
        throw std::runtime_error(
            "VerifyDnsSubjectAltName: Certificate SubjectAltName extension data can not be retrieved");
    if (value->GetTag() != 0x30 || value->GetChildCount() == 0)
        throw std::runtime_error("VerifyDnsSubjectAltName: Invalid SubjectAltName extension");

    // Non-empty exactly when the host is an IP address; DNS entries then no longer match and only
    // iPAddress entries can.
    const std::string address = AddressBytes(host);
    std::string seen;
    bool supported = false;
    for (int64_t i = 0; i < value->GetChildCount(); ++i)
    {
        Pki::ASN1* name = value->GetChild(i);
        const Pki::ByteArray& content = name->GetContentView();
        // Built with an explicit length, since address bytes may contain zeros, as in 0A 00 00 01.
        // The comparison below covers the length too, so a 4-byte entry cannot match a 16-byte
        // host.
        const std::string text(reinterpret_cast<const char*>(content.Data()),
                               static_cast<size_t>(content.Length()));
        if (name->GetTag() == 0x82)
        {
            supported = true;
            seen += (seen.empty() ? "" : ",") + text;
            if (address.empty() && MatchHostNamePattern(text, host))
                return;
        }
        else if (name->GetTag() == 0x87 && !address.empty())
        {
            supported = true;
            Pki::GeneralName decoded;
            if (decoded.Decode(*name) && decoded.GetText())
                seen += (seen.empty() ? "" : ",") + std::string(decoded.GetText());
            // A scoped IPv6 host names a link, not the address the certificate names.
            if (text == address && host.find('%') == std::string::npos)
                return;
        }
    }
    // An iPAddress entry counts as supported only for an address host, so a named host against a
    // certificate with nothing else gets the second message.
    if (supported)
        throw std::runtime_error(
            "VerifyDnsSubjectAltName: Hostname does not match any supported record in "
            "certificate SubjectAltName extension (" +
            seen + ")");
    throw std::runtime_error(
        "VerifyDnsSubjectAltName: Certificate SubjectAltName extension does not have any supported records");
}

std::string CCertificatedUserManager::DescribeCertificate(
    const Pki::CountedPtr<Pki::X509Certificate>& certificate)
{
    if (!certificate)
        return {};
    // A failed thumbprint leaves the SHA256 field blank, so the rest of the description still
    // comes out.
    Pki::ByteArray digest;
    const std::string sha256 =
        certificate->ComputeThumbprint(kSha256, digest) ? Pki::ToHexString(digest) : "";
    std::string text = "Subject='" + ToUtf8(certificate->GetSubjectText()) + "', Issuer='" +
                       ToUtf8(certificate->GetIssuerText()) +
                       "', NotBefore=" + FormatTime(certificate->GetNotBefore()) +
                       ", NotAfter:" + FormatTime(certificate->GetNotAfter()) +
                       ", Serial=" + Pki::ToHexString(certificate->GetSerialNumber()) + ", SHA256=" + sha256;
    Pki::CountedPtr<Pki::X509ExtensionCollection> extensions = certificate->GetExtensions();
    if (extensions)
    {
        Pki::CountedPtr<Pki::X509Extension> subject = extensions->Find("2.5.29.14");
        Pki::ByteArray identifier;
        if (subject && Pki::SubjectKeyIdentifierExtension(*subject).GetKeyIdentifier(identifier) &&
            !identifier.IsEmpty())
            text += ", SubjectKeyIdentifier=" + Pki::ToHexString(identifier);
        Pki::CountedPtr<Pki::X509Extension> authority = extensions->Find("2.5.29.35");
        Pki::ByteArray authorityId;
        if (authority && Pki::AuthorityKeyIdentifierExtension(*authority).GetKeyIdentifier(authorityId) &&
            !authorityId.IsEmpty())
            text += ", AuthorityKeyIdentifier=" + Pki::ToHexString(authorityId);
    }
    return text;
}

void CCertificatedUserManager::SetProxySettings(std::optional<OnlineProxySettings> proxy)
{
    // The mutex covers Proxy alone among the settings; the other fields are read without it and
    // must not change after construction.
    std::lock_guard lock(m_proxyMutex);
    m_settings.Proxy = std::move(proxy);
}

void CCertificatedUserManager::SetDownloadSettings(DownloadSettings download)
{
    std::lock_guard lock(m_proxyMutex);
    m_download = std::move(download);
}

std::optional<OnlineProxySettings> CCertificatedUserManager::GetProxySettings() const
{
    std::lock_guard lock(m_proxyMutex);
    return m_settings.Proxy;
}

DownloadSettings CCertificatedUserManager::GetDownloadSettings() const
{
    std::lock_guard lock(m_proxyMutex);
    return m_download;
}

int32_t CCertificatedUserManager::VerifyChainOnline(const uint8_t* chain, size_t size, uint32_t& status)
{
    std::optional<OnlineProxySettings> proxy;
    DownloadSettings download;
    {
        // Copies are taken so that no lock is held during network traffic and both rounds see the
        // same settings.
        std::lock_guard lock(m_proxyMutex);
        proxy = m_settings.Proxy;
        download = m_download;
    }
    // Nothing is fetched without a trust list location and a product name and version for the user
    // agent; status is left as it was.
    if (m_settings.TrustListLocation.empty() || download.ProductType.empty() ||
        download.ProductVersion.empty())
        return Pki::LVT_InvalidParameter;
    const int32_t result = VerifyChainOnlineRound(chain, size, proxy ? &*proxy : nullptr, download, status);
    // The direct attempt needs all three: LVT_HttpError itself, a proxy that was used, and its
    // permission to go around it. The second result then replaces the first.
    if (result == Pki::LVT_HttpError && proxy && proxy->DirectFallback)
        return VerifyChainOnlineRound(chain, size, nullptr, download, status);
    return result;
}

int32_t CCertificatedUserManager::VerifyChainOnlineRound(const uint8_t* chain, size_t size,
                                                         const OnlineProxySettings* proxy,
                                                         const DownloadSettings& downloadSettings,
                                                         uint32_t& status) const
{
    // Later locals are given pointers to earlier ones, so the order matters: they are destroyed in
    // reverse, and each store goes before the client and the trust lists it was given.
    Pki::StaticUserAgentProvider agent(downloadSettings.ProductType, downloadSettings.ProductVersion);
    Pki::CertificateHttpClient client(&agent);
    if (proxy)
    {
        client.SetProxy(proxy->Host, proxy->Port);
        if (proxy->Credentials)
            client.SetProxyCredentials(proxy->Credentials->User, proxy->Credentials->Password);
    }
    // The trust lists themselves are verified against this store, which has no other store behind
    // it and is given m_roots.
    StoreGuard download{Pki::CreateVerificationStore(nullptr, false, kOnlineMode, &client, &m_roots)};
    ScratchDirectory cache;
    if (!download.Store || cache.Path().empty())
        return Pki::LVT_OutOfMemory;
    const int64_t now = std::time(nullptr);
    Pki::CTLCertStoreImpl trustLists;
    const std::string address = JoinAddress(m_settings.PkiEndpoint, m_settings.TrustListLocation);
    if (!trustLists.Init(address.c_str(), cache.Path().c_str(), download.Store, now, kOnlineFlags))
        return Pki::LVT_OutOfMemory;
    StoreGuard context{Pki::CreateVerificationStore(&trustLists, true, kOnlineMode, &client, &m_roots)};
    if (!context.Store)
        return Pki::LVT_OutOfMemory;
    status = 0;
    return Pki::VerifyEncodedChainPlain(context.Store, chain,
                                        static_cast<uint32_t>(std::min<size_t>(size, 0x1000000)), now,
                                        kOnlineFlags, &status);
}

// Reasons are appended to error, so notes about skipped authorities stay in front of them. An
// unreadable leaf throws instead of returning false.
bool CCertificatedUserManager::BuildCertificateChain(const std::vector<uint8_t>& leaf,
                                                     const std::vector<std::vector<uint8_t>>& authorities,
                                                     std::vector<uint8_t>& root, std::string& error)
{
    if (leaf.empty())
    {
        error += "Empty leaf certificate";
        return false;
    }
    ParseCertificate(leaf.data(), leaf.size());
    const std::vector<uint8_t> blob = MakeChainBlob(leaf, authorities, error);
    Pki::CountedPtr<Pki::X509CertificateCollection> certificates;
    const int32_t parsed = Pki::ParseChainData(
        blob.data(), static_cast<uint32_t>(std::min<size_t>(blob.size(), 0x1000000)), certificates);
    if (parsed != Pki::LVT_Trusted)
    {
        error += "ParseChain failed with " + Pki::FormatTrustResult(parsed, 0);
        return false;
    }
    if (!certificates || certificates->IsEmpty())
    {
        error += "Invalid or empty chain";
        return false;
    }
    Pki::X509Chain built(m_outgoing);
    built.SetExtraCertificates(certificates);
    if (built.Build(certificates->GetAt(0), kServerFlags, std::time(nullptr), nullptr) != 0)
    {
        error += "Build chain failed with " + Pki::FormatTrustResult(0, built.GetStatus());
        return false;
    }
    Pki::CountedPtr<Pki::X509Certificate> anchor = built.GetRoot();
    if (!anchor || anchor->GetEncoded().IsEmpty())
    {
        error += "Root CA DER retrieval failed";
        return false;
    }
    const Pki::ByteArray& der = anchor->GetEncoded();
    root.assign(der.Data(), der.Data() + der.Length());
    return true;
}

int32_t CCertificatedUserManager::CheckExpiration(const std::vector<uint8_t>& leaf,
                                                  const std::vector<std::vector<uint8_t>>& authorities,
                                                  int32_t days, ExpirationDetails& details,
                                                  std::string& error)
{
    return CheckExpiration(leaf, authorities, days, details, error, std::time(nullptr));
}

// The details are filled before the chain is verified, so they are usable with each returned code.
// The time is a parameter so that a caller can judge another moment.
int32_t CCertificatedUserManager::CheckExpiration(const std::vector<uint8_t>& leaf,
                                                  const std::vector<std::vector<uint8_t>>& authorities,
                                                  int32_t days, ExpirationDetails& details,
                                                  std::string& error, int64_t now)
{
    Pki::CountedPtr<Pki::X509Certificate> certificate = ParseCertificate(leaf.data(), leaf.size());
    details.Subject = ToUtf8(certificate->GetSubjectText());
    details.Issuer = ToUtf8(certificate->GetIssuerText());
    details.Serial = LowerHex(certificate->GetSerialNumber());
    details.NotBefore = ToUtcTime(certificate->GetNotBefore());
    details.NotAfter = ToUtcTime(certificate->GetNotAfter());

    const std::vector<uint8_t> blob = MakeChainBlob(leaf, authorities, error);
    const auto length = static_cast<uint32_t>(std::min<size_t>(blob.size(), 0x1000000));
    uint32_t status = 0;
    const int32_t result =
        Pki::VerifyEncodedChainPlain(m_outgoing, blob.data(), length, now, kServerFlags, &status);
    if (result != 0)
    {
        // Assigned, not appended: the verification result replaces the notes about skipped
        // authorities.
        error = Pki::FormatTrustResult(result, status);
        return kNotValidNow;
    }
    // Widened before multiplying: in 32 bits more than 24855 days would overflow.
    const int64_t horizon = now + static_cast<int64_t>(days) * kSecondsPerDay;
    // The leaf's own limits come first, with both end points still valid. A time error found by
    // the second verification is then put down to an authority.
    if (horizon < certificate->GetNotBefore() || horizon > certificate->GetNotAfter())
        return kLeafExpiresBeforeHorizon;
    status = 0;
    if (Pki::VerifyEncodedChainPlain(m_outgoing, blob.data(), length, horizon, kServerFlags, &status) != 0)
        return (status & Pki::X509CSF_NotTimeValid) ? kAuthorityExpiresBeforeHorizon : kNotValidAtHorizon;
    return kValid;
}

// Only marks the caches stale; the database is read again at the start of a later enumeration.
// There is no incoming adapter when incoming checks are off.
bool CCertificatedUserManager::InvalidateCertificateStores()
{
    if (m_incomingAdapter)
        m_incomingAdapter->Refresh(false);
    return m_outgoingAdapter->Refresh(false);
}

std::vector<Pki::CountedPtr<Pki::X509Certificate>> CCertificatedUserManager::GetTrustedCertificates()
{
    // Uses the same store that Authenticate would, and gives an empty vector when that store
    // returns no list.
    std::vector<Pki::CountedPtr<Pki::X509Certificate>> certificates;
    Pki::CountedPtr<Pki::X509CertificateCollection> list =
        (m_incoming ? m_incoming : m_outgoing)->GetCertificates(0);
    if (!list)
        return certificates;
    certificates.reserve(static_cast<size_t>(list->GetCount()));
    for (int64_t i = 0; i < list->GetCount(); ++i)
        certificates.push_back(list->GetAt(i));
    return certificates;
}

}  // namespace Brix::Common::Library::CertificateUserManager
