// Native console log-ins through the security module's login handler, in a
// test kernel on the test database (BRIX_TEST_ODBC), against the bare
// PBKDF2-HMAC-SHA-256 derivation with the stored record's parameters
// (310,000 iterations, 32-byte key, 64-byte salt) in the same run. A log-in
// is the whole request over the bus: the access limiter, the store's
// password check, a new refresh token written to the database and the
// answer; the minimum-duration sleeper is replaced by one that returns at
// once, so the figure is the work and never the floor. "vs_bare" is the
// log-ins per second divided by the derivations per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/LogInAgainstDerivation.h"
#include "database/testing/ResultRows.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/UuidLiteral.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "messages/catalogue/Security.h"
#include "security/ServerSecurityModule.h"
#include "security/testing/SecurityKernel.h"

namespace
{

namespace Msg = Brix::Common::Message::Security;
using Brix::Common::Library::CPasswordHashRecord;
using Brix::Testing::CSecurityKernel;

constexpr const char* kPassword = "bench password 310k";

struct CLoginKernel
{
    CLoginKernel()
    {
        Brix::Common::TraceLog::TraceLogSettings settings;
        settings.traceLogFile =
            (std::filesystem::temp_directory_path() / "brix-security-login-bench.log").string();
        Brix::Common::TraceLog::LoggersModuleState::InitializeLoggers(settings);
        Brix::Common::TraceLog::LoggersModuleState::SetLevel(3);
        kernel.responses.push_back(Msg::CAuthenticateUserResponse::GetClassType());
        kernel.Start();
        kernel.module->SetMinimumDurationSleeper([](std::chrono::nanoseconds) {});

        CPasswordHashRecord hash("", "");
        hash.SetPassword(kPassword);
        const auto [record, salt] = hash.Serialize();
        Brix::Testing::ExecuteOn(
            kernel.ConnectionString(),
            "UPDATE tbl_security_users SET user_password_hash = UNHEX('" + Brix::Testing::HexText(record) +
                "'), user_password_salt = UNHEX('" + Brix::Testing::HexText(salt) +
                "'), password_change_timestamp = UTC_TIMESTAMP(), password_expiration_interval_in_days = 90, "
                "change_password_on_next_logon = 0 WHERE user_uuid = " +
                Brix::Testing::UuidLiteral(std::string(CSecurityKernel::kAdministrator)));
    }

    bool LogIn()
    {
        auto request = std::make_shared<Msg::CAuthenticateUserRequest>();
        request->SetUserName("Administrator");
        request->SetPassword(kPassword);
        request->SetConnectedFrom("192.0.2.1");
        const std::shared_ptr<const Msg::CAuthenticateUserResponse> response =
            kernel.Ask<Msg::CAuthenticateUserResponse>(
                request, std::make_shared<Brix::Common::Security::CUserContext>(), 60);
        return response->GetStatus() == 0 && response->GetSessionToken().size() == 64;
    }

    CSecurityKernel kernel;
};

void BM_LoginHandlerAgainstBareDerivation(benchmark::State& state)
{
    static CLoginKernel setting;
    Brix::Bench::LogInAgainstDerivation(
        state, kPassword, [] { return setting.LogIn(); }, "the log-in did not succeed");
}
BENCHMARK(BM_LoginHandlerAgainstBareDerivation)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
