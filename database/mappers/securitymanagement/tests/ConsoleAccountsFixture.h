#pragma once

// What the tests of native users and mapped domain groups add to the
// mapper's fixture: a two-factor object that records what the store hands
// it, domain users and groups written through their records, placement of
// the objects a test makes (so the access lists decide on them), row texts,
// and a capture of every trace scope for checks that no secret is logged.

#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "database/mappers/securitymanagement/tests/SecurityMapperFixture.h"

namespace Brix::Testing
{

/// The registration of one user as the store hands it over; Remove writes
/// down what it got and empties state, link and the locked flag, as the
/// security module's objects do.
class CTestTwoFactor : public Brix::Common::Database::ISecurityManagementMapper::ITwoFactorAuthentication
{
public:
    explicit CTestTwoFactor(std::int32_t type) : m_type(type) {}

    bool Authenticate(bool& passed) override
    {
        passed = true;
        return false;
    }
    void Unlock() override { locked = 0; }
    void Remove() override;
    std::int32_t GetType() const override { return m_type; }

    /// "<login> <state> <link> locked=<flag>" per call of Remove.
    std::vector<std::string> removals;

private:
    std::int32_t m_type;
};

/// The prepare function of the tests: puts a new CTestTwoFactor of the
/// asked type into the holder and keeps the types asked and the objects made.
struct CTestTwoFactorSource
{
    using Mapper = Brix::Common::Database::ISecurityManagementMapper;

    Mapper::TwoFactorPrepare Prepare();
    /// The removals of every object made, in order.
    std::vector<std::string> Removals() const;

    std::vector<std::int32_t> types;
    std::vector<std::shared_ptr<CTestTwoFactor>> made;
};

/// Every line any trace scope logs while it lives.
class CAllScopesCapture
{
public:
    CAllScopesCapture();
    ~CAllScopesCapture();
    CAllScopesCapture(const CAllScopesCapture&) = delete;
    CAllScopesCapture& operator=(const CAllScopesCapture&) = delete;

    /// Every line, one per row.
    std::string Text() const;

private:
    class CSink : public spdlog::sinks::base_sink<std::mutex>
    {
    public:
        std::string Text();

    protected:
        void sink_it_(const spdlog::details::log_msg& message) override;
        void flush_() override {}

    private:
        std::string m_text;
    };

    std::shared_ptr<CSink> m_sink;
    std::vector<std::shared_ptr<spdlog::logger>> m_loggers;
};

class CConsoleAccountsTest : public CSecurityMapperTest
{
protected:
    using NativeUserData = Mapper::NativeUserData;
    using GroupData = Mapper::MappedDomainSecurityGroupData;

    struct DomainGroup
    {
        std::string name;
        std::int32_t autoLogout = 0;
        bool disabled = false;
        bool twoFactor = false;
    };
    struct DomainUser
    {
        std::string login;
        std::int32_t autoLogout = 0;
        bool twoFactor = false;
        /// Uuid texts of the groups he is in.
        std::vector<std::string> groups;
    };

    void SetUp() override;

    /// Enabled, 30 minutes' auto-logout, password for 90 days.
    static NativeUserData UserData(const std::string& fullName = "Full Name");
    /// Enabled, 30 minutes' auto-logout.
    static GroupData GroupDataFor(const std::string& sid);

    /// A native user created by the administrator through the mapper and
    /// placed; his uuid text.
    std::string CreateUser(const std::string& login);
    /// Written through the records by the administrator and placed in the
    /// root group; their uuid texts. The group's SID is its name; the user's
    /// home group is Office.
    std::string StoreDomainGroup(const DomainGroup& group);
    std::string StoreDomainUser(const DomainUser& user);
    /// Grants the permission set to the security group; the relation's uuid.
    std::string StoreGrant(const std::string& permissionSet, const std::string& group);
    /// Gives the user a registration: enabled, of the type, locked, with a
    /// state and a link derived from his login.
    void RegisterTwoFactor(const std::string& user, std::int32_t type);

    /// Places the object in the root group unless it is placed, and rebuilds
    /// the access lists, so the checks decide on it.
    void Place(const std::string& uuid, int objectType, int objectSubtype);

    /// "login|native|disabled|auto-logout|home group hex|two-factor|removed".
    static std::string UserRow(const std::string& uuid);
    /// "disabled|auto-logout|home group hex" of a user.
    static std::string LogoutRow(const std::string& uuid);
    /// The registration as the record loads it: "enabled|locked|link|state".
    std::string TwoFactorOf(const std::string& uuid) const;
    /// The removed flag of a row of a security table, by its uuid column.
    static std::string Removed(const std::string& table, const std::string& column, const std::string& uuid);
    /// The change log's "object type|operation|object version" of the object.
    static std::string Change(const std::string& uuid);
    /// The last guard the change log gave the object.
    static std::int64_t Guard(const std::string& uuid);

    /// A frame entry for the operation's detail, as the security module
    /// opens one before it calls.
    void OpenCallerEntry();

    CTestTwoFactorSource m_twoFactor;
    Mapper::TwoFactorHolder m_holder;
};

}  // namespace Brix::Testing
