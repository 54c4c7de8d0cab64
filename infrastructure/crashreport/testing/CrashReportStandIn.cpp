/*
 * Plays the crash service for tests. For each request with a body, the connection handler splits
 * the form, stores it, wakes waiting tests and answers with the next text from the ask or the full
 * script. One mutex guards the scripts, their positions and the stored forms, since tests read and
 * change them while the server is running. Scripts should be set before the client under test
 * starts sending.
 */
#include "infrastructure/crashreport/testing/CrashReportStandIn.h"

#include <strings.h>

#include <chrono>

#include <stdexcept>

#include "infrastructure/crashreport/FormUpload.h"
#include "infrastructure/net/HttpClient.h"
#include "infrastructure/net/TlsVerifier.h"
#include "infrastructure/net/testing/TestCertificates.h"
#include "infrastructure/net/testing/TestServers.h"

namespace Brix::Testing
{

CrashReportStandIn::CrashReportStandIn()
{
    if (HttpInitialize(0) != HTTP_OK)
    {
        throw std::runtime_error("cannot set up the TLS engine");
    }
    TlsSetTrustLocations((CertificateDirectory() + "/ca.pem").c_str(), nullptr);
    // The handler uses the mutex, scripts and forms through this. The server is declared as the
    // last member, so it is created after them and destroyed before them.
    m_server = std::make_unique<TestServer>(
        [this](TestServer& server, ServerConnection& connection)
        {
            // One connection may carry several requests; an empty head ends it.
            for (;;)
            {
                const std::string head = connection.ReadHead();
                if (head.empty())
                {
                    return;
                }
                const std::string body = connection.ReadBody(head);
                server.Record(head + body);
                // The probe is recorded by the server but not stored as a form, so it does not
                // count in Forms() or WaitForForms().
                if (body.empty())
                {
                    connection.Send(Response("200 OK", "", ""));
                    continue;
                }
                ReceivedForm form = Parse(head, body);
                const bool ask = form.IsAsk();
                {
                    // The lock has to end with this block, because NextReply locks the same mutex,
                    // which is not recursive.
                    std::lock_guard lock(m_mutex);
                    m_forms.push_back(form);
                }
                // Waiters wake before the reply is sent, so a test can see a form whose client is
                // still waiting for its answer.
                m_arrived.notify_all();
                connection.Send(Response("200 OK", "Content-Type: text/plain\r\n", NextReply(ask)));
            }
        },
        MakeServerContext("server"));
}

// Defined here because the header merely declares TestServer, and unique_ptr needs the full type
// to delete it.
CrashReportStandIn::~CrashReportStandIn() = default;

// Starts again at the first reply, however many were used before.
void CrashReportStandIn::ScriptAsk(std::vector<std::string> replies)
{
    std::lock_guard lock(m_mutex);
    m_ask = std::move(replies);
    m_askIndex = 0;
}

void CrashReportStandIn::ScriptFull(std::vector<std::string> replies)
{
    std::lock_guard lock(m_mutex);
    m_full = std::move(replies);
    m_fullIndex = 0;
}

std::string CrashReportStandIn::NextReply(bool ask)
{
    std::lock_guard lock(m_mutex);
    auto& script = ask ? m_ask : m_full;
    auto& index = ask ? m_askIndex : m_fullIndex;
    // Two replies are used as 0, 1, 1, 1 and so on. With an empty script the subtraction wraps
    // around and at() throws.
    const std::string reply = script.at(std::min(index, script.size() - 1));
    ++index;
    return reply;
}

int CrashReportStandIn::Port() const
{
    return m_server->Port();
}

// Sets the HTTPS port alone, so a client has to keep HTTPS switched on to get here.
Products::Common::Brix::CrashReport::CrashReportServiceSettings CrashReportStandIn::Service() const
{
    Products::Common::Brix::CrashReport::CrashReportServiceSettings service;
    service.host = "localhost";
    service.httpsPort = static_cast<std::uint16_t>(Port());
    return service;
}

// Returns a copy, which stays stable while further forms arrive.
std::vector<ReceivedForm> CrashReportStandIn::Forms()
{
    std::lock_guard lock(m_mutex);
    return m_forms;
}

std::vector<ReceivedForm> CrashReportStandIn::WaitForForms(std::size_t count)
{
    std::unique_lock lock(m_mutex);
    // The result of the wait is dropped: after a timeout the caller gets fewer forms than it asked
    // for and has to check the size.
    m_arrived.wait_for(lock, std::chrono::seconds(10), [&] { return m_forms.size() >= count; });
    return m_forms;
}

ReceivedForm CrashReportStandIn::Parse(const std::string& head, const std::string& body)
{
    ReceivedForm form;
    form.head = head;
    form.body = body;
    const std::string marker = "boundary=";
    const auto at = head.find(marker);
    // Without a boundary the form has no fields, so IsAsk() is true for it.
    if (at == std::string::npos)
    {
        return form;
    }
    // The body puts two dashes before the declared boundary: "boundary=XYZ" is searched as
    // "--XYZ".
    const std::string boundary =
        "--" + head.substr(at + marker.size(), head.find("\r\n", at) - at - marker.size());
    std::size_t position = 0;
    while ((position = body.find(boundary, position)) != std::string::npos)
    {
        position += boundary.size();
        // Two more dashes after the boundary mark the end of the form.
        if (body.compare(position, 2, "--") == 0)
        {
            break;
        }
        const auto headEnd = body.find("\r\n\r\n", position);
        const auto nameAt = body.find("name=\"", position);
        if (headEnd == std::string::npos || nameAt == std::string::npos)
        {
            break;
        }
        // The 6 is the length of the text name=" including its quote.
        const auto nameEnd = body.find('"', nameAt + 6);
        const std::string name = body.substr(nameAt + 6, nameEnd - nameAt - 6);
        const auto contentStart = headEnd + 4;
        // The line break before a boundary belongs to the delimiter, so it is cut from the
        // content; line breaks inside the content stay.
        auto next = body.find("\r\n" + boundary, contentStart);
        if (next == std::string::npos)
        {
            next = body.size();
        }
        form.names.push_back(name);
        // For a repeated name, the list keeps both entries and the map keeps the later content.
        form.fields[name] = body.substr(contentStart, next - contentStart);
        position = next;
    }
    return form;
}

std::string UnscrambleText(const std::string& content)
{
    std::string plain = content;
    // The text variant is its own inverse.
    Products::Common::Brix::CrashReport::ScrambleText(
        Products::Common::Brix::CrashReport::DefaultCrashScrambleKey(),
        reinterpret_cast<unsigned char*>(plain.data()), plain.size(), 0);
    return plain;
}

}  // namespace Brix::Testing
