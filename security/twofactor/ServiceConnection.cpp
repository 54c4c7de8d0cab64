/*
 * Carries the client's calls to the two-factor service over Thrift. Building a proxy copies the
 * current endpoint and stacks TLS socket, HTTP transport and binary protocol, but connects
 * nothing; each operation opens the transport, makes its call and closes it again.
 * client_service_proxy has to run first, because the session identifier it obtains is what the
 * provisioning and SMS proxies are built with. Failures of a call are turned into the client's own
 * exceptions, with the text chosen by ServiceErrorText.
 */
#include "security/twofactor/ServiceConnection.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/THttpClient.h>

#include <cstdlib>
#include <mutex>

#include "security/twofactor/ClientLog.h"
#include "security/twofactor/ClientService.h"
#include "security/twofactor/Exceptions.h"
#include "security/twofactor/ProvisioningService.h"
#include "security/twofactor/SmsService.h"
#include "security/twofactor/SslSocket.h"

namespace zelkorsdk::internal::services
{
namespace
{
constexpr const char* kDefaultTExceptionText = "Default TException.";

std::mutex g_endpointMutex;

// The service lies outside this system: its host and port come from the
// environment of the server process (BRIX_TWOFACTOR_SERVICE_HOST,
// BRIX_TWOFACTOR_SERVICE_PORT), else a host name that never resolves, so
// that nothing is sent anywhere until a deployment names the service.
ServiceEndpoint InitialEndpoint()
{
    ServiceEndpoint endpoint{"twofactor.zelkor.invalid", 443};
    if (const char* host = std::getenv("BRIX_TWOFACTOR_SERVICE_HOST"); host && *host)
        endpoint.host = host;
    if (const char* port = std::getenv("BRIX_TWOFACTOR_SERVICE_PORT"); port && *port)
    {
        // Text that is not a number yields 0 and, like 70000, falls outside the range, so port 443
        // stays.
        const int value = std::atoi(port);
        if (value > 0 && value < 65536)
            endpoint.port = value;
    }
    return endpoint;
}

// The environment is read once, at the first use; later changes to the variables have no effect.
// The caller must hold g_endpointMutex for as long as it uses the reference.
ServiceEndpoint& Endpoint()
{
    static ServiceEndpoint endpoint = InitialEndpoint();
    return endpoint;
}
}  // namespace

void SetServiceEndpoint(const ServiceEndpoint& endpoint)
{
    std::lock_guard lock(g_endpointMutex);
    Endpoint() = endpoint;
}

// Returns a copy made under the lock, so the caller's host and port belong together even if
// another thread sets a new endpoint.
ServiceEndpoint CurrentServiceEndpoint()
{
    std::lock_guard lock(g_endpointMutex);
    return Endpoint();
}

std::string ServiceErrorText(const std::exception& error)
{
    // The order matters: the declared exceptions are also std::exception objects, so they have to
    // be picked out before the general what() is used.
    if (dynamic_cast<const CredentialsInvalid*>(&error) || dynamic_cast<const VersionNotSupported*>(&error) ||
        dynamic_cast<const SessionInvalid*>(&error) || dynamic_cast<const InsufficientSmsCredits*>(&error))
        return kDefaultTExceptionText;
    return error.what();
}

// The endpoint is fixed here for the life of the connection; a later SetServiceEndpoint affects
// only proxies built afterwards.
service_connection::service_connection(std::string path, std::string sessionId)
    : m_path(std::move(path)), m_sessionId(std::move(sessionId))
{
    const ServiceEndpoint endpoint = CurrentServiceEndpoint();
    m_host = endpoint.host;
    m_port = endpoint.port;
    // Must come before the socket: constructing the factory initialises the TLS library if needed,
    // and destroying the last one may shut it down. The member is declared ahead of protocol,
    // socket and transport and is therefore released after them.
    m_prep_ssl_factory = std::make_shared<TSSLSocketFactory>();
    m_socket = m_prep_ssl_factory->createSocket(m_host, m_port);
    m_transport = std::make_shared<apache::thrift::transport::THttpClient>(m_socket, m_host, m_path);
    // Strict headers written, both header forms read, no length limits.
    m_protocol = std::make_shared<apache::thrift::protocol::TBinaryProtocol>(m_transport, 0, 0, false, true);
}

service_connection::~service_connection()
{
    // An exception leaving a destructor would end the process, so one from closing is swallowed
    // here.
    try
    {
        if (m_transport && m_transport->isOpen())
            m_transport->close();
    }
    catch (const std::exception&)
    {
        // Closing after a failed call; the call's own error has been reported.
    }
}

client_service_proxy::client_service_proxy() : service_connection("/business/api/client.php", "") {}

// The session identifier starts empty and is filled in by the authenticate call; read it through
// session_id() only after this has returned normally. Rejected credentials are caught ahead of the
// general handler, which would otherwise report them as a security failure.
void client_service_proxy::open_session(const std::string& apiKey, const std::string& sharedSecret)
{
    try
    {
        ClientServiceClient client(m_protocol);
        m_transport->open();
        ClientVersion version;
        version.__set_internalVersion("0.0.0-beta0-0000000");
        version.__set_platform("CPP-LINUXGCC");
        client.authenticate(m_sessionId, apiKey, sharedSecret, version);
        // Lies inside the try block, so an error while closing is also reported as a failed
        // authentication, although the identifier has already been received.
        m_transport->close();
    }
    catch (const CredentialsInvalid& error)
    {
        LogError("Invalid credentials: " + ServiceErrorText(error));
        throw exceptions::zelkorsdk_exception_invalid_api_credentials();
    }
    catch (const std::exception& error)
    {
        const std::string text = "Authenticate for application failed : " + ServiceErrorText(error);
        LogError(text);
        throw exceptions::zelkorsdk_exception_security(text);
    }
}

provisioning_service_proxy::provisioning_service_proxy(std::string sessionId)
    : service_connection("/business/api/provisioning.php", std::move(sessionId))
{
}

// False is an answer of the service, not a failure of the call; failures are logged and thrown.
bool provisioning_service_proxy::deprovision(const std::string& phoneNumber)
{
    try
    {
        ProvisioningServiceClient client(m_protocol);
        m_transport->open();
        const bool answer = client.deProvision(m_sessionId, phoneNumber);
        m_transport->close();
        return answer;
    }
    catch (const std::exception& error)
    {
        LogError("Deprovision failed for user with mobile number: " + phoneNumber + ".");
        throw exceptions::zelkorsdk_exception_provisioning_communication("DeProvision failed : " +
                                                                         ServiceErrorText(error));
    }
}

sms_service_proxy::sms_service_proxy(std::string sessionId)
    : service_connection("/business/api/sms.php", std::move(sessionId))
{
}

// The identifier the service gives the message is received because the call returns it, but it is
// not passed on. Unlike deprovision, a failure is only thrown and leaves no log line here.
void sms_service_proxy::send_sms(const std::string& phoneNumber, const std::string& message)
{
    try
    {
        SmsServiceClient client(m_protocol);
        m_transport->open();
        std::string messageId;
        client.sendSms(messageId, m_sessionId, phoneNumber, message);
        m_transport->close();
    }
    catch (const std::exception& error)
    {
        throw exceptions::zelkorsdk_exception_provisioning_communication("Send sms service failed : " +
                                                                         ServiceErrorText(error));
    }
}
}  // namespace zelkorsdk::internal::services
