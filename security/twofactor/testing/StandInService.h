#pragma once
// A stand-in for the two-factor service in tests: the service's Thrift
// interface served over HTTP on a loopback TLS port with a test certificate,
// holding its accounts, enrolled tokens and sent texts in memory. It can
// reject the API credentials, refuse texts for want of credits, answer
// deprovisioning with false and drop connections without an answer.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Brix::Testing
{
class TestServer;

class StandInTwoFactorService
{
public:
    struct Text
    {
        std::string phoneNumber;
        std::string message;
    };
    struct Enrolment
    {
        std::string tokenData;  ///< the app token document as sent
        std::string name;
        std::string link;  ///< the link handed back
    };

    /// Serves with the named test certificate (see TestCertificates.h):
    /// "server" is issued by the test CA for localhost and 127.0.0.1.
    StandInTwoFactorService(std::string apiKey, std::string sharedSecret,
                            const std::string& certificate = "server");
    ~StandInTwoFactorService();

    int Port() const;

    void SetDeprovisionAnswer(bool answer);
    void SetSmsCredits(bool available);
    /// Connections are closed after the request is read, with no answer.
    void SetDropConnections(bool drop);
    void SetVersionSupported(bool supported);

    std::vector<Text> Texts() const;
    /// The last enrolment of a phone number; empty when there is none.
    Enrolment EnrolmentOf(const std::string& phoneNumber) const;
    /// The HOTP key and counter that the app of `phoneNumber` received.
    std::string AppKey(const std::string& phoneNumber) const;
    uint64_t AppCounter(const std::string& phoneNumber) const;
    std::vector<std::string> Deprovisioned() const;
    /// The request bodies as they came, for checks that nothing leaks.
    std::string AllTraffic() const;
    int Sessions() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::unique_ptr<TestServer> m_server;
};
}  // namespace Brix::Testing
