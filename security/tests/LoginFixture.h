#pragma once
// The security module in a test kernel on the test database, with the
// installer's administrator "Administrator" given a password, the login
// clock and the minimum-duration sleeper in the test's hands and a second
// factor of the tests' own installed for both kinds.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "kernel/testing/LogCapture.h"
#include "messages/catalogue/Security.h"
#include "security/SecondFactor.h"
#include "security/testing/SecurityKernel.h"
#include "security/tests/ManualLoginClock.h"

namespace Brix::Testing
{

/// Accepts the one-time password kGoodCode; without it the factor stays
/// outstanding with an enrolment link. Locks after three wrong codes.
class CTestSecondFactor : public Brix::Security::Server::ISecondFactor
{
public:
    static constexpr const char* kGoodCode = "246810";
    static constexpr const char* kLink = "otpauth://totp/test-enrolment";

    bool Authenticate(bool& passed) override;
    void Unlock() override { locked = 0; }
    void Remove() override { state.clear(); }
    std::int32_t GetType() const override { return 2; }
};

class LoginTest : public ::testing::Test
{
protected:
    static constexpr const char* kPassword = "Correct horse 7 battery";
    static constexpr const char* kHost = "192.0.2.10";

    void SetUp() override;

    std::shared_ptr<Brix::Common::Message::Security::CAuthenticateUserRequest> Request(
        const std::string& user, const std::string& password, const std::string& code = "") const;
    /// Sends the log-in and waits for its answer; an error reply throws.
    std::shared_ptr<const Brix::Common::Message::Security::CAuthenticateUserResponse> LogIn(
        const std::shared_ptr<Brix::Common::Message::Security::CAuthenticateUserRequest>& request);
    std::shared_ptr<const Brix::Common::Message::Security::CAuthenticateUserResponse> LogIn(
        const std::string& user, const std::string& password, const std::string& code = "")
    {
        return LogIn(Request(user, password, code));
    }
    /// Switches the administrator's second factor on (the tests' own kind).
    void EnableSecondFactor();
    /// The lower-case hexadecimal digests of every stored refresh token.
    std::vector<std::string> StoredTokenDigests() const;
    /// Fails when a secret the test used reached the trace log or an audit
    /// record.
    void ExpectNoSecretLeaked(const std::vector<std::string>& secrets);
    /// The details of the audit records received so far.
    std::vector<std::string> AuditDetails();

    CLogCapture log;
    CSecurityKernel kernel;
    std::shared_ptr<CManualLoginClock> clock = std::make_shared<CManualLoginClock>();
    /// The rests the sleeper was asked to sleep.
    std::vector<std::chrono::nanoseconds> sleeps;
};

}  // namespace Brix::Testing
