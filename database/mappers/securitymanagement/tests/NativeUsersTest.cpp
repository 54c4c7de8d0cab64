/*
 * Runs the security mapper's creation, modification and removal of users against a real database
 * and compares what was committed with literal row texts. A test seeds accounts through the
 * fixture, calls the mapper, and then reads the tables, the change log in
 * tbl_static_object_changes, the recorded audit entries and the two-factor double. Refusals are
 * checked by their numeric code or exception text together with the rows that must have stayed as
 * they were. Guards tie the calls together: a successful modification raises the user's guard, so
 * a test that passes one reads it just before the call.
 */
#include <gmock/gmock.h>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "database/mappers/security/SecurityUserRecord.h"
#include "database/mappers/securitymanagement/tests/ConsoleAccountsFixture.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "kernel/module/DatabaseException.h"
#include "pki/testing/Hex.h"

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl;
using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Common::Security::CSecurityException;
using testing::ElementsAre;
using testing::HasSubstr;

// The sixteen bytes of kOffice as 32 digits without dashes, the form in which a binary uuid column
// comes back in the row texts compared below.
constexpr const char* kOfficeHex = "00000000000000000B0B000000000002";

// Turns raw bytes into searchable text. The length is passed explicitly, so a zero byte inside a
// hash or salt does not cut the result short.
std::string Hex(const std::string& bytes)
{
    return ToHex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// A new native user gets his row with a hash of the password under the
// current scheme, a native group of his own and the membership in it, all
// in the acting user's home group; the result carries the membership's
// guard, and neither the password nor its hash reaches a log or the audit.
TEST_F(CConsoleAccountsTest, CreateNativeUserStoresUserNativeGroupAndMembership)
{
    // The acting administrator needs a home group of his own before the call, because the
    // kOfficeHex expected in the user's row and in the group's row is taken from him.
    Execute("UPDATE tbl_security_users SET home_group_uuid = " + Bytes(kOffice) +
            " WHERE user_uuid = " + Bytes(kAdministrator));
    const std::string password = RandomPassword();
    NativeUserData data = UserData("Alice Example");
    // This flag is the 1 in the eighth column of the user row expected below,
    // change_password_on_next_logon.
    data.set_havetochangepassword(true);
    // The capture has to exist before the mapper runs, since the last loop searches it for secrets
    // written during the call.
    CAllScopesCapture logs;
    OpenCallerEntry();
    Identification created;
    m_mapper->CreateNativeUser(&m_audit, kAdministrator, Data("alice", "first"), password, data, created);
    const std::string user = created.uuid().uuid();

    // The literal follows the column order: native 1, 30 minutes, the password change flag 1, 90
    // days, then four zeros for disabled and the three two-factor columns, the home group, and
    // removed 0.
    EXPECT_EQ(Committed("SELECT user_login, user_comment, user_full_name, user_email, user_phone, native, "
                        "auto_logout_time_in_minutes, change_password_on_next_logon, "
                        "password_expiration_interval_in_days, disabled, two_factor_auth_enabled, "
                        "two_factor_auth_type, two_factor_auth_is_locked, home_group_uuid, removed "
                        "FROM tbl_security_users WHERE user_uuid = " +
                        Bytes(user)),
              std::string("alice|first|Alice Example|user@example.test|+1 555 0100|1|30|1|90|0|0|0|0|") +
                  kOfficeHex + "|0");
    // The exact moment of the write is unknown, so an age of 0 to 120 seconds passes. A timestamp
    // seconds in the future gives a negative difference and yields 0 instead of 1.
    EXPECT_EQ(Committed("SELECT TIMESTAMPDIFF(SECOND, password_change_timestamp, UTC_TIMESTAMP()) BETWEEN 0 "
                        "AND 120 FROM tbl_security_users WHERE user_uuid = " +
                        Bytes(user)),
              "1");
    // The joins go by uuid, and the last two columns then compare the numeric ids. The closing
    // "1|1" therefore proves that the membership's ids and uuids name the same group and user. A
    // second membership would add another row and fail the comparison.
    EXPECT_EQ(
        Committed("SELECT g.group_name, g.group_comment, g.group_sid, g.group_email, g.native, "
                  "g.disabled, g.auto_logout_time_in_minutes, g.home_group_uuid, r.group_id = g.group_id, "
                  "r.user_id = u.user_id FROM tbl_security_groups_to_users r "
                  "JOIN tbl_security_groups g ON g.group_uuid = r.group_uuid "
                  "JOIN tbl_security_users u ON u.user_uuid = r.user_uuid WHERE r.user_uuid = " +
                  Bytes(user)),
        std::string("|'alice' native group|||1|0|0|") + kOfficeHex + "|1|1");
    // One logged change each for the user (20), his native group (21) and the membership (22),
    // with operation 1 where a removal logs 3. The ordering keeps the joined text stable.
    EXPECT_EQ(Committed("SELECT object_type, operation FROM tbl_static_object_changes WHERE user_uuid = " +
                        Bytes(kAdministrator) + " ORDER BY object_type"),
              "20|1;21|1;22|1");
    // The uuid comes back as plain hex digits, which is why the next query compares it with
    // HEX(object_uuid) and not with a binary literal.
    const std::string membership =
        Committed("SELECT relation_uuid FROM tbl_security_groups_to_users WHERE user_uuid = " + Bytes(user));
    EXPECT_EQ(
        created.versionguard(),
        std::stoll(Committed("SELECT transaction_id FROM tbl_static_object_changes WHERE HEX(object_uuid) "
                             "= '" +
                             membership + "'")));

    // The stored hash is read through the record class in a transaction of its own, after the
    // creation has committed.
    CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "NativeUsersTest", m_changes.get(), nullptr);
    CSecurityUserRecord record;
    ASSERT_TRUE(record.Load(work, user));
    // The hash text and the salt are stored apart and both are needed to rebuild the record.
    // Verify then derives the key again from the clear password, so it fails if either was stored
    // wrongly.
    const Brix::Common::Library::CPasswordHashRecord hash(record.passwordHash, record.passwordSalt);
    EXPECT_EQ(hash.GetAlgorithm(), "pbkdf2_sha256");
    EXPECT_EQ(hash.GetIterations(), 310000);
    EXPECT_TRUE(hash.Verify(password));
    EXPECT_EQ(record.passwordHash.find(password), std::string::npos);

    // A fatal assertion, because the lines below index the first entry and must not run on an
    // empty list.
    ASSERT_EQ(m_audit.entries.size(), 1u);
    EXPECT_EQ(m_audit.entries[0].detail, "ICU(4294968348;alice)");
    EXPECT_EQ(m_audit.entries[0].target, user);
    // The hash and the salt are raw bytes, so they are searched for in hex form, while the
    // password is searched for as it was typed.
    for (const std::string& secret : {password, Hex(hash.GetHash()), Hex(record.passwordSalt)})
    {
        EXPECT_EQ(logs.Text().find(secret), std::string::npos);
        EXPECT_EQ(m_audit.AllText().find(secret), std::string::npos);
    }
}

// A login that a live native user has is refused, and so is an acting user
// without write on the access type of console users; nothing is stored.
TEST_F(CConsoleAccountsTest, CreateNativeUserRefusalsStoreNothing)
{
    Identification created;
    // The fixture already has a native user with the login "operator", so this call collides with
    // him although the acting administrator may create users.
    EXPECT_EQ(LocalizedCode(
                  [&]
                  {
                      m_mapper->CreateNativeUser(nullptr, kAdministrator, Data("operator"), RandomPassword(),
                                                 UserData(), created);
                  }),
              0x300000016u);
    try
    {
        // The login "bob" is free, which leaves the missing right as the reason for the refusal.
        // There is no user object to check yet, so the message names the access type's object.
        m_mapper->CreateNativeUser(nullptr, kOperator, Data("bob"), RandomPassword(), UserData(), created);
        ADD_FAILURE() << "the operator may not create users";
    }
    catch (const CSecurityException& e)
    {
        EXPECT_STREQ(e.what(),
                     ("AuthorizeUser: User " + kOperator +
                      " is not authorized to access object 00000000-0000-0000-7004-000000000003 for: "
                      "write")
                         .c_str());
    }
    // The fixture starts with two users and two groups. Counting both tables also catches a
    // half-finished creation that left a native group without its user.
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_security_users"), "2");
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_security_groups"), "2");
}

// Each kind of change opens its own audit entry on the user; an unchanged
// user gets none but is still stored, with a new guard.
TEST_F(CConsoleAccountsTest, ModifyNativeUserAuditsEachKindOfChange)
{
    const std::string user = CreateUser("alice");
    // Differs from UserData() in the automatic logout alone, 45 minutes instead of 30, so that a
    // case can change the data without touching login or comment.
    NativeUserData changedData = UserData();
    changedData.set_autologouttimeminutes(45);
    // The cases build on each other and must keep their order, as each starts from the row the
    // previous one stored. The fourth repeats the third and so changes nothing. The last goes from
    // bob to carol, empties the comment and returns from 45 to 30 minutes, which gives three
    // entries: the rename first, then the other two under the new login. In the second case the
    // comment's ; and # are escaped in the detail.
    const struct
    {
        const char* name;
        const char* description;
        NativeUserData data;
        std::vector<std::string> entries;
    } cases[] = {
        {"bob", "", UserData(), {"ICU(4294968350;alice;bob)"}},
        {"bob", "new; #1", UserData(), {"ICU(4294969607;bob;new\\; \\#1)"}},
        {"bob", "new; #1", changedData, {"ICU(4294968349;bob)"}},
        {"bob", "new; #1", changedData, {}},
        {"carol",
         "",
         UserData(),
         {"ICU(4294968350;bob;carol)", "ICU(4294969607;carol;)", "ICU(4294968349;carol)"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name + std::string(" ") + c.description);
        m_audit.Clear();
        // Read again in every round, because the previous round gave the user a new guard and the
        // old one would be refused as a version conflict.
        const std::int64_t before = Guard(user);
        Identification stored;
        // The list starts with a foreign value, so the later check for exactly one element proves
        // that the call replaces the list and does not append to it.
        Mapper::AffectedUsers affected{"stale"};
        m_mapper->ModifyNativeUser(&m_audit, kAdministrator, Id(user, before), Data(c.name, c.description),
                                   c.data, stored, affected);
        std::vector<std::string> details;
        for (const auto& entry : m_audit.entries)
        {
            EXPECT_EQ(entry.domain, 0x0710000000000457u);
            EXPECT_EQ(entry.action, 0x0710000000000449u);
            EXPECT_EQ(entry.target, user);
            details.push_back(entry.detail);
        }
        EXPECT_EQ(details, c.entries);
        EXPECT_THAT(affected, ElementsAre(user));
        EXPECT_EQ(stored.uuid().uuid(), user);
        // This holds for the case without audit entries too: storing unchanged data still moves
        // the guard forward.
        EXPECT_GT(stored.versionguard(), before);
        EXPECT_EQ(stored.versionguard(), Guard(user));
        EXPECT_EQ(
            Committed("SELECT user_login, user_comment, auto_logout_time_in_minutes FROM tbl_security_users "
                      "WHERE user_uuid = " +
                      Bytes(user)),
            std::string(c.name) + "|" + c.description + "|" + std::to_string(c.data.autologouttimeminutes()));
    }
}

// The administrator keeps his exact login and stays enabled; logins are
// unique among live native users only; the user must be a live native one;
// a stale guard and a user without write are refused. Nothing of a refused
// call is stored.
TEST_F(CConsoleAccountsTest, ModifyNativeUserRefusalsAndAllowedRenames)
{
    const std::string alice = CreateUser("alice");
    const std::string removed = CreateUser("gone");
    Mapper::AffectedUsers ignored;
    // Leaves a removed row with the login "gone", which serves twice below: as a user who can no
    // longer be modified and as a login that is free again.
    m_mapper->RemoveNativeUser(nullptr, kAdministrator, Id(removed), m_holder, m_twoFactor.Prepare(),
                               ignored);
    const std::string domainGroup = StoreDomainGroup({"Domain Admins", 30});
    // This user is live but not native, so he cannot be modified here, and his login does not
    // block a native user from taking it.
    const std::string domainUser = StoreDomainUser({"dave", 30, false, {domainGroup}});
    NativeUserData disabled = UserData();
    disabled.set_accoutenabled(false);

    // A code of 0 means the call must succeed. The administrator's login is compared with its
    // case, so "administrator" is refused like "Root". The order matters for alice: she becomes
    // "gone" and then "dave", and the end of the test relies on that last name.
    const struct
    {
        std::string user;
        std::string login;
        NativeUserData data;
        std::uint64_t code;
    } cases[] = {
        {SecurityUuid(999), "nobody", UserData(), 0x400000026},
        {domainUser, "dave", UserData(), 0x400000026},
        {removed, "gone", UserData(), 0x400000026},
        {kAdministrator, "administrator", UserData(), 0x400000010},
        {kAdministrator, "Root", UserData(), 0x400000010},
        {kAdministrator, "Administrator", disabled, 0x400000011},
        {alice, "operator", UserData(), 0x300000016},
        {kAdministrator, "Administrator", UserData(), 0},
        {alice, "alice", UserData(), 0},
        {alice, "gone", UserData(), 0},
        {alice, "dave", UserData(), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.login);
        // The snapshot covers all users and not just the one addressed, so a refused call that
        // altered another account would be noticed as well.
        const std::string before = Committed("SELECT user_login, disabled FROM tbl_security_users");
        Identification stored;
        Mapper::AffectedUsers affected;
        EXPECT_EQ(LocalizedCode(
                      [&]
                      {
                          m_mapper->ModifyNativeUser(nullptr, kAdministrator, Id(c.user), Data(c.login),
                                                     c.data, stored, affected);
                      }),
                  c.code);
        if (c.code != 0)
            EXPECT_EQ(Committed("SELECT user_login, disabled FROM tbl_security_users"), before);
        else
            EXPECT_EQ(
                Committed("SELECT user_login FROM tbl_security_users WHERE user_uuid = " + Bytes(c.user)),
                c.login);
    }

    Identification stored;
    Mapper::AffectedUsers affected;
    // One less than the current guard is enough to count as outdated. The acting user and the new
    // login are otherwise acceptable, so the version is what gets refused.
    const std::int64_t stale = Guard(alice) - 1;
    EXPECT_THROW(m_mapper->ModifyNativeUser(nullptr, kAdministrator, Id(alice, stale), Data("stale"),
                                            UserData(), stored, affected),
                 Brix::Common::Database::CVersionConflictException);
    try
    {
        m_mapper->ModifyNativeUser(nullptr, kOperator, Id(alice), Data("mallory"), UserData(), stored,
                                   affected);
        ADD_FAILURE() << "the operator may not write users";
    }
    catch (const CSecurityException& e)
    {
        // Unlike creation, which checks the access type, modification checks the right on the user
        // object itself, so the message carries alice's uuid.
        EXPECT_THAT(e.what(), HasSubstr("CUniqueModifier::AuthorizeUser: User " + kOperator +
                                        " is not authorized to access object " + alice + " for: write"));
    }
    // "dave" is the last rename that was allowed, so neither "stale" nor "mallory" reached the
    // row.
    EXPECT_EQ(Committed("SELECT user_login FROM tbl_security_users WHERE user_uuid = " + Bytes(alice)),
              "dave");
}

// Removing a native user marks him, his memberships, his native group and
// its grants removed, and drops his two-factor registration through the
// object the prepare function supplies; the permission set itself stays.
TEST_F(CConsoleAccountsTest, RemoveNativeUserMarksRelationsAndDropsTwoFactor)
{
    const std::string alice = CreateUser("alice");
    const std::string nativeGroup = Committed(
        "SELECT HEX(group_uuid) FROM tbl_security_groups_to_users WHERE user_uuid = " + Bytes(alice));
    const std::string membership = Committed(
        "SELECT HEX(relation_uuid) FROM tbl_security_groups_to_users WHERE user_uuid = " + Bytes(alice));
    // The generator accepts 32 hex digits without dashes, and to_string writes the usual dashed
    // form.
    const std::string nativeGroupUuid =
        boost::uuids::to_string(boost::uuids::string_generator()(nativeGroup));
    // Gives the native group a permission set, so the test can tell the grant, which must go with
    // the group, from the set kOperatorSet, which must stay.
    const std::string grant = StoreGrant(kOperatorSet, nativeGroupUuid);
    RegisterTwoFactor(alice, Brix::Common::DataDefinition::Security::THIRD_PARTY);

    OpenCallerEntry();
    Mapper::AffectedUsers affected;
    // The guard is read after the registration was stored, because that already changed the user's
    // row and an earlier guard would be too old.
    m_mapper->RemoveNativeUser(&m_audit, kAdministrator, Id(alice, Guard(alice)), m_holder,
                               m_twoFactor.Prepare(), affected);

    EXPECT_THAT(affected, ElementsAre(alice));
    // The prepare function receives the type the user is registered with, here 2 for THIRD_PARTY.
    // A user without a registration gives 0, as the next test shows.
    EXPECT_EQ(m_twoFactor.types, std::vector<std::int32_t>{2});
    EXPECT_THAT(m_twoFactor.Removals(), ElementsAre("alice state-alice link-alice locked=1"));
    EXPECT_EQ(TwoFactorOf(alice), "0|0||");
    EXPECT_EQ(Removed("tbl_security_users", "user_uuid", alice), "1");
    EXPECT_EQ(Removed("tbl_security_groups", "group_uuid", nativeGroupUuid), "1");
    EXPECT_EQ(Removed("tbl_security_groups_to_users", "relation_uuid", membership), "1");
    EXPECT_EQ(Removed("tbl_competences_to_security_groups", "relation_uuid", grant), "1");
    EXPECT_EQ(Removed("tbl_competences", "competence_uuid", kOperatorSet), "0");
    // The first five characters, such as "20|3|", hold the object type and operation 3 for a
    // removal. The cut works because the types listed here have two digits.
    for (const auto& [uuid, type] : std::vector<std::pair<std::string, int>>{
             {alice, 20}, {nativeGroupUuid, 21}, {membership, 22}, {grant, 24}})
        EXPECT_EQ(Change(uuid).substr(0, 5), std::to_string(type) + "|3|");
    ASSERT_EQ(m_audit.entries.size(), 1u);
    EXPECT_EQ(m_audit.entries[0].detail, "ICU(4294968351;alice)");
}

// A domain user leaves his mapped domain groups, which stay; without a
// registration the two-factor object is prepared but not asked to remove.
TEST_F(CConsoleAccountsTest, RemoveDomainUserKeepsHisGroups)
{
    const std::string group = StoreDomainGroup({"Domain Admins", 30});
    const std::string dave = StoreDomainUser({"dave", 30, false, {group}});
    const std::string membership = Committed(
        "SELECT HEX(relation_uuid) FROM tbl_security_groups_to_users WHERE user_uuid = " + Bytes(dave));

    OpenCallerEntry();
    Mapper::AffectedUsers affected;
    m_mapper->RemoveNativeUser(&m_audit, kAdministrator, Id(dave), m_holder, m_twoFactor.Prepare(), affected);

    EXPECT_THAT(affected, ElementsAre(dave));
    // Preparation happens even without a registration and then gets type 0, but no removal
    // follows.
    EXPECT_EQ(m_twoFactor.types, std::vector<std::int32_t>{0});
    EXPECT_TRUE(m_twoFactor.Removals().empty());
    EXPECT_EQ(Removed("tbl_security_users", "user_uuid", dave), "1");
    EXPECT_EQ(Removed("tbl_security_groups_to_users", "relation_uuid", membership), "1");
    EXPECT_EQ(Removed("tbl_security_groups", "group_uuid", group), "0");
    // A domain user is reported under a different message id than a native one, whose removal
    // gives 4294968351.
    EXPECT_EQ(m_audit.entries[0].detail, "ICU(4294968450;dave)");
}

// The administrator cannot be removed, a missing or removed user is
// refused, and a guard older than the user's refuses the whole removal
// before the two-factor object is asked to remove anything.
TEST_F(CConsoleAccountsTest, RemoveNativeUserRefusals)
{
    const std::string alice = CreateUser("alice");
    RegisterTwoFactor(alice, Brix::Common::DataDefinition::Security::ZELKOR);
    const std::string gone = CreateUser("gone");
    Mapper::AffectedUsers affected;
    // Removed up front so that the third case below meets a row that exists but is marked removed.
    // It must give the same code as a uuid that was never stored.
    m_mapper->RemoveNativeUser(nullptr, kAdministrator, Id(gone), m_holder, m_twoFactor.Prepare(), affected);

    const struct
    {
        std::string user;
        std::uint64_t code;
    } cases[] = {{kAdministrator, 0x400000012}, {SecurityUuid(999), 0x400000026}, {gone, 0x400000026}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.user);
        EXPECT_EQ(LocalizedCode(
                      [&]
                      {
                          m_mapper->RemoveNativeUser(nullptr, kAdministrator, Id(c.user), m_holder,
                                                     m_twoFactor.Prepare(), affected);
                      }),
                  c.code);
    }
    EXPECT_EQ(Removed("tbl_security_users", "user_uuid", kAdministrator), "0");

    // The registration was stored last: only the user's own row is newer
    // than the guard, and the registration at the service must survive.
    EXPECT_THROW(m_mapper->RemoveNativeUser(nullptr, kAdministrator, Id(alice, Guard(alice) - 1), m_holder,
                                            m_twoFactor.Prepare(), affected),
                 Brix::Common::Database::CVersionConflictException);
    // A zero here shows that the conflict undid or prevented the marking of the memberships, not
    // just that of the user's own row.
    EXPECT_EQ(
        Committed("SELECT COUNT(*) FROM tbl_security_groups_to_users WHERE removed = 1 AND user_uuid = " +
                  Bytes(alice)),
        "0");
    // The two-factor columns still hold enabled, type 1, the link and the state, so the refused
    // removal did not clear them.
    EXPECT_EQ(TwoFactorOf(alice), "1|1|link-alice|state-alice");
    EXPECT_TRUE(m_twoFactor.Removals().empty());
}

}  // namespace
}  // namespace Brix::Testing
