#pragma once
// The download client: fetches one file named by an http, https or file URL
// into a local path or an output stream, with entity tags, retries, resumed
// partial transfers, a proxy with direct fallback and a progress callback.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace Products::Common::Brix::TraceLog
{
class ILogger;
}

namespace Brix::Common::Library::GetFile
{

class IGetFile;

/// The body of a request and its content type.
using RequestBody = std::optional<std::pair<std::string, std::string>>;
using ResponseHeaders = std::map<std::string, std::string>;
using ProgressCallback = std::function<void(std::uint64_t downloaded, std::uint64_t expected)>;
/// Decides on the server's chain (entries of a 32-bit little-endian length
/// and DER bytes, leaf first) during the handshake; 0 accepts.
using CertificateCallback =
    std::function<int(const void* chain, std::uint32_t length, IGetFile* download, int reserved)>;
using LoggerPtr = std::shared_ptr<Products::Common::Brix::TraceLog::ILogger>;

class IGetFile
{
public:
    virtual ~IGetFile() = default;
    /// True when the file was written, false when the server answered "not modified".
    virtual bool Download(ResponseHeaders* responseHeaders) = 0;
    virtual bool DownloadToStream(std::ostream& output, ResponseHeaders* responseHeaders,
                                  const RequestBody& body) = 0;
    virtual void SetProxy(const std::string& host, int port, const std::string& user,
                          const std::string& password, bool fallback) = 0;
    virtual void SetUrl(const std::string& url, const std::string& destination) = 0;
    virtual void SetUserAgent(const std::string& product, const std::string& version,
                              const std::string& further, const std::string& last) = 0;
    virtual void SetAuthToken(const std::string& token) = 0;
    virtual void SetSpreadControl(bool on) = 0;
    virtual void SetProgressCallback(ProgressCallback callback) = 0;
    virtual void SetCertificateCallback(CertificateCallback callback) = 0;
    virtual void SetUserAgentHeader(const std::string& line) = 0;
    virtual void UsePost() = 0;
    virtual void UseGet() = 0;
    virtual void SetExtraHeaders(const std::string& lines) = 0;
    virtual void SetTimeout(int seconds) = 0;
};

/// The public download object; forwards every operation to its implementation.
class CGetFile final : public IGetFile
{
public:
    /// Option 4 keeps the connection context between requests and allows one
    /// resend of a request whose connection closed before the response head.
    CGetFile(std::int32_t options, LoggerPtr logger);
    ~CGetFile() override;

    bool Download(ResponseHeaders* responseHeaders) override { return m_impl->Download(responseHeaders); }
    bool DownloadToStream(std::ostream& output, ResponseHeaders* responseHeaders,
                          const RequestBody& body) override
    {
        return m_impl->DownloadToStream(output, responseHeaders, body);
    }
    void SetProxy(const std::string& host, int port, const std::string& user, const std::string& password,
                  bool fallback) override
    {
        m_impl->SetProxy(host, port, user, password, fallback);
    }
    void SetUrl(const std::string& url, const std::string& destination) override
    {
        m_impl->SetUrl(url, destination);
    }
    void SetUserAgent(const std::string& product, const std::string& version, const std::string& further,
                      const std::string& last) override
    {
        m_impl->SetUserAgent(product, version, further, last);
    }
    void SetAuthToken(const std::string& token) override { m_impl->SetAuthToken(token); }
    void SetSpreadControl(bool on) override { m_impl->SetSpreadControl(on); }
    void SetProgressCallback(ProgressCallback callback) override
    {
        m_impl->SetProgressCallback(std::move(callback));
    }
    void SetCertificateCallback(CertificateCallback callback) override
    {
        m_impl->SetCertificateCallback(std::move(callback));
    }
    void SetUserAgentHeader(const std::string& line) override { m_impl->SetUserAgentHeader(line); }
    void UsePost() override { m_impl->UsePost(); }
    void UseGet() override { m_impl->UseGet(); }
    void SetExtraHeaders(const std::string& lines) override { m_impl->SetExtraHeaders(lines); }
    void SetTimeout(int seconds) override { m_impl->SetTimeout(seconds); }

private:
    std::unique_ptr<IGetFile> m_impl;
};

}  // namespace Brix::Common::Library::GetFile
