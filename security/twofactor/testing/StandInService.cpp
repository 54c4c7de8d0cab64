/*
 * Plays the two-factor service for tests: a TLS server that answers Thrift calls over HTTP and
 * records what it was asked. The connection callback reads a request, adds it to the traffic and
 * passes it to Dispatch, which picks a handler by the request's path. Handlers are made anew for
 * each call and share one State, which the setters and getters of the service object use as well.
 * A client must authenticate first, because nearly every other call checks its session id against
 * those handed out. One mutex guards the State, and it must be free when a handler is called.
 */
#include "security/twofactor/testing/StandInService.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <sstream>

#include "infrastructure/net/testing/TestServers.h"
#include "security/twofactor/ClientService.h"
#include "security/twofactor/ProvisioningService.h"
#include "security/twofactor/SeedCoding.h"
#include "security/twofactor/SmsService.h"

namespace Brix::Testing
{
namespace rpc = zelkorsdk::internal::services;

// Shared by the service object, the connection callback and the handlers through shared_ptr, so it
// lives as long as the last of them. The two credentials are written before the server is created;
// later access to the other members takes the mutex.
struct StandInTwoFactorService::State
{
    mutable std::mutex mutex;
    std::string apiKey;
    std::string sharedSecret;
    bool deprovisionAnswer = true;
    bool smsCredits = true;
    bool dropConnections = false;
    bool versionSupported = true;
    int sessionCount = 0;
    // Ids are added by authenticate and not removed, so a session stays valid for the life of the
    // service.
    std::vector<std::string> sessions;
    std::map<std::string, StandInTwoFactorService::Enrolment> enrolments;
    std::vector<StandInTwoFactorService::Text> texts;
    std::vector<std::string> deprovisioned;
    std::string traffic;

    // The caller must already hold the mutex; this method reads the list without locking, as
    // std::mutex cannot be locked twice by one thread.
    void CheckSession(const std::string& sessionId) const
    {
        for (const auto& known : sessions)
            if (known == sessionId)
                return;
        rpc::SessionInvalid error;
        error.__set_reason("unknown session");
        throw error;
    }
};

namespace
{
using State = StandInTwoFactorService::State;

class ClientHandler : public rpc::ClientServiceIf
{
public:
    explicit ClientHandler(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    void ping(std::string& result, const std::string& value) override { result = value; }
    // Credentials are checked before the version, so a call wrong in both gets CredentialsInvalid.
    // Neither failure uses up a session number.
    void authenticate(std::string& result, const std::string& apiKey, const std::string& sharedSecret,
                      const rpc::ClientVersion& version) override
    {
        std::lock_guard lock(m_state->mutex);
        if (apiKey != m_state->apiKey || sharedSecret != m_state->sharedSecret)
        {
            rpc::CredentialsInvalid error;
            error.__set_reason("rejected");
            throw error;
        }
        // An empty internal version is refused even while versions are supported; the reason sent
        // back is the version the client gave.
        if (!m_state->versionSupported || version.internalVersion.empty())
        {
            rpc::VersionNotSupported error;
            error.__set_reason(version.internalVersion);
            throw error;
        }
        // The count rises before it is used, so the first session is "session-1".
        result = "session-" + std::to_string(++m_state->sessionCount);
        m_state->sessions.push_back(result);
    }

private:
    std::shared_ptr<State> m_state;
};

class ProvisioningHandler : public rpc::ProvisioningServiceIf
{
public:
    explicit ProvisioningHandler(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    // Takes no lock of its own: provisionForApp locks the same mutex, and a second lock in this
    // thread would not be allowed. The older form of the answer is just the link text.
    void provision(std::string& result, const std::string& sessionId,
                   const rpc::ProvisioningRequest& request) override
    {
        rpc::ProvisioningResult answer;
        provisionForApp(answer, sessionId, request);
        result = answer.resultText;
    }
    void getPhoneInstallUrl(std::string& result, const std::string& sessionId,
                            const std::string& provisionId) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->CheckSession(sessionId);
        result = "https://install.test/" + provisionId;
    }
    // Same outcome as provisionForApp, which does the locking and the session check.
    void provision2(rpc::ProvisioningResult& result, const std::string& sessionId,
                    const rpc::ProvisioningRequest& request) override
    {
        provisionForApp(result, sessionId, request);
    }
    // Accepts anything, without looking at the session.
    bool sendServerStatistics(const std::string&, const std::vector<rpc::ServerStatistic>&) override
    {
        return true;
    }
    // A refusal set by the test changes nothing in the State, so the enrolment can still be read
    // afterwards. When accepted, a number that was never enrolled is listed as deprovisioned too,
    // since erase ignores unknown keys.
    bool deProvision(const std::string& sessionId, const std::string& phoneNumber) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->CheckSession(sessionId);
        if (!m_state->deprovisionAnswer)
            return false;
        m_state->enrolments.erase(phoneNumber);
        m_state->deprovisioned.push_back(phoneNumber);
        return true;
    }
    // Checks the session but records nothing besides the traffic.
    bool provisionForSms(const std::string& sessionId, const rpc::ProvisionForSmsRequest&) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->CheckSession(sessionId);
        return true;
    }
    void provisionForApp(rpc::ProvisioningResult& result, const std::string& sessionId,
                         const rpc::ProvisioningRequest& request) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->CheckSession(sessionId);
        StandInTwoFactorService::Enrolment enrolment;
        enrolment.tokenData = request.tokenData;
        enrolment.name = request.name;
        // Built from the number of enrolments before this one plus one, and the latest session
        // number of the whole service. The first enrolment in the first session gives "1-1";
        // enrolling the same phone again in a second session gives "2-2", because the old entry
        // still counts.
        enrolment.link = "https://install.test/app/" + std::to_string(m_state->enrolments.size() + 1) + "-" +
                         std::to_string(m_state->sessionCount);
        // One enrolment per phone number: a new one replaces the old, so EnrolmentOf shows the
        // latest.
        m_state->enrolments[request.phoneNumber] = enrolment;
        result.__set_resultText(enrolment.link);
        result.__set_resultFlag(true);
    }

private:
    std::shared_ptr<State> m_state;
};

class SmsHandler : public rpc::SmsServiceIf
{
public:
    explicit SmsHandler(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    void sendSms(std::string& result, const std::string& sessionId, const std::string& phoneNumber,
                 const std::string& message) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->CheckSession(sessionId);
        // Checked after the session and before recording, so a message refused for lack of credits
        // does not show up in Texts.
        if (!m_state->smsCredits)
        {
            rpc::InsufficientSmsCredits error;
            error.__set_reason("no credits");
            throw error;
        }
        // Stored first and counted after, so the first message gets the id "sms-1".
        m_state->texts.push_back({phoneNumber, message});
        result = "sms-" + std::to_string(m_state->texts.size());
    }
    void queryStatus(std::string& result, const std::string& sessionId, const std::string&) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->CheckSession(sessionId);
        result = "delivered";
    }

private:
    std::shared_ptr<State> m_state;
};

std::string RequestPath(const std::string& head)
{
    const size_t start = head.find(' ');
    // Without a first space, start + 1 wraps round to 0 and the search finds nothing again, so the
    // result is empty and the request ends as a 404.
    const size_t end = head.find(' ', start + 1);
    return start == std::string::npos || end == std::string::npos ? ""
                                                                  : head.substr(start + 1, end - start - 1);
}

// Runs one Thrift call on the processor of the request's path.
std::string Dispatch(const std::shared_ptr<State>& state, const std::string& path, const std::string& body)
{
    using apache::thrift::protocol::TBinaryProtocol;
    using apache::thrift::transport::TMemoryBuffer;
    // COPY makes the buffer take its own copy of the bytes, so the const_cast does not lead to
    // writes into `body`.
    auto input = std::make_shared<TMemoryBuffer>(reinterpret_cast<uint8_t*>(const_cast<char*>(body.data())),
                                                 static_cast<uint32_t>(body.size()), TMemoryBuffer::COPY);
    auto output = std::make_shared<TMemoryBuffer>();
    auto in = std::make_shared<TBinaryProtocol>(input);
    auto out = std::make_shared<TBinaryProtocol>(output);
    // Stays unset for a path that has no service; the function then returns an empty text, which
    // the connection callback answers with 404.
    std::shared_ptr<apache::thrift::TProcessor> processor;
    if (path == "/business/api/client.php")
        processor = std::make_shared<rpc::ClientServiceProcessor>(std::make_shared<ClientHandler>(state));
    else if (path == "/business/api/provisioning.php")
        processor =
            std::make_shared<rpc::ProvisioningServiceProcessor>(std::make_shared<ProvisioningHandler>(state));
    else if (path == "/business/api/sms.php")
        processor = std::make_shared<rpc::SmsServiceProcessor>(std::make_shared<SmsHandler>(state));
    else
        return "";
    // Runs the handler, which locks the State itself. An exception declared for the method in the
    // Thrift service is written into the reply by the processor, so the client receives it as an
    // ordinary answer.
    processor->process(in, out, nullptr);
    return output->getBufferAsString();
}

// The app token's "Seed": "!" and the Base64 of the counter (8 bytes) and key.
std::string AppTokenBytes(const std::string& tokenData)
{
    // A phone without an enrolment has no token data, and read_json would throw on an empty text.
    if (tokenData.empty())
        return "";
    boost::property_tree::ptree token;
    std::istringstream stream(tokenData);
    boost::property_tree::read_json(stream, token);
    const std::string seed = token.get<std::string>("Seed");
    // Skips the leading "!", which is not part of the Base64 text.
    return seed.size() > 1 ? zelkorsdk::DecodeSeed(seed.substr(1)) : "";
}
}  // namespace

StandInTwoFactorService::StandInTwoFactorService(std::string apiKey, std::string sharedSecret,
                                                 const std::string& certificate)
    : m_state(std::make_shared<State>())
{
    m_state->apiKey = std::move(apiKey);
    m_state->sharedSecret = std::move(sharedSecret);
    // The callback captures this pointer rather than `this`, so it does not depend on the service
    // object itself.
    auto state = m_state;
    m_server = std::make_unique<TestServer>(
        [state](TestServer&, ServerConnection& connection)
        {
            // Serves one request after another on the same connection until the client stops
            // sending or the test asks for a drop.
            for (;;)
            {
                const std::string head = connection.ReadHead();
                if (head.empty())
                    return;
                const std::string body = connection.ReadBody(head);
                bool drop = false;
                {
                    // The lock ends with this block, before Dispatch, because the handlers take
                    // the same mutex. The request is recorded before the drop is decided, so
                    // AllTraffic also holds requests that got no reply.
                    std::lock_guard lock(state->mutex);
                    state->traffic += head + body;
                    drop = state->dropConnections;
                }
                if (drop)
                {
                    // Closes without any response, which lets a test see how the client handles a
                    // lost connection.
                    connection.Close();
                    return;
                }
                const std::string reply = Dispatch(state, RequestPath(head), body);
                if (reply.empty())
                    connection.Send(Response("404 Not Found", "", ""));
                else
                    connection.Send(Response("200 OK", "Content-Type: application/x-thrift\r\n", reply));
            }
        },
        MakeServerContext(certificate));
}

StandInTwoFactorService::~StandInTwoFactorService() = default;

int StandInTwoFactorService::Port() const
{
    return m_server->Port();
}

// Takes effect from the next deProvision call; enrolments made earlier stay as they are.
void StandInTwoFactorService::SetDeprovisionAnswer(bool answer)
{
    std::lock_guard lock(m_state->mutex);
    m_state->deprovisionAnswer = answer;
}

void StandInTwoFactorService::SetSmsCredits(bool available)
{
    std::lock_guard lock(m_state->mutex);
    m_state->smsCredits = available;
}

// Read once per request, so it also affects connections that are already open, from their next
// request on.
void StandInTwoFactorService::SetDropConnections(bool drop)
{
    std::lock_guard lock(m_state->mutex);
    m_state->dropConnections = drop;
}

void StandInTwoFactorService::SetVersionSupported(bool supported)
{
    std::lock_guard lock(m_state->mutex);
    m_state->versionSupported = supported;
}

// Returns a copy made under the lock, so the caller can go through it while the server keeps
// adding messages.
std::vector<StandInTwoFactorService::Text> StandInTwoFactorService::Texts() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->texts;
}

// An unknown phone gives an empty Enrolment instead of an error; AppKey and AppCounter rely on
// that.
StandInTwoFactorService::Enrolment StandInTwoFactorService::EnrolmentOf(const std::string& phoneNumber) const
{
    std::lock_guard lock(m_state->mutex);
    const auto found = m_state->enrolments.find(phoneNumber);
    return found == m_state->enrolments.end() ? Enrolment{} : found->second;
}

// Gives the raw key bytes, not Base64. No lock is taken here, since EnrolmentOf locks and returns
// a copy.
std::string StandInTwoFactorService::AppKey(const std::string& phoneNumber) const
{
    const std::string bytes = AppTokenBytes(EnrolmentOf(phoneNumber).tokenData);
    // The first eight bytes are the counter; without at least one byte after them there is no key,
    // and the result is empty.
    return bytes.size() > 8 ? bytes.substr(8) : "";
}

uint64_t StandInTwoFactorService::AppCounter(const std::string& phoneNumber) const
{
    const std::string bytes = AppTokenBytes(EnrolmentOf(phoneNumber).tokenData);
    uint64_t counter = 0;
    // Rebuilds the number from its most significant byte: six zero bytes, then 1 and 2, give 1 *
    // 256 + 2 = 258. The cast to unsigned char keeps bytes from 128 up from being sign-extended.
    // No enrolment gives 0, the same as a fresh counter.
    for (size_t i = 0; i < 8 && i < bytes.size(); ++i)
        counter = (counter << 8) | static_cast<unsigned char>(bytes[i]);
    return counter;
}

std::vector<std::string> StandInTwoFactorService::Deprovisioned() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->deprovisioned;
}

// Holds the requests, heads and bodies in the order they were read, but not the replies.
std::string StandInTwoFactorService::AllTraffic() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->traffic;
}

// Counts accepted logins only; refused ones do not raise it.
int StandInTwoFactorService::Sessions() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->sessionCount;
}
}  // namespace Brix::Testing
