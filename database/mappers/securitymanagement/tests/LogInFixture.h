#pragma once

// What the log-in and password tests add to the mapper fixture: a second
// factor of the tests' own, a watch over every trace-log scope for secrets,
// and the stored password rows the cases need.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/mappers/securitymanagement/tests/SecurityMapperFixture.h"

namespace spdlog::sinks
{
class sink;
}

namespace Brix::Testing
{

/// A second factor that answers as told and records what the mapper showed
/// it. With `change` set, a check rewrites the registration to the `new...`
/// values and reports the change.
class CTestSecondFactor : public Brix::Common::Database::ISecurityManagementMapper::ITwoFactorAuthentication
{
public:
    bool Authenticate(bool& passed) override;
    void Unlock() override {}
    void Remove() override {}
    std::int32_t GetType() const override { return 1; }

    bool pass = true;
    bool change = false;
    std::string newPhone;
    std::int32_t newLocked = 0;
    std::string newAppLink;
    std::string newState;

    int checks = 0;
    /// The registration as the last check saw it: login, phone, locked,
    /// link, state, separated by "|".
    std::string seen;
};

/// Every line logged under any trace-log scope while the object lives.
class CTraceWatch
{
public:
    CTraceWatch();
    ~CTraceWatch();
    CTraceWatch(const CTraceWatch&) = delete;
    CTraceWatch& operator=(const CTraceWatch&) = delete;

    std::vector<std::string> Lines() const;
    /// True when a line holds any of the texts (empty texts are skipped).
    bool ContainsAny(const std::vector<std::string>& texts) const;

private:
    std::shared_ptr<spdlog::sinks::sink> m_sink;
};

/// The refusal of a log-in or password change: text, kind and localized
/// identifier; "no refusal" when the call is not refused so.
std::string Refusal(const std::function<void()>& call);

class CLogInTest : public CSecurityMapperTest
{
protected:
    /// The fixture's seed, both users' passwords fresh for 90 days, and a
    /// watch over the trace log.
    void SetUp() override;
    /// Fails the test when a password it handed to the mapper, or a stored
    /// hash or salt, reached the trace log or the audit log.
    void TearDown() override;

    /// Prepares the holder with `m_factor` and remembers the type asked for.
    Mapper::TwoFactorPrepare Prepare();
    /// Logs the login in; the context is null while the second factor is
    /// pending.
    Mapper::UserContextPtr LogIn(const std::string& login, const std::string& password,
                                 const Mapper::UserPtr& current = nullptr);

    /// Stores the hash record and salt (raw bytes) as the user's password.
    static void StorePassword(const std::string& user, const std::string& hash, const std::string& salt);
    /// The user's stored hash record and salt.
    static std::pair<std::string, std::string> StoredPassword(const std::string& user);
    /// Sets columns of the user's row: "name = value, ...".
    static void UpdateUser(const std::string& user, const std::string& assignments);
    /// One column of the user's row as text.
    static std::string UserColumn(const std::string& user, const std::string& column);

    /// Passwords and keys the test used; none may reach a log.
    std::vector<std::string> m_secrets;
    std::unique_ptr<CTraceWatch> m_watch;
    std::shared_ptr<CTestSecondFactor> m_factor = std::make_shared<CTestSecondFactor>();
    Mapper::TwoFactorHolder m_holder;
    std::vector<std::int32_t> m_preparedTypes;
};

}  // namespace Brix::Testing
