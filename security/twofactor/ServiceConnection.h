#pragma once
// The connections of the two-factor client to the two-factor service: one
// per service path, each a TLS socket under Thrift's HTTP client transport
// under the binary protocol. A proxy lives for one operation; opening a
// session and calling a provisioning or SMS method therefore makes two TLS
// connections.
#include <cstdint>
#include <memory>
#include <string>

namespace apache::thrift::protocol
{
class TProtocol;
}
namespace apache::thrift::transport
{
class TTransport;
}

namespace zelkorsdk::internal::services
{
class TSSLSocket;
class TSSLSocketFactory;

/// Where the service is reached: a host name (also the name its certificate
/// must carry) and a port. Process-wide, first taken from the environment
/// (BRIX_TWOFACTOR_SERVICE_HOST, BRIX_TWOFACTOR_SERVICE_PORT, default 443);
/// read when a proxy is built.
struct ServiceEndpoint
{
    std::string host;
    int32_t port = 443;
};
void SetServiceEndpoint(const ServiceEndpoint& endpoint);
ServiceEndpoint CurrentServiceEndpoint();

class service_connection
{
public:
    service_connection(std::string path, std::string sessionId);
    ~service_connection();
    service_connection(const service_connection&) = delete;
    service_connection& operator=(const service_connection&) = delete;

    const std::shared_ptr<apache::thrift::protocol::TProtocol>& protocol() const { return m_protocol; }
    const std::shared_ptr<apache::thrift::transport::TTransport>& transport() const { return m_transport; }
    const std::string& session_id() const { return m_sessionId; }

protected:
    std::string m_host;
    int32_t m_port;
    std::string m_path;
    std::shared_ptr<TSSLSocketFactory> m_prep_ssl_factory;
    std::shared_ptr<apache::thrift::protocol::TProtocol> m_protocol;
    std::shared_ptr<TSSLSocket> m_socket;
    std::shared_ptr<apache::thrift::transport::TTransport> m_transport;
    std::string m_sessionId;
};

class client_service_proxy : public service_connection
{
public:
    client_service_proxy();
    /// Authenticates with the API credentials and keeps the session
    /// identifier. Rejected credentials raise
    /// zelkorsdk_exception_invalid_api_credentials, every other failure
    /// zelkorsdk_exception_security.
    void open_session(const std::string& apiKey, const std::string& sharedSecret);
};

class provisioning_service_proxy : public service_connection
{
public:
    explicit provisioning_service_proxy(std::string sessionId);
    /// The service's answer; failures raise
    /// zelkorsdk_exception_provisioning_communication.
    bool deprovision(const std::string& phoneNumber);
};

class sms_service_proxy : public service_connection
{
public:
    explicit sms_service_proxy(std::string sessionId);
    /// Failures raise zelkorsdk_exception_provisioning_communication.
    void send_sms(const std::string& phoneNumber, const std::string& message);
};

/// The text an error of a service call is reported with: the service's
/// declared exceptions all read "Default TException.", whatever reason they
/// carry; every other error its own text.
std::string ServiceErrorText(const std::exception& error);
}  // namespace zelkorsdk::internal::services
