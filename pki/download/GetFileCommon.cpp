/*
 * Fetches a URL into a local file or a stream. The setters store values; Download or
 * DownloadToStream then picks a route by scheme, and both web schemes end in DownloadHttp, which
 * sends through SendRequest and copies the body with ReadBodyWithResume. These steps share
 * m_context, which SendRequest creates on first use and ReadBody reads from, so a body can be read
 * only after a request. Failures travel as exceptions, which the two retry loops catch and finally
 * rethrow. The members carry no lock, so one object serves one download at a time.
 */
#include "pki/download/GetFileCommon.h"

#include <boost/thread/thread.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "infrastructure/net/SslGlobalInit.h"
#include "infrastructure/net/TlsVerifier.h"
#include "kernel/interfaces/Logger.h"
#include "pki/download/Url.h"
#include "pki/download/UserAgentBuilder.h"

namespace Brix::Common::Library::GetFile
{
namespace
{

constexpr int kInfo = 2;
constexpr int kWarning = 3;
constexpr int kError = 4;
constexpr std::int32_t kKeepConnection = 4;
constexpr std::size_t kPiece = 4096;

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned. The comparison is case-sensitive.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

/// Holds one reference on the process-wide TLS initialisation.
struct CSslGlobalReference
{
    // Acquire and release are paired by the object's lifetime, so an exception during a download
    // still gives the reference back. Copying is deleted because a copy would release a reference
    // it never acquired.
    CSslGlobalReference() { Brix::Tls::AcquireSslGlobalInit(); }
    ~CSslGlobalReference() { Brix::Tls::ReleaseSslGlobalInit(); }
    CSslGlobalReference(const CSslGlobalReference&) = delete;
    CSslGlobalReference& operator=(const CSslGlobalReference&) = delete;
};

// The wait grows with the zero-based attempt number: attempt 0 retries at once, attempt 1 after
// 1000 ms. With three attempts these are the only two waits, since the last failure is rethrown
// instead.
void Pause(int attempt)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(attempt * 1000));
}

}  // namespace

// Binds the public object to the Unix implementation here, so users of GetFile.h need not include
// the implementation's header.
CGetFile::CGetFile(std::int32_t options, LoggerPtr logger)
    : m_impl(std::make_unique<Platform::Unix::CGetFileUnix>(options, std::move(logger)))
{
}

CGetFile::~CGetFile() = default;

CGetFileCommon::CGetFileCommon(std::int32_t options, LoggerPtr logger)
    : m_options(options), m_logger(std::move(logger)), m_operationId(m_random())
{
}

CGetFileCommon::~CGetFileCommon() = default;

// Without a logger the message is dropped. The operation id is drawn once per object, so it links
// the lines of one object, not of one download.
void CGetFileCommon::Log(int level, const std::string& message) const
{
    if (m_logger)
    {
        m_logger->Write(message + " [operation_id=" + std::to_string(m_operationId) + "]", level,
                        "GetFileCommon");
    }
}

// No setter clears m_proxySet, so after this call each request starts through the proxy, even if
// the host given is empty.
void CGetFileCommon::SetProxy(const std::string& host, int port, const std::string& user,
                              const std::string& password, bool fallback)
{
    m_proxySet = true;
    m_proxyHost = host;
    m_proxyPort = port;
    m_proxyUser = user;
    m_proxyPassword = password;
    m_proxyFallback = fallback;
}

void CGetFileCommon::SetUrl(const std::string& url, const std::string& destination)
{
    m_url = url;
    m_destination = destination;
    if (!StartsWith(url, "smb://") && !StartsWith(url, "http://") && !StartsWith(url, "https://") &&
        !StartsWith(url, "file://"))
    {
        throw std::runtime_error("GetFile: Unknown url scheme in '" + MaskUrl(url) + "'");
    }
}

void CGetFileCommon::SetUserAgent(const std::string& product, const std::string& version,
                                  const std::string& further, const std::string& last)
{
    // Builds one header line for direct requests and one for proxied ones, differing only in the
    // flag passed on. An empty product gives the default line for both and the other arguments are
    // ignored.
    const auto line = [&](bool proxy)
    {
        if (product.empty())
        {
            return std::string("User-Agent: brix\r\n");
        }
        char buffer[4096] = {};
        BuildUserAgent(buffer, sizeof(buffer), product.c_str(), version.c_str(), "brix", further.c_str(), "",
                       "", "", "", last.c_str(), proxy);
        return "User-Agent: " + std::string(buffer) + "\r\n";
    };
    m_userAgentHeader = line(false);
    m_proxyUserAgentHeader = line(true);
}

void CGetFileCommon::SetAuthToken(const std::string& token)
{
    m_authToken = token;
    m_tokenSet = true;
}

// The web routes return 0 when the file was written and HTTP_E_NOT_MODIFIED otherwise, so the
// comparison with 0 yields true or false; other outcomes throw. A local copy has no "not modified"
// case and returns true.
bool CGetFileCommon::Download(ResponseHeaders* responseHeaders)
{
    if (m_destination.empty())
    {
        throw std::runtime_error("GetFile: Destination path is not set");
    }
    if (StartsWith(m_url, "smb://"))
    {
        // There is no return after this call: the flow relies on DownloadSmb throwing.
        DownloadSmb();
    }
    if (StartsWith(m_url, "http://"))
    {
        return DownloadHttp(nullptr, RequestBody(), responseHeaders) == 0;
    }
    if (StartsWith(m_url, "https://"))
    {
        return DownloadHttps(nullptr, RequestBody(), responseHeaders) == 0;
    }
    if (StartsWith(m_url, "file://"))
    {
        DownloadLocalFile();
        return true;
    }
    throw std::runtime_error("GetFile: Unsupported or unknown url scheme in '" + MaskUrl(m_url) + "'");
}

// Needs no destination path and takes only the two web schemes; file and smb URLs throw here. This
// is also the route that can carry a request body, as Download passes an empty one.
bool CGetFileCommon::DownloadToStream(std::ostream& output, ResponseHeaders* responseHeaders,
                                      const RequestBody& body)
{
    if (StartsWith(m_url, "http://"))
    {
        return DownloadHttp(&output, body, responseHeaders) == 0;
    }
    if (StartsWith(m_url, "https://"))
    {
        return DownloadHttps(&output, body, responseHeaders) == 0;
    }
    throw std::runtime_error("GetFile: Unsupported or unknown url scheme in '" + MaskUrl(m_url) + "'");
}

void CGetFileCommon::DownloadSmb()
{
    throw std::runtime_error(
        "GetFile: Downloading file using 'smb://' scheme is not supported on this platform");
}

void CGetFileCommon::DownloadLocalFile()
{
    std::string source = m_url;
    const std::size_t scheme = source.find("file://");
    if (scheme != std::string::npos)
    {
        source.erase(scheme, 7);
    }
    std::error_code error;
    // The error_code overload does not throw, so a path that cannot be examined, for example for
    // lack of permission, gets the same message as a missing one. Failures of the copy itself
    // surface as the filesystem library's own exception.
    const auto status = std::filesystem::status(source, error);
    if (error || status.type() == std::filesystem::file_type::not_found)
    {
        throw std::runtime_error("GetFile: Source path '" + source + "' does not exist");
    }
    std::filesystem::copy_file(source, m_destination, std::filesystem::copy_options::overwrite_existing);
}

std::int32_t CGetFileCommon::DownloadHttps(std::ostream* output, const RequestBody& body,
                                           ResponseHeaders* headers)
{
    // Must outlive the whole exchange, body included, so it is taken before DownloadHttp and
    // released after it returns or throws. SendRequest works out from the URL itself whether to
    // use TLS.
    CSslGlobalReference reference;
    return DownloadHttp(output, body, headers);
}

// The parts are joined without separators, so the caller's extra headers, a custom user agent line
// and extraLine must each end in CRLF, or they would run into the next header.
std::string CGetFileCommon::BuildRequestHeaders(const std::string* extraLine, bool throughProxy) const
{
    // A proxied request falls back to the direct user agent line when SetUserAgent has never built
    // a proxy line.
    std::string headers =
        throughProxy && !m_proxyUserAgentHeader.empty() ? m_proxyUserAgentHeader : m_userAgentHeader;
    headers += m_extraHeaders;
    if (extraLine != nullptr)
    {
        headers += *extraLine;
    }
    // Tests the flag and not the text, so a token set to an empty string still sends the header.
    if (m_tokenSet)
    {
        headers += "x-auth-token: " + m_authToken + "\r\n";
    }
    if (m_spreadControl)
    {
        headers += "Varn-Spread-Control: yes; domain=production\r\n";
    }
    return headers;
}

// Static because the TLS hook is a plain function pointer; SendRequest passes the object as the
// context. A callback set by the user replaces the default check completely, it does not run in
// addition to it.
int TLS_HOOK_CALL CGetFileCommon::VerifyCertificateThunk(const void* chain, std::uint32_t length,
                                                         void* context, int reserved)
{
    auto* self = static_cast<CGetFileCommon*>(context);
    if (self == nullptr)
    {
        // Refused: a check without its download object cannot decide.
        return -1;
    }
    if (self->m_certificateCheck)
    {
        return self->m_certificateCheck(chain, length, self, reserved);
    }
    // The default check expects the host name in the context argument, so the object is swapped
    // for m_verifyHost here.
    return TlsDefaultVerify(chain, length, const_cast<char*>(self->m_verifyHost.c_str()), reserved);
}

// Performs one logical request, which may take up to three sends: the first, one resend on a kept
// connection, and one direct send after a proxy failure. It returns only for code 0 or
// HTTP_E_NOT_MODIFIED and throws for the rest, so callers need not examine other codes.
CGetFileCommon::SExchange CGetFileCommon::SendRequest(const RequestBody& body, const std::string* extraLine,
                                                      ResponseHeaders* headers)
{
    // Masked before parsing, so that even the message about an unparsable URL leaves out the user
    // info.
    const std::string url = MaskUrl(m_url);
    SDownloadTarget target;
    try
    {
        const CUrl parsed(m_url);
        target.host = parsed.Host();
        target.path = parsed.Path();
        target.https = parsed.Scheme() == "https";
        target.port = target.https ? 443 : 80;
        if (!parsed.Port().empty())
        {
            target.port = std::stoi(parsed.Port());
        }
    }
    catch (const std::exception& error)
    {
        throw std::runtime_error("GetFile: Error parsing location from url '" + url + "': " + error.what());
    }
    const std::string content = body ? body->first : std::string();
    const std::string contentType = body ? body->second : std::string("application/json");
    if (m_proxySet)
    {
        target.proxyHost = m_proxyHost;
        target.proxyPort = m_proxyPort;
        target.proxyUser = m_proxyUser;
        target.proxyPassword = m_proxyPassword;
    }
    // The name checked is that of the target, not of the proxy, so the certificate must match the
    // target on either route.
    m_verifyHost = target.host;
    const _HTTP_VERIFIER_A verifier{&CGetFileCommon::VerifyCertificateThunk, this};

    if (!m_context)
    {
        m_context = std::make_unique<CRequestContext>();
    }
    const auto send = [&](const SDownloadTarget& to, bool throughProxy)
    {
        return m_context->Send(m_method, to, content, contentType,
                               BuildRequestHeaders(extraLine, throughProxy), m_timeout,
                               target.https ? &verifier : nullptr);
    };
    SExchange exchange;
    exchange.code = send(target, m_proxySet);
    // One resend over the same route. If it fails too, its code goes on to the proxy fallback and
    // the error handling below.
    if (exchange.code == HTTP_E_INCOMPLETE && (m_options & kKeepConnection) != 0)
    {
        exchange.code = send(target, m_proxySet);
    }
    // Read before the fallback, because the next Send replaces the response and its status.
    const std::int32_t firstStatus = m_context->StatusCode();
    bool fellBack = false;
    std::int32_t previous = 0;
    // Any non-zero code of the proxied exchange leads to the direct request. The earlier code is
    // kept for the error text, as exchange.code now takes the direct result.
    if (m_proxySet && m_proxyFallback && exchange.code != 0)
    {
        previous = exchange.code;
        fellBack = true;
        SDownloadTarget direct = target;
        direct.proxyHost.clear();
        direct.proxyPort = 0;
        exchange.code = send(direct, false);
    }
    // Runs before the error handling, so the map can hold an ETag even when this call throws.
    // emplace does not overwrite: an ETag from an earlier attempt, or one left by the caller,
    // stays.
    if (headers != nullptr && !m_context->EntityTag().empty())
    {
        headers->emplace("ETag", m_context->EntityTag());
    }
    exchange.status = m_context->StatusCode();
    if (exchange.code == 0 || exchange.code == HTTP_E_NOT_MODIFIED)
    {
        return exchange;
    }

    const std::string suffix = "[error code: " + std::to_string(exchange.code) +
                               (fellBack ? ", previous: " + std::to_string(previous) : std::string()) + "]";
    switch (exchange.code)
    {
        case HTTP_E_HOST_NOT_FOUND:
            throw std::runtime_error("GetFile: Host '" + target.host + "' not found " + suffix);
        case HTTP_E_CONNECT_FAILED:
        case HTTP_E_SEND_FAILED:
            throw std::runtime_error("GetFile: Cannot connect to host '" + target.host + "' " + suffix);
        case HTTP_E_PROXY_NOT_FOUND:
        case HTTP_E_PROXY_UNREACHABLE:
            throw std::runtime_error("GetFile: Failed to connect to HTTP proxy server '" + m_proxyHost +
                                     "' (port: " + std::to_string(m_proxyPort) + ") " + suffix);
        case HTTP_E_NOT_FOUND:
            throw std::runtime_error("GetFile: Object '" + url + "' not found " + suffix);
        case HTTP_E_CERTIFICATE_REJECTED:
            throw std::runtime_error("GetFile: Certificate for host '" + target.host + "' (" + url +
                                     ") is invalid " + suffix);
        default:
            break;
    }
    std::string text =
        "GetFile: Failed to process HTTP request (error code: " + std::to_string(exchange.code);
    if (fellBack)
    {
        text += ", previous: " + std::to_string(previous);
    }
    // With a first status of 502 and a direct one of 503 the text reads "HTTP response code: 502
    // (fallback: 503)"; equal statuses are named once.
    if (firstStatus != 0)
    {
        text += ", HTTP response code: " + std::to_string(firstStatus);
    }
    if (exchange.status != 0 && exchange.status != firstStatus)
    {
        text += " (fallback: " + std::to_string(exchange.status) + ")";
    }
    throw std::runtime_error(text + ", url: '" + url + "')");
}

// Copies the current response until the client reports something other than 0, and leaves that
// code in progress.status. A broken transfer therefore does not throw; the caller compares the
// status with HTTP_E_END_OF_BODY.
void CGetFileCommon::ReadBody(std::ostream& output, DownloadProgress& progress)
{
    progress.status = 0;
    std::uint64_t length = 0;
    const int code = m_context ? m_context->ContentLength(length) : HTTP_E_NOT_READING;
    if (code != 0)
    {
        throw std::runtime_error("GetFile: Failed to extract content length with error: " +
                                 std::to_string(code));
    }
    // The first response sets the expected total. A resumed one must offer exactly the remainder:
    // with 1000 expected and 400 downloaded its length must be 600, otherwise the pieces would not
    // form one file. The total then stays 1000.
    if (progress.expected == 0 || progress.downloaded >= progress.expected)
    {
        progress.expected = length;
    }
    else if (progress.expected - progress.downloaded != length)
    {
        throw std::runtime_error(
            "GetFile: Failed to continue with download due to content size mismatch (expected=" +
            std::to_string(progress.expected - progress.downloaded) + ", current=" + std::to_string(length) +
            ")");
    }
    char buffer[kPiece];
    while (progress.status == 0)
    {
        // Lets another thread cancel the download between pieces. Boost's interruption exception
        // does not derive from std::exception, so the retry handlers do not catch it.
        boost::this_thread::interruption_point();
        std::size_t count = 0;
        progress.status = m_context->ReadBody(buffer, sizeof(buffer), count);
        if (progress.status != 0)
        {
            break;
        }
        output.write(buffer, static_cast<std::streamsize>(count));
        if (!output.good())
        {
            throw std::runtime_error("GetFile: Failed to write to output stream");
        }
        // Counted only after a good write, because this number becomes the start offset of the
        // next range request. The callback thus sees totals that carry on across resumes.
        progress.downloaded += count;
        if (m_progress)
        {
            m_progress(progress.downloaded, progress.expected);
        }
    }
}

void CGetFileCommon::ReadBodyWithResume(std::ostream& output, DownloadProgress& progress, SExchange exchange,
                                        const RequestBody& body, ResponseHeaders* headers)
{
    const std::string url = MaskUrl(m_url);
    // Outside the try block: an exception from the first read, such as a failed write, ends the
    // download without a resume.
    ReadBody(output, progress);
    for (int attempt = 0; attempt < m_attempts; ++attempt)
    {
        if (progress.status == HTTP_E_END_OF_BODY)
        {
            Log(kInfo, "Downloading of object " + url +
                           " passed, downloaded size : " + std::to_string(progress.downloaded) +
                           ", expected size: " + std::to_string(progress.expected));
            return;
        }
        Log(kWarning,
            "Creating partial downoloading request of object " + url + ", " + std::to_string(attempt) +
                ". attempt, downloaded size: " + std::to_string(progress.downloaded) + ", context status: " +
                std::to_string(progress.status) + ", expected size: " + std::to_string(progress.expected) +
                ", sendRequestStatus: " + std::to_string(exchange.code) + ", http reply code " +
                std::to_string(exchange.status));
        // Byte offsets start at 0, so after 400 bytes the next one wanted is number 400 and the
        // header reads "Range: bytes=400-".
        const std::string range = "Range: bytes=" + std::to_string(progress.downloaded) + "-\r\n";
        try
        {
            exchange = SendRequest(body, &range, headers);
            ReadBody(output, progress);
            Log(kInfo, "Partial download request of object " + url +
                           " finished. Downloaded size: " + std::to_string(progress.downloaded) +
                           ", context status: " + std::to_string(progress.status) +
                           ", expected size: " + std::to_string(progress.expected) +
                           ", sendRequestStatus: " + std::to_string(exchange.code) + ", http reply code " +
                           std::to_string(exchange.status));
        }
        catch (const std::exception& error)
        {
            if (attempt + 1 >= m_attempts)
            {
                Log(kError, "Failed Downoloading of object " + url +
                                ", downoloaded size: " + std::to_string(progress.downloaded) +
                                ", context status: " + std::to_string(progress.status) +
                                ", sendRequestStatus: " + std::to_string(exchange.code) +
                                ", http reply code " + std::to_string(exchange.status) +
                                ", error: " + error.what());
                throw;
            }
            Log(kWarning,
                "Partial download failed - trying again..., product: " + url + ", error: " + error.what());
            Pause(attempt);
        }
    }
}

std::int32_t CGetFileCommon::DownloadHttp(std::ostream* output, const RequestBody& body,
                                          ResponseHeaders* headers)
{
    const std::string url = MaskUrl(m_url);
    Log(kInfo, "Starting Download of object " + url);
    // Drops the connection context on each way out, exceptions included, unless option 4 asks to
    // keep it for the next download.
    struct CContextRelease
    {
        CGetFileCommon& self;
        ~CContextRelease()
        {
            if ((self.m_options & kKeepConnection) == 0)
            {
                self.m_context.reset();
            }
        }
    } release{*this};

    SExchange exchange;
    for (int attempt = 0; attempt < m_attempts; ++attempt)
    {
        try
        {
            exchange = SendRequest(body, nullptr, headers);
            break;
        }
        catch (const std::exception& error)
        {
            if (attempt + 1 >= m_attempts)
            {
                Log(kError, "Http request failed for " + url + " failed with error: " + error.what());
                throw;
            }
            Log(kWarning, "Http request failed for " + url + " failed with error: " + error.what() + ", " +
                              std::to_string(attempt) + ". attempt, retrying...");
            Pause(attempt);
        }
    }
    // Returns before the output file is opened, so an existing destination keeps its content.
    if (exchange.code == HTTP_E_NOT_MODIFIED)
    {
        return HTTP_E_NOT_MODIFIED;
    }
    DownloadProgress progress;
    if (output != nullptr)
    {
        ReadBodyWithResume(*output, progress, exchange, body, headers);
    }
    else
    {
        // Opened and truncated only once a request has succeeded. The same stream stays open over
        // all resumes, so later pieces are appended to the earlier ones.
        std::ofstream file(m_destination, std::ios::binary | std::ios::trunc);
        if (!file.is_open())
        {
            throw std::runtime_error("GetFile: Error opening output file '" + m_destination + "'");
        }
        ReadBodyWithResume(file, progress, exchange, body, headers);
        file.close();
    }
    // The resume loop can also run out of attempts without an exception, leaving a break code in
    // the status; this check turns that into a failure.
    if (progress.status != HTTP_E_END_OF_BODY)
    {
        throw std::runtime_error("GetFile: Error reading HTTP response data (" +
                                 std::to_string(progress.status) + ")");
    }
    return 0;
}

}  // namespace Brix::Common::Library::GetFile
