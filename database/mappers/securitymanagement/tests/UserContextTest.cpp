#include <gmock/gmock.h>

#include <algorithm>
#include <boost/uuid/string_generator.hpp>
#include <map>
#include <memory>
#include <optional>

#include "database/mappers/securitymanagement/SecurityUser.h"
#include "database/mappers/securitymanagement/tests/SecurityMapperFixture.h"
#include "database/transactions/TransactionWork.h"
#include "kernel/module/security/UserContext.h"

// The user object behind a security context, its creation by uuid, the
// access lists' callback and the access-check switch of a unit of work.

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::ITransactionCallback;
using testing::ElementsAre;

/// The rights as "<object> <access type> <group>", sorted (their order is
/// not defined).
std::vector<std::string> RightTexts(const std::vector<Brix::Common::Security::AccessRight>& rights)
{
    std::vector<std::string> texts;
    for (const auto& right : rights)
        texts.push_back(right.objectUuid + " " + std::to_string(right.accessType) + " " + right.groupUuid);
    std::sort(texts.begin(), texts.end());
    return texts;
}

/// Answers with canned direct rights and one home group per object.
class CCannedUserSecurity : public Brix::Database::Common::DAL::OdbcOtl::Server::CUserSecurity
{
public:
    bool IsUserAuthorized(const std::string&, const std::string&, bool, bool, bool) override { return false; }
    bool HasUser(const std::string&) override { return true; }
    std::string GetHomeGroup(const std::string&, const std::optional<std::string>& accessType,
                             const std::optional<std::int32_t>&, const std::optional<std::int32_t>&) override
    {
        const auto found = homeGroups.find(accessType.value_or(""));
        return found == homeGroups.end() ? "" : found->second;
    }
    void GetUserDirectAccessRights(const std::string&, std::vector<CRight>& directRights, bool,
                                   std::vector<std::string>&, std::vector<std::string>&,
                                   std::vector<CEffectiveRight>&) override
    {
        directRights.insert(directRights.end(), rights.begin(), rights.end());
    }

    std::vector<CRight> rights;
    std::map<std::string, std::string> homeGroups;
};

// A right that two permission sets grant is listed for each; the same right
// of one permission set, reported twice, once. Each flag is a right of its
// own, with the home group of the object or the no-home-group uuid.
TEST_F(CSecurityMapperTest, DirectRightsKeepOneOfEachPermissionSetObjectAndFlags)
{
    const auto U = [](const std::string& text) { return boost::uuids::string_generator()(text); };
    const std::string reports = "00000000-0000-0000-7004-000000000021";
    const std::string tasks = "00000000-0000-0000-7004-000000000017";
    auto security = std::make_shared<CCannedUserSecurity>();
    security->rights = {{U(kOperatorSet), U(reports), true, false, true},
                        {U(kOperatorSet), U(reports), true, false, true},
                        {U(kAdministratorSet), U(reports), true, false, true},
                        {U(kOperatorSet), U(reports), true, false, false},
                        {U(kOperatorSet), U(tasks), false, true, false}};
    security->homeGroups = {{tasks, kOffice}};
    const Mapper::CUser user(kOperator, "operator", security, false, false);
    std::vector<Brix::Common::Security::AccessRight> rights{{"stale", 0, "stale"}};
    user.GetAccessRights(rights);
    const std::string noHome = " " + kNoHomeGroup;
    EXPECT_THAT(RightTexts(rights),
                ElementsAre(tasks + " 1 " + kOffice, reports + " 0" + noHome, reports + " 0" + noHome,
                            reports + " 0" + noHome, reports + " 2" + noHome, reports + " 2" + noHome));
}

// Both hierarchies report the user's rights; the user object lists each once.
TEST_F(CSecurityMapperTest, DirectRightsOfBothHierarchiesAreListedOnce)
{
    const Mapper::CUser user(kOperator, "operator", m_userSecurity, false, false);
    std::vector<Brix::Common::Security::AccessRight> rights;
    user.GetAccessRights(rights);
    const auto texts = RightTexts(rights);
    EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end());
    EXPECT_THAT(texts, testing::Contains("00000000-0000-0000-7004-000000000001 0 " + kOffice));
}

// The user object asks the hierarchies: it follows the access lists, and it
// is invalidated once they no longer know the user.
TEST_F(CSecurityMapperTest, UserObjectAnswersFromTheHierarchies)
{
    const Mapper::CUser user(kOperator, "operator", m_userSecurity, true, true);
    EXPECT_EQ(user.GetName(), "operator");
    EXPECT_EQ(user.GetAccessRightsJson(), "operator");
    EXPECT_TRUE(user.IsDomainUser());
    EXPECT_TRUE(user.IsTwoFactorEnabled());
    EXPECT_FALSE(user.IsPrivileged());
    EXPECT_TRUE(user.IsAuthorized(kOffice, 0));
    EXPECT_TRUE(user.IsAuthorized(kOffice, 1));
    EXPECT_FALSE(user.IsAuthorized(kOffice, 2));
    EXPECT_FALSE(user.IsAuthorized(kLab, 0));
    EXPECT_FALSE(user.IsInvalidated());
    EXPECT_THROW(user.GetAccessRightsMatrix(), std::runtime_error);

    Execute("UPDATE tbl_security_users SET disabled = 1 WHERE user_id = " + std::to_string(kOperatorId));
    m_mapper->InitializeAcl();
    EXPECT_TRUE(user.IsInvalidated());
}

// A user the access lists do not hold yet gets his rows at the commit, and
// the caller's context is replaced by one of a plain user named after him.
TEST_F(CSecurityMapperTest, CreateUserContextRegistersAnUnknownUser)
{
    const std::string newcomer = SecurityUuid(13);
    Execute("INSERT INTO tbl_security_users (user_id, user_uuid, user_login) VALUES (13, " + Bytes(newcomer) +
            ", 'newcomer')");
    Execute(
        "INSERT INTO tbl_security_groups_to_users (relation_uuid, group_id, group_uuid, user_id, user_uuid) "
        "VALUES (" +
        Bytes(SecurityUuid(44)) + ", " + std::to_string(kOperatorsGroupId) + ", " + Bytes(kOperatorsGroup) +
        ", 13, " + Bytes(newcomer) + ")");
    // Something placed in Office, which the operators' permission set reads.
    Execute(
        "INSERT INTO tbl_objects_placement (object_id, object_uuid, object_type, object_subtype, group_id, "
        "group_uuid) VALUES (101, " +
        Bytes(SecurityUuid(101)) + ", 11, 0, " + std::to_string(kOfficeId) + ", " + Bytes(kOffice) + ")");
    m_mapper->InitializeAcl();
    ASSERT_NE(Committed("SELECT COUNT(*) FROM tbl_objects_acl WHERE user_uuid = " + Bytes(kOperator)), "0");
    const std::string aclRows = "SELECT COUNT(*) FROM tbl_objects_acl WHERE user_uuid = " + Bytes(newcomer);
    ASSERT_EQ(Committed(aclRows), "0");

    auto context = std::make_shared<Brix::Common::Security::CUserContext>();
    const auto previous = context;
    m_mapper->CreateUserContext(newcomer, context);
    ASSERT_NE(context, previous);
    EXPECT_EQ(context->GetUserUuid(), newcomer);
    EXPECT_EQ(context->GetUserName(), "User: " + newcomer);
    EXPECT_FALSE(context->GetUser()->IsDomainUser());
    EXPECT_FALSE(std::dynamic_pointer_cast<Mapper::CUser>(context->GetUser())->IsTwoFactorEnabled());
    EXPECT_NE(Committed(aclRows), "0");
    EXPECT_TRUE(context->IsAuthorized(kOffice, 0));
    EXPECT_FALSE(context->IsAuthorized(kLab, 0));
}

// The callback runs after each commit that swapped in new access lists, not
// after one that changed nothing or rolled back; an empty one removes it.
TEST_F(CSecurityMapperTest, AclChangedCallbackRunsAfterTheCommitOfNewLists)
{
    int calls = 0;
    m_mapper->SetAclChangedCallback([&] { ++calls; });
    m_mapper->InitializeAcl();
    EXPECT_EQ(calls, 1);
    EXPECT_THROW(m_mapper->RunFrame({.modifierOperation = "Callback test"},
                                    [](Mapper::FrameContext& frame)
                                    {
                                        frame.modifier->MarkSecurityChanged();
                                        throw std::runtime_error("rolled back");
                                    }),
                 std::runtime_error);
    EXPECT_EQ(calls, 1);
    m_mapper->SetAclChangedCallback({});
    m_mapper->InitializeAcl();
    EXPECT_EQ(calls, 1);
}

class CSomeOtherCallback : public ITransactionCallback
{
public:
    void BeforeCommit(CTransactionWork&) override {}
    void AfterCommit() override {}
    void AfterRollback() override {}
};

// A clear exempts exactly the next test on its work; other works and later
// tests are checked.
TEST_F(CSecurityMapperTest, AccessCheckSwitchExemptsTheNextTestOnly)
{
    const auto work = [&] {
        return std::make_unique<CTransactionWork>(DatabaseType::MySQL, s_db->Pool(), "switch", nullptr,
                                                  nullptr);
    };
    const struct
    {
        const char* steps;
        const char* results;
    } cases[] = {
        {"tt", "11"}, {"ctt", "01"}, {"cctt", "01"}, {"ctctt", "001"}, {"tctt", "101"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.steps);
        const auto one = work();
        std::string results;
        for (const char* step = c.steps; *step != '\0'; ++step)
        {
            if (*step == 'c')
                Mapper::ClearAccessCheck(*one);
            else
                results += Mapper::TestAndSetAccessCheck(*one) ? "1" : "0";
        }
        EXPECT_EQ(results, c.results);
        const auto other = work();
        EXPECT_TRUE(Mapper::TestAndSetAccessCheck(*other));
    }
    const auto foreign = work();
    foreign->AddTransactionCallback(std::make_shared<CSomeOtherCallback>(), "CUserSecurity::CAccessCheck");
    for (const auto& call :
         std::vector<std::function<void()>>{[&] { Mapper::ClearAccessCheck(*foreign); },
                                            [&] { Mapper::TestAndSetAccessCheck(*foreign); }})
        EXPECT_THAT(call, testing::ThrowsMessage<std::runtime_error>(
                              "GetTransactionCallback: Callback with such type can not be casted"));
}

}  // namespace
}  // namespace Brix::Testing
