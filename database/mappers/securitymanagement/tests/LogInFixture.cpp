/*
 * Runs native log-ins against a seeded database and afterwards searches the logs for password
 * material. SetUp hangs one recording sink on the trace loggers; LogIn then notes each password it
 * passes on in m_secrets, and TearDown adds the stored hashes and salts and looks for all of them
 * in the recorded lines and the audit text. The second factor reaches the mapper through the
 * callback that Prepare returns. The static helpers carry raw password bytes through SQL text as
 * hex.
 */
#include "database/mappers/securitymanagement/tests/LogInFixture.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>

#include "database/testing/UuidLiteral.h"
#include "infrastructure/logging/LoggersModuleState.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/security/UserContext.h"
#include "pki/testing/Hex.h"

namespace Brix::Testing
{

namespace
{

namespace TraceLog = Brix::Common::TraceLog;

class CWatchSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    std::vector<std::string> Lines()
    {
        // base_sink holds this same mutex while it calls sink_it_, so the copy cannot meet a line
        // that is just being appended.
        std::lock_guard lock(this->mutex_);
        return m_lines;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override
    {
        // The payload is a view that ends with the logging call, so the text is copied.
        m_lines.emplace_back(message.payload.data(), message.payload.size());
    }
    void flush_() override {}

private:
    std::vector<std::string> m_lines;
};

std::string HexOf(const std::string& bytes)
{
    return ToHex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string BytesOfHex(const std::string& hex)
{
    const std::vector<std::uint8_t> bytes = FromHex(hex);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::string Refusal(const std::function<void()>& call)
{
    // Other exception types pass through to the test. A refusal ends for example in "kind=1
    // id=12884901889", or in "id=none" when it carries no identifier.
    try
    {
        call();
    }
    catch (const Brix::Common::Security::CUserAuthenticationException& e)
    {
        const auto& id = e.GetLocalizedTextId();
        return std::string(e.what()) + " kind=" + std::to_string(e.GetReason()) +
               " id=" + (id ? std::to_string(*id) : "none");
    }
    return "no refusal";
}

bool CTestSecondFactor::Authenticate(bool& passed)
{
    ++checks;
    // The snapshot comes before the rewrite below, so a test sees what was handed in and not what
    // this check changed.
    seen = login + "|" + phone + "|" + std::to_string(locked) + "|" + appLink + "|" + state;
    passed = pass;
    // The result in `passed` is independent of the return value: a failed check can still report a
    // changed registration.
    if (!change)
        return false;
    phone = newPhone;
    locked = newLocked;
    appLink = newAppLink;
    state = newState;
    return true;
}

CTraceWatch::CTraceWatch() : m_sink(std::make_shared<CWatchSink>())
{
    for (std::int32_t scope = 0; scope < TraceLog::kLoggerScopeCount; ++scope)
        TraceLog::LoggersModuleState::GetLoggerForScope(scope)->sinks().push_back(m_sink);
}

CTraceWatch::~CTraceWatch()
{
    for (std::int32_t scope = 0; scope < TraceLog::kLoggerScopeCount; ++scope)
    {
        auto& sinks = TraceLog::LoggersModuleState::GetLoggerForScope(scope)->sinks();
        // Only this watch's own sink is taken out, so another watch on the same loggers goes on
        // recording.
        sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
    }
}

std::vector<std::string> CTraceWatch::Lines() const
{
    return static_cast<CWatchSink&>(*m_sink).Lines();
}

bool CTraceWatch::ContainsAny(const std::vector<std::string>& texts) const
{
    for (const auto& line : Lines())
    {
        for (const auto& text : texts)
        {
            // An empty text would be found at position 0 of every line, hence the guard.
            if (!text.empty() && line.find(text) != std::string::npos)
                return true;
        }
    }
    return false;
}

void CLogInTest::SetUp()
{
    CSecurityMapperTest::SetUp();
    m_factor = std::make_shared<CTestSecondFactor>();
    m_holder.reset();
    m_preparedTypes.clear();
    // Tests call SetUp again between their cases; keeping the watch keeps the earlier cases' lines
    // for TearDown.
    if (!m_watch)
        m_watch = std::make_unique<CTraceWatch>();
    Execute(
        "UPDATE tbl_security_users SET password_change_timestamp = UTC_TIMESTAMP(), "
        "password_expiration_interval_in_days = 90, change_password_on_next_logon = 0");
}

void CLogInTest::TearDown()
{
    m_secrets.push_back(AdministratorPassword());
    m_secrets.push_back(OperatorPassword());
    for (const auto& user : {kAdministrator, kOperator})
    {
        // Read at the end of the test, since a log-in may have rewritten the hash and salt.
        const auto [hash, salt] = StoredPassword(user);
        m_secrets.push_back(hash);
        m_secrets.push_back(salt);
    }
    EXPECT_FALSE(m_watch->ContainsAny(m_secrets)) << "a password, hash or salt was logged";
    const std::string audit = m_audit.AllText();
    for (const auto& secret : m_secrets)
    {
        // Reduced to a bool so that a failing expectation does not print the secret itself.
        const bool logged = !secret.empty() && audit.find(secret) != std::string::npos;
        EXPECT_FALSE(logged) << "a password, hash or salt reached the audit log";
    }
    m_watch.reset();
    CSecurityMapperTest::TearDown();
}

CSecurityMapperTest::Mapper::TwoFactorPrepare CLogInTest::Prepare()
{
    return [this](Mapper::TwoFactorHolder& holder, std::int32_t type)
    {
        m_preparedTypes.push_back(type);
        holder = m_factor;
    };
}

CSecurityMapperTest::Mapper::UserContextPtr CLogInTest::LogIn(const std::string& login,
                                                              const std::string& password,
                                                              const Mapper::UserPtr& current)
{
    // Noted before the call, so the password is searched for even when the log-in throws.
    m_secrets.push_back(password);
    m_audit.AddLog(1, "", 2, "");
    Mapper::UserContextPtr context;
    m_mapper->AuthenticateNativeUser(&m_audit, login, password, current, m_holder, Prepare(), context);
    return context;
}

void CLogInTest::StorePassword(const std::string& user, const std::string& hash, const std::string& salt)
{
    // As hex, quotes and zero bytes in the raw values cannot break the statement.
    UpdateUser(user, "user_password_hash = UNHEX('" + HexOf(hash) + "'), user_password_salt = UNHEX('" +
                         HexOf(salt) + "')");
}

std::pair<std::string, std::string> CLogInTest::StoredPassword(const std::string& user)
{
    return {BytesOfHex(UserColumn(user, "HEX(user_password_hash)")),
            BytesOfHex(UserColumn(user, "HEX(user_password_salt)"))};
}

void CLogInTest::UpdateUser(const std::string& user, const std::string& assignments)
{
    Execute("UPDATE tbl_security_users SET " + assignments + " WHERE user_uuid = " + UuidLiteral(user));
}

std::string CLogInTest::UserColumn(const std::string& user, const std::string& column)
{
    return Committed("SELECT " + column + " FROM tbl_security_users WHERE user_uuid = " + UuidLiteral(user));
}

}  // namespace Brix::Testing
