/*
 * Prepares a running security module for the log-in tests and gives them the steps they share:
 * building and sending a log-in, switching the second factor on, and reading back stored token
 * digests and audit details. SetUp starts the kernel first, then replaces the clock, the sleeper
 * and the second factors in the module, and last writes the administrator's password straight into
 * the database. Log-ins then run through the module's message interface, while the checks read the
 * database, the captured log and the received audit events.
 */
#include "security/tests/LoginFixture.h"

#include <boost/algorithm/hex.hpp>

#include "database/testing/ResultRows.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/UuidLiteral.h"
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "kernel/module/AuditLog.h"
#include "kernel/module/InterModuleException.h"
#include "messages/logs/EventLogReceived.h"
#include "security/ServerSecurityModule.h"

namespace Brix::Testing
{

namespace Msg = Brix::Common::Message;
using Brix::Security::Server::SecondFactorKind;

// Works as a small state machine: an empty state means not enrolled, "enrolled" means a good code
// was given, and each "x" after it is one wrong code since. A good code resets the count.
bool CTestSecondFactor::Authenticate(bool& passed)
{
    // Checked before the code is compared, so even kGoodCode is refused while the lock stands.
    if (locked != 0)
        throw Brix::Common::Module::CLocalizedException(
            "Perform: User is locked out from two factor authentication", 0x100000801);
    passed = Otp == kGoodCode;
    SecondFactorRequired = !passed;
    // While not enrolled, a missing or wrong code just offers the link and is not counted towards
    // the lock.
    const bool enrolling = state.empty();
    if (passed)
    {
        appLink.clear();
        state = "enrolled";
    }
    else if (enrolling)
    {
        appLink = kLink;
    }
    else if (!Otp.empty())
    {
        // Three wrong codes in a row lock: the count lives in the state.
        state += "x";
        // From "enrolled", three wrong codes give "enrolledx", "enrolledxx" and "enrolledxxx". The
        // third sets the lock but this call still returns normally; the exception above comes with
        // the next call.
        if (state == "enrolledxxx")
            locked = 1;
    }
    ProvisionedMobileAppUrl = appLink;
    return true;
}

void LoginTest::SetUp()
{
    namespace S = Msg::Security;
    for (const auto type :
         {S::CAuthenticateUserResponse::GetClassType(), S::CGenerateOneTimeLoginTokenResponse::GetClassType(),
          S::CAuthGrpcRefreshResponse::GetClassType(), S::CAuthGrpcRemoveRefreshTokenResponse::GetClassType(),
          S::CAuthGrpcListRefreshTokensResponse::GetClassType(),
          S::CRevokeRememberedDeviceTokenResponse::GetClassType()})
        kernel.responses.push_back(type);
    kernel.Start();

    auto& module = *kernel.module;
    module.SetLoginClock(clock);
    // Records the requested rest and returns at once, so the tests do not spend the minimum
    // duration on each log-in.
    module.SetMinimumDurationSleeper([this](std::chrono::nanoseconds rest) { sleeps.push_back(rest); });
    // The factory ignores its inputs and makes a new object at each call.
    for (const auto kind : {SecondFactorKind::Service, SecondFactorKind::Totp})
        module.GetSecondFactorKinds().Install(kind, [](const Brix::Security::Server::SecondFactorInputs&)
                                              { return std::make_shared<CTestSecondFactor>(); });

    Brix::Common::Library::CPasswordHashRecord hash("", "");
    hash.SetPassword(kPassword);
    const auto [record, salt] = hash.Serialize();
    // Besides the password, this sets the change time to now, the expiry to 90 days and the forced
    // change off, so that neither an expired nor a must-change password gets in the way. The
    // record and the salt are binary, hence the hexadecimal text and UNHEX.
    ExecuteOn(
        kernel.ConnectionString(),
        "UPDATE tbl_security_users SET user_password_hash = UNHEX('" + HexText(record) +
            "'), user_password_salt = UNHEX('" + HexText(salt) +
            "'), password_change_timestamp = UTC_TIMESTAMP(), password_expiration_interval_in_days = 90, "
            "change_password_on_next_logon = 0 WHERE user_uuid = " +
            UuidLiteral(std::string(CSecurityKernel::kAdministrator)));
}

std::shared_ptr<Msg::Security::CAuthenticateUserRequest> LoginTest::Request(const std::string& user,
                                                                            const std::string& password,
                                                                            const std::string& code) const
{
    auto request = std::make_shared<Msg::Security::CAuthenticateUserRequest>();
    request->SetUserName(user);
    request->SetPassword(password);
    request->SetOneTimePassword(code);
    request->SetConnectedFrom(kHost);
    request->SetUserAgent("test agent");
    request->SetLocale("en-US");
    return request;
}

// The request goes out with an empty user context, since nobody is logged in yet.
std::shared_ptr<const Msg::Security::CAuthenticateUserResponse> LoginTest::LogIn(
    const std::shared_ptr<Msg::Security::CAuthenticateUserRequest>& request)
{
    return kernel.Ask<Msg::Security::CAuthenticateUserResponse>(
        request, std::make_shared<Brix::Common::Security::CUserContext>());
}

void LoginTest::EnableSecondFactor()
{
    // Type 2 is what CTestSecondFactor::GetType returns.
    ExecuteOn(kernel.ConnectionString(),
              "UPDATE tbl_security_users SET two_factor_auth_enabled = 1, two_factor_auth_type = 2 WHERE "
              "user_uuid = " +
                  UuidLiteral(std::string(CSecurityKernel::kAdministrator)));
}

std::vector<std::string> LoginTest::StoredTokenDigests() const
{
    std::vector<std::string> digests;
    const std::string rows =
        CommittedRowsText(kernel.ConnectionString(),
                          "SELECT LOWER(HEX(token_hash)) FROM tbl_authentication_refresh_token_data");
    std::size_t start = 0;
    while (start < rows.size())
    {
        // The last row may have no ';' after it, and then find gives npos and the size is taken
        // instead. For "ab;cd" the ends are 2 and 5 and the digests "ab" and "cd"; a trailing ';'
        // adds no empty entry.
        const std::size_t end = std::min(rows.find(';', start), rows.size());
        digests.push_back(rows.substr(start, end - start));
        start = end + 1;
    }
    return digests;
}

std::vector<std::string> LoginTest::AuditDetails()
{
    namespace Columns = Brix::Common::Module::AuditSymbols::Columns;
    std::vector<std::string> details;
    for (const auto& message : kernel.asker->Received(Msg::Logs::CEventLogReceived::GetClassType()))
    {
        const auto entry = std::dynamic_pointer_cast<Msg::Logs::CEventLogReceived>(message);
        details.push_back(entry->GetSymbolContainer()->GetString(Columns::Audit_Detail));
    }
    return details;
}

void LoginTest::ExpectNoSecretLeaked(const std::vector<std::string>& secrets)
{
    const std::vector<std::string> lines = log.Lines();
    const std::vector<std::string> details = AuditDetails();
    for (const std::string& secret : secrets)
    {
        // An empty text is found in every string, so an empty secret would report leaks that say
        // nothing.
        ASSERT_FALSE(secret.empty());
        for (const auto* texts : {&lines, &details})
        {
            for (const std::string& text : *texts)
                EXPECT_EQ(text.find(secret), std::string::npos) << "a secret reached: " << text;
        }
    }
}

}  // namespace Brix::Testing
