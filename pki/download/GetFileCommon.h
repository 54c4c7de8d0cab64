/*
 * Holds the settings and connection state of a download and declares the steps that work on them.
 * SetUrl must come before a download; the other setters are optional and their values persist
 * across downloads. DownloadProgress carries the byte counts from one response to the next, while
 * SExchange describes the latest request only.
 */
#pragma once
// The download client's implementation: scheme dispatch, the HTTP exchange
// with retries, proxy fallback and entity tags, and the body copy that
// resumes a broken transfer with byte ranges.

#include <cstdint>
#include <random>

#include "pki/download/DownloadTransport.h"
#include "pki/download/GetFile.h"

namespace Brix::Common::Library::GetFile
{

/// The state of one download.
struct DownloadProgress
{
    // The last body read's code: 0 while data flows, HTTP_E_END_OF_BODY when complete, another
    // value after a break.
    std::int32_t status = 0;
    // The total for the whole file, not for the current response; 0 means that no response has set
    // it yet.
    std::uint64_t expected = 0;
    std::uint64_t downloaded = 0;
};

class CGetFileCommon : public IGetFile
{
public:
    CGetFileCommon(std::int32_t options, LoggerPtr logger);
    ~CGetFileCommon() override;

    bool Download(ResponseHeaders* responseHeaders) override;
    bool DownloadToStream(std::ostream& output, ResponseHeaders* responseHeaders,
                          const RequestBody& body) override;
    void SetProxy(const std::string& host, int port, const std::string& user, const std::string& password,
                  bool fallback) override;
    void SetUrl(const std::string& url, const std::string& destination) override;
    void SetUserAgent(const std::string& product, const std::string& version, const std::string& further,
                      const std::string& last) override;
    void SetAuthToken(const std::string& token) override;
    void SetSpreadControl(bool on) override { m_spreadControl = on; }
    void SetProgressCallback(ProgressCallback callback) override { m_progress = std::move(callback); }
    void SetCertificateCallback(CertificateCallback callback) override
    {
        m_certificateCheck = std::move(callback);
    }
    void SetUserAgentHeader(const std::string& line) override { m_userAgentHeader = line; }
    void UsePost() override { m_method = 1; }
    void UseGet() override { m_method = 0; }
    void SetExtraHeaders(const std::string& lines) override { m_extraHeaders = lines; }
    void SetTimeout(int seconds) override { m_timeout = seconds; }

    // The scheme handlers are virtual, so a platform class can replace one without touching the
    // dispatch in Download.
    virtual void DownloadSmb();
    virtual void DownloadLocalFile();
    virtual std::int32_t DownloadHttp(std::ostream* output, const RequestBody& body,
                                      ResponseHeaders* headers);
    virtual std::int32_t DownloadHttps(std::ostream* output, const RequestBody& body,
                                       ResponseHeaders* headers);

private:
    struct SExchange
    {
        // The HTTP client's result code, with 0 for success; the field below is the server's
        // response status, 0 when no response arrived.
        std::int32_t code = 0;
        std::int32_t status = 0;
    };

    std::string BuildRequestHeaders(const std::string* extraLine, bool throughProxy) const;
    SExchange SendRequest(const RequestBody& body, const std::string* extraLine, ResponseHeaders* headers);
    void ReadBody(std::ostream& output, DownloadProgress& progress);
    // The exchange is taken by value: resumed requests overwrite this copy for the log lines and
    // the caller's stays as it was.
    void ReadBodyWithResume(std::ostream& output, DownloadProgress& progress, SExchange exchange,
                            const RequestBody& body, ResponseHeaders* headers);
    void Log(int level, const std::string& message) const;
    static int TLS_HOOK_CALL VerifyCertificateThunk(const void* chain, std::uint32_t length, void* context,
                                                    int reserved);

    std::string m_url;
    std::string m_destination;
    std::int32_t m_options;
    std::string m_extraHeaders;
    std::string m_authToken;
    bool m_tokenSet = false;
    bool m_spreadControl = false;
    // 0 after UseGet and 1 after UsePost, passed unchanged to Send.
    std::uint8_t m_method = 0;
    bool m_proxySet = false;
    std::string m_proxyHost;
    std::int32_t m_proxyPort = 0;
    std::string m_proxyUser;
    std::string m_proxyPassword;
    bool m_proxyFallback = false;
    std::int32_t m_timeout = 60;
    // Null until the first request, and again after each HTTP download unless option 4 is set.
    std::unique_ptr<CRequestContext> m_context;
    std::string m_userAgentHeader = "User-Agent: brix\r\n";
    std::string m_proxyUserAgentHeader;
    LoggerPtr m_logger;
    // Must stay declared before m_operationId, which the constructor draws from it; members are
    // initialised in declaration order.
    std::random_device m_random{"default"};
    std::uint32_t m_operationId;
    ProgressCallback m_progress;
    CertificateCallback m_certificateCheck;
    // Bounds the first request and the resume loop separately, so one download can use up both
    // allowances.
    std::int32_t m_attempts = 3;
    // A member so that the name outlives the handshake in which the certificate thunk reads it.
    std::string m_verifyHost;
};

namespace Platform::Unix
{
// Overrides nothing, so an smb URL ends in the base class's exception.
class CGetFileUnix final : public CGetFileCommon
{
public:
    using CGetFileCommon::CGetFileCommon;
};
}  // namespace Platform::Unix

}  // namespace Brix::Common::Library::GetFile
