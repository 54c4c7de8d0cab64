/*
 * Runs the user, group and relation records through store, load, stale-guard conflict and soft
 * removal in the installed MySQL schema, and checks their replication messages without a database.
 * The usual path is to store a filled record with guard -1, load it into a second one and compare,
 * change it, let ExpectStaleGuardConflicts store it twice, and finish with a removal that presents
 * the current guard. The last tests check that no security record type is sent to agents and that
 * the SQL Server calls fit the routine script.
 */
#include "database/mappers/security/tests/SecurityRecordsFixture.h"

#include <vector>

#include "DataDefinition/Replication/replicationstaticobject_proto.pb.h"
#include "DataDefinition/Replication/replicationstaticobject_security.pb.h"
#include "database/mappers/security/CompetenceRecord.h"
#include "database/mappers/security/SecurityGroupRecord.h"
#include "database/mappers/security/SecurityRelationRecord.h"
#include "database/mappers/security/SecurityUserRecord.h"
#include "database/routines/RoutineScripts.h"
#include "database/testing/SqlServerCallCheck.h"
#include "infrastructure/utilities/replication/StaticObjectFilter.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

// The fixture header only declares this pointer, so exactly one source file has to define it; the
// other tests built on the fixture link against this one. It is null until SetUpTestSuite creates
// the database and again after TearDownTestSuite.
Brix::Testing::CInstalledDatabase* SecurityRecordsTest::s_db = nullptr;

namespace
{

namespace Replication = Brix::Common::DataDefinition::Replication;
namespace Security = Brix::Common::DataDefinition::Security;
using ::testing::IsEmpty;

// Bytes that a text column would mangle (a zero byte, 0xFF, a high byte),
// then sixteen random bytes of this run.
std::string Bytes()
{
    const boost::uuids::uuid random = NewUuid();
    // The explicit length 3 is needed because the literal starts with a zero byte, where a plain C
    // string would end. The result is 3 + 16 = 19 bytes long, which the round-trip test relies on.
    return std::string("\x00\xff\x80", 3) + std::string(random.begin(), random.end());
}

CSecurityUserRecord FilledUser()
{
    // The text fields differ from one another, so that swapped columns show, and the flags are set
    // to true except disabled, which the round-trip test switches later. The id, uuid and guard
    // are not filled here.
    CSecurityUserRecord user;
    user.login = "jana.nováková";
    user.description = "night shift";
    user.fullName = "Jana Nováková";
    user.email = "jana@example.test";
    user.phone = "+420 555 0100";
    user.passwordChangeTime.set_year(2026);
    user.passwordChangeTime.set_month(2);
    user.passwordChangeTime.set_day(28);
    user.passwordChangeTime.set_hour(23);
    user.passwordChangeTime.set_minute(59);
    user.passwordChangeTime.set_second(58);
    user.native = true;
    user.autoLogoutTimeInMinutes = 15;
    user.changePasswordOnNextLogon = true;
    user.passwordExpirationIntervalInDays = 90;
    user.disabled = false;
    user.twoFactorAuthEnabled = true;
    user.twoFactorAuthType = Security::THIRD_PARTY;
    user.twoFactorAuthIsLocked = true;
    user.twoFactorAuthAppLink = "otpauth://totp/console";
    user.homeGroupUuid = NewUuid();
    // Separate calls give the hash, the salt and the two-factor state different random tails, so a
    // mix-up among these binary columns cannot pass unnoticed.
    user.passwordHash = Bytes();
    user.passwordSalt = Bytes();
    Security::ConsoleUserState state;
    state.set_locale("cs-CZ");
    auto* remembered = state.add_remembereduistate();
    remembered->set_key("layout");
    remembered->set_value("compact");
    // Has to be a serialized state and not random bytes, because GetObjectData parses it.
    user.userState = state.SerializeAsString();
    user.twoFactorAuthState = Bytes();
    return user;
}

void ExpectSameUserFields(const CSecurityUserRecord& loaded, const CSecurityUserRecord& stored)
{
    // Compares the record's own columns, id and uuid included. The guard and the object version
    // are left out; callers check them where they matter.
    EXPECT_EQ(loaded.id, stored.id);
    EXPECT_EQ(loaded.uuid, stored.uuid);
    EXPECT_EQ(loaded.login, stored.login);
    EXPECT_EQ(loaded.description, stored.description);
    EXPECT_EQ(loaded.fullName, stored.fullName);
    EXPECT_EQ(loaded.email, stored.email);
    EXPECT_EQ(loaded.phone, stored.phone);
    // Protobuf messages have no operator==, so the serialized bytes stand in for it; they also
    // differ when a field is set in one and absent in the other. The readable form is added to a
    // failure.
    EXPECT_EQ(loaded.passwordChangeTime.SerializeAsString(), stored.passwordChangeTime.SerializeAsString())
        << loaded.passwordChangeTime.ShortDebugString();
    EXPECT_EQ(loaded.native, stored.native);
    EXPECT_EQ(loaded.autoLogoutTimeInMinutes, stored.autoLogoutTimeInMinutes);
    EXPECT_EQ(loaded.changePasswordOnNextLogon, stored.changePasswordOnNextLogon);
    EXPECT_EQ(loaded.passwordExpirationIntervalInDays, stored.passwordExpirationIntervalInDays);
    EXPECT_EQ(loaded.disabled, stored.disabled);
    EXPECT_EQ(loaded.twoFactorAuthEnabled, stored.twoFactorAuthEnabled);
    EXPECT_EQ(loaded.twoFactorAuthType, stored.twoFactorAuthType);
    EXPECT_EQ(loaded.twoFactorAuthIsLocked, stored.twoFactorAuthIsLocked);
    EXPECT_EQ(loaded.twoFactorAuthAppLink, stored.twoFactorAuthAppLink);
    EXPECT_EQ(loaded.homeGroupUuid, stored.homeGroupUuid);
    EXPECT_EQ(loaded.removed, stored.removed);
    // Compared as booleans so that a failure prints no secret bytes.
    EXPECT_TRUE(loaded.passwordHash == stored.passwordHash);
    EXPECT_TRUE(loaded.passwordSalt == stored.passwordSalt);
    EXPECT_TRUE(loaded.userState == stored.userState);
    EXPECT_TRUE(loaded.twoFactorAuthState == stored.twoFactorAuthState);
}

TEST_F(SecurityRecordsTest, AConsoleUserRoundTripsEveryColumnAndIsRemovedSoftly)
{
    auto work = Work();
    CSecurityUserRecord user = FilledUser();
    user.Store(*work, kActingUser, -1);
    // Object version 1 and operation 1 for the first store. The helpers used later in this test
    // expect operation 2 for a change and 3 for a removal.
    EXPECT_EQ(Change(*work, user), "1|1");
    // Reads the columns directly, past the record's own load, so that an error made alike in
    // StoreRow and LoadRow cannot hide. The 2 is the number of THIRD_PARTY and 19 the length of
    // Bytes().
    EXPECT_EQ(Rows(*work,
                   "SELECT user_login, password_change_timestamp, two_factor_auth_type, "
                   "HEX(home_group_uuid), LENGTH(user_password_hash) FROM tbl_security_users "
                   "WHERE user_uuid = " +
                       UuidLiteral(user.uuid)),
              "jana.nováková|2026-02-28 23:59:58|2|" + Hex(user.homeGroupUuid) + "|19");

    CSecurityUserRecord loaded;
    ASSERT_TRUE(loaded.Load(*work, user.uuid));
    ExpectSameUserFields(loaded, user);
    EXPECT_EQ(loaded.guard, user.guard);
    EXPECT_EQ(loaded.objectVersion, 1);

    loaded.disabled = true;
    loaded.passwordHash = Bytes();
    const std::string row =
        "SELECT disabled, HEX(user_password_hash) FROM tbl_security_users WHERE user_uuid = " +
        UuidLiteral(user.uuid);
    // loaded is stored once successfully and once against the stale guard; the second attempt must
    // change neither the row nor the fields of loaded, which are compared with a fresh load next.
    ExpectStaleGuardConflicts(*work, loaded, row);
    CSecurityUserRecord changed;
    ASSERT_TRUE(changed.Load(*work, user.uuid));
    ExpectSameUserFields(changed, loaded);

    ExpectSoftRemoval(*work, changed,
                      "SELECT removed FROM tbl_security_users WHERE user_uuid = " + UuidLiteral(user.uuid));
}

// The two-factor registration may hold a shared secret: its column never
// holds the plain text, and every load gives the text back. An empty
// registration stays empty.
TEST_F(SecurityRecordsTest, TheTwoFactorStateIsScrambledInItsColumnAndLoadsAsItsText)
{
    auto work = Work();
    const std::string column = "SELECT HEX(two_factor_auth_state) FROM tbl_security_users WHERE user_uuid = ";
    for (const std::string& state : {"otpauth-secret-" + Hex(NewUuid()), std::string()})
    {
        CSecurityUserRecord user = FilledUser();
        user.twoFactorAuthState = state;
        user.Store(*work, kActingUser, -1);

        const std::string stored = Rows(*work, column + UuidLiteral(user.uuid));
        std::string plainHex;
        // unsigned char keeps bytes from 0x80 up from turning into negative values that would
        // index outside the digit string. Example: 'o' is 0x6F, so 6 and 15 pick the digits 6 and
        // F.
        for (const unsigned char c : state)
        {
            plainHex += "0123456789ABCDEF"[c >> 4];
            plainHex += "0123456789ABCDEF"[c & 15];
        }
        if (state.empty())
            EXPECT_EQ(stored, "");
        else
        {
            // Equal length shows that scrambling adds no bytes, at two digits per byte; the
            // contents must still differ.
            EXPECT_EQ(stored.size(), plainHex.size());
            EXPECT_NE(stored, plainHex);
        }
        CSecurityUserRecord loaded;
        ASSERT_TRUE(loaded.Load(*work, user.uuid));
        EXPECT_TRUE(loaded.twoFactorAuthState == state);
    }
}

// A new user has no password change time yet: it is stored as NULL and
// loads as 1900-01-01 00:00:00; every other field comes back as it was.
TEST_F(SecurityRecordsTest, ANewUserStoresItsEmptyDefaults)
{
    auto work = Work();
    CSecurityUserRecord user;
    // ShortDebugString prints zeros only for fields that were set, so this pins the explicit zeros
    // of the constructor.
    EXPECT_EQ(user.passwordChangeTime.ShortDebugString(),
              "year: 0 month: 0 day: 0 hour: 0 minute: 0 second: 0");
    user.Store(*work, kActingUser, -1);
    // The leading 1 says that the time is NULL. The trailing 0 is the length of an empty user
    // state, which a NULL column would not give.
    EXPECT_EQ(Rows(*work,
                   "SELECT password_change_timestamp IS NULL, user_login, native, HEX(home_group_uuid), "
                   "LENGTH(user_state) FROM tbl_security_users WHERE user_uuid = " +
                       UuidLiteral(user.uuid)),
              "1||0|00000000000000000000000000000000|0");
    CSecurityUserRecord loaded;
    ASSERT_TRUE(loaded.Load(*work, user.uuid));
    EXPECT_EQ(loaded.passwordChangeTime.ShortDebugString(),
              "year: 1900 month: 1 day: 1 hour: 0 minute: 0 second: 0");
    // The time is the one field that does not survive the round trip, so it is evened out before
    // the full comparison.
    loaded.passwordChangeTime = user.passwordChangeTime;
    ExpectSameUserFields(loaded, user);
}

TEST_F(SecurityRecordsTest, LoadingAnUnknownUuidLeavesTheRecordAsItWas)
{
    auto work = Work();
    // Filled with non-default values, so that a field reset or overwritten by the failed load
    // would show against the copy taken below.
    CSecurityUserRecord user = FilledUser();
    user.uuid = NewUuid();
    user.id = 7;
    const CSecurityUserRecord before = user;
    // LoadRow is called directly, since the promise lies there: it assigns fields only after a row
    // was found.
    EXPECT_FALSE(user.LoadRow(*work, NewUuid()));
    ExpectSameUserFields(user, before);

    CSecurityGroupRecord group;
    group.name = "kept";
    EXPECT_FALSE(group.LoadRow(*work, NewUuid()));
    EXPECT_EQ(group.name, "kept");
    CCompetenceRecord competence;
    competence.name = "kept";
    EXPECT_FALSE(competence.LoadRow(*work, NewUuid()));
    EXPECT_EQ(competence.name, "kept");
    CSecurityGroupToUserRecord relation;
    relation.firstId = 5;
    EXPECT_FALSE(relation.LoadRow(*work, NewUuid()));
    EXPECT_EQ(relation.firstId, 5);
}

TEST_F(SecurityRecordsTest, ASecurityGroupRoundTripsEveryColumnAndIsRemovedSoftly)
{
    auto work = Work();
    CSecurityGroupRecord group;
    group.name = "Domain Admins";
    group.description = "mapped";
    group.email = "admins@example.test";
    group.phone = "100";
    group.sid = "S-1-5-21-1004336348-1177238915-682003330-512";
    group.native = false;
    group.autoLogoutTimeInMinutes = 30;
    group.disabled = true;
    group.twoFactorAuthEnabled = true;
    group.twoFactorAuthType = Security::ZELKOR;
    group.homeGroupUuid = NewUuid();
    group.Store(*work, kActingUser, -1);
    EXPECT_EQ(Change(*work, group), "1|1");

    CSecurityGroupRecord loaded;
    ASSERT_TRUE(loaded.Load(*work, group.uuid));
    EXPECT_EQ(loaded.id, group.id);
    EXPECT_EQ(loaded.name, group.name);
    EXPECT_EQ(loaded.description, group.description);
    EXPECT_EQ(loaded.email, group.email);
    EXPECT_EQ(loaded.phone, group.phone);
    EXPECT_EQ(loaded.sid, group.sid);
    EXPECT_FALSE(loaded.native);
    EXPECT_EQ(loaded.autoLogoutTimeInMinutes, 30);
    EXPECT_TRUE(loaded.disabled);
    EXPECT_TRUE(loaded.twoFactorAuthEnabled);
    EXPECT_EQ(loaded.twoFactorAuthType, Security::ZELKOR);
    EXPECT_EQ(loaded.homeGroupUuid, group.homeGroupUuid);
    EXPECT_FALSE(loaded.removed);
    EXPECT_EQ(loaded.guard, group.guard);

    loaded.sid = "S-1-5-32-544";
    const std::string row =
        "SELECT group_sid FROM tbl_security_groups WHERE group_uuid = " + UuidLiteral(group.uuid);
    ExpectStaleGuardConflicts(*work, loaded, row);
    EXPECT_EQ(Rows(*work, row), "S-1-5-32-544");
    // The removal presents loaded.guard, so the refused store must have left it at the value the
    // successful one set.
    ExpectSoftRemoval(
        *work, loaded,
        "SELECT removed FROM tbl_security_groups WHERE group_uuid = " + UuidLiteral(group.uuid));
}

// Both relation kinds: the ends are written once, later stores change the
// removed flag alone.
TEST_F(SecurityRecordsTest, ARelationKeepsItsEndsAndChangesOnlyItsRemovedFlag)
{
    // The test treats the two kinds alike except for table and column names. firstColumns lists
    // the id and uuid of the first end, then of the second, which is the order of the expected
    // text.
    const struct
    {
        const char* table;
        const char* firstColumns;
        // A factory, because each pass needs several fresh records of the same kind behind the
        // common base.
        std::function<std::unique_ptr<CSecurityRelationRecord>()> make;
    } cases[] = {
        {"tbl_security_groups_to_users", "group_id, HEX(group_uuid), user_id, HEX(user_uuid)",
         [] { return std::make_unique<CSecurityGroupToUserRecord>(); }},
        {"tbl_competences_to_security_groups",
         "competence_id, HEX(competence_uuid), group_id, HEX(group_uuid)",
         [] { return std::make_unique<CCompetenceToSecurityGroupRecord>(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.table);
        auto work = Work();
        auto relation = c.make();
        relation->firstId = 11;
        relation->firstUuid = NewUuid();
        relation->secondId = 12;
        relation->secondUuid = NewUuid();
        relation->Store(*work, kActingUser, -1);
        const std::string row = std::string("SELECT ") + c.firstColumns + ", removed FROM " + c.table +
                                " WHERE relation_uuid = " + UuidLiteral(relation->uuid);
        // Taken from the first store, and expected unchanged to the end although loaded is altered
        // in between.
        const std::string ends = "11|" + Hex(relation->firstUuid) + "|12|" + Hex(relation->secondUuid);
        EXPECT_EQ(Rows(*work, row), ends + "|0");

        auto loaded = c.make();
        ASSERT_TRUE(loaded->Load(*work, relation->uuid));
        EXPECT_EQ(loaded->firstId, 11);
        EXPECT_EQ(loaded->firstUuid, relation->firstUuid);
        EXPECT_EQ(loaded->secondId, 12);
        EXPECT_EQ(loaded->secondUuid, relation->secondUuid);
        EXPECT_EQ(loaded->guard, relation->guard);
        EXPECT_EQ(loaded->GetObjectSubtype(), -1);

        // Alters one id and one uuid, one from each end. The next store succeeds and raises the
        // version, yet the row must keep both ends as first written.
        loaded->firstId = 99;
        loaded->secondUuid = NewUuid();
        ExpectStaleGuardConflicts(*work, *loaded, row);
        EXPECT_EQ(Rows(*work, row), ends + "|0");
        // Removed directly, as ExpectSoftRemoval would declare records of the common base and lose
        // the kind.
        loaded->Remove(*work, kActingUser, loaded->guard);
        EXPECT_EQ(Rows(*work, row), ends + "|1");
        EXPECT_FALSE(c.make()->Load(*work, relation->uuid));
    }
}

TEST(SecurityRecordDataTest, AUserReplicatesItsProfileAndCredentialsButNotItsTwoFactorColumns)
{
    CSecurityUserRecord user = FilledUser();
    // Switched on so that the negated flag in the message can be checked: disabled true must give
    // accoutenabled false.
    user.disabled = true;
    EXPECT_EQ(user.GetObjectType(), 20);
    EXPECT_EQ(user.GetObjectSubtype(), 1);
    const auto data =
        std::dynamic_pointer_cast<const Replication::ReplicationSecurityUserData>(user.GetObjectData());
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->IsInitialized());
    EXPECT_EQ(data->static_object_data().name(), "jana.nováková");
    EXPECT_EQ(data->static_object_data().description(), "night shift");
    EXPECT_EQ(data->user_data().fullusername(), "Jana Nováková");
    EXPECT_EQ(data->user_data().mailcontact(), "jana@example.test");
    EXPECT_EQ(data->user_data().phonecontact(), "+420 555 0100");
    EXPECT_EQ(data->user_data().autologouttimeminutes(), 15);
    EXPECT_TRUE(data->user_data().havetochangepassword());
    EXPECT_EQ(data->user_data().passwordexpirationintervaldays(), 90);
    EXPECT_FALSE(data->user_data().accoutenabled());
    EXPECT_EQ(data->user_state().passwordlastchangedtime().ShortDebugString(),
              user.passwordChangeTime.ShortDebugString());
    EXPECT_TRUE(data->password_hash() == user.passwordHash);
    EXPECT_TRUE(data->password_salt() == user.passwordSalt);
    EXPECT_EQ(data->is_native(), 1);
    EXPECT_EQ(data->console_user_state().locale(), "cs-CZ");
    ASSERT_EQ(data->console_user_state().remembereduistate_size(), 1);
    EXPECT_EQ(data->console_user_state().remembereduistate(0).value(), "compact");
    // No field of the message carries the two-factor registration or link.
    const std::string serialized = data->SerializeAsString();
    // Protobuf writes text and byte fields unchanged into its output, so one search of the
    // serialized bytes covers every field. The state ends in sixteen random bytes, and "otpauth"
    // opens the link from FilledUser.
    EXPECT_EQ(serialized.find(user.twoFactorAuthState), std::string::npos);
    EXPECT_EQ(serialized.find("otpauth"), std::string::npos);

    user.native = false;
    EXPECT_EQ(user.GetObjectSubtype(), 0);
}

TEST(SecurityRecordDataTest, AUserStateIsReplicatedAsAnEmptyLocaleWhenEmptyAndRefusedWhenItDoesNotParse)
{
    CSecurityUserRecord user;
    const auto data =
        std::dynamic_pointer_cast<const Replication::ReplicationSecurityUserData>(user.GetObjectData());
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->IsInitialized());
    ASSERT_TRUE(data->has_console_user_state());
    // has_locale() tells a locale set to empty text from one never set; ParseUserState sets it for
    // an empty state and leaves the other fields absent.
    EXPECT_TRUE(data->console_user_state().has_locale());
    EXPECT_EQ(data->console_user_state().locale(), "");
    EXPECT_EQ(data->console_user_state().remembereduistate_size(), 0);
    EXPECT_FALSE(data->console_user_state().has_consoletimezoneoffsetminutes());

    // Two bytes that do not form a complete message. The error comes from building the message;
    // the record itself holds them without complaint.
    user.userState = "\x0a\xff";
    EXPECT_THAT([&] { user.GetObjectData(); },
                ::testing::ThrowsMessage<std::runtime_error>("LoadUser: User state deserialization failed"));
}

TEST(SecurityRecordDataTest, AGroupAndARelationReplicateAsTheirMessages)
{
    CSecurityGroupRecord group;
    group.name = "Operators";
    group.description = "desk";
    group.sid = "S-1-5-21-1-2-3-1105";
    group.email = "ops@example.test";
    group.phone = "200";
    group.autoLogoutTimeInMinutes = 5;
    group.native = true;
    EXPECT_EQ(group.GetObjectType(), 21);
    EXPECT_EQ(group.GetObjectSubtype(), 1);
    const auto data =
        std::dynamic_pointer_cast<const Replication::ReplicationSecurityGroupData>(group.GetObjectData());
    ASSERT_NE(data, nullptr);
    // Compares the whole message as text, so an extra or missing field fails too. accoutEnabled is
    // true because disabled keeps its default of false.
    EXPECT_EQ(data->ShortDebugString(),
              "static_object_data { name: \"Operators\" description: \"desk\" } group_data { "
              "DomainSecurityGroupSid: "
              "\"S-1-5-21-1-2-3-1105\" accoutEnabled: true autoLogoutTimeMinutes: 5 mailContact: "
              "\"ops@example.test\" phoneContact: \"200\" } is_native: 1");

    CCompetenceToSecurityGroupRecord relation;
    relation.firstUuid = NewUuid();
    relation.secondUuid = NewUuid();
    // Literal numbers, so that a changed type constant fails here.
    EXPECT_EQ(relation.GetObjectType(), 24);
    EXPECT_EQ(CSecurityGroupToUserRecord().GetObjectType(), 22);
    const auto pair = std::dynamic_pointer_cast<const Replication::ReplicationGenericRelationData>(
        relation.GetObjectData());
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->first_object_uuid().uuid(), boost::uuids::to_string(relation.firstUuid));
    EXPECT_EQ(pair->second_object_uuid().uuid(), boost::uuids::to_string(relation.secondUuid));
}

// Console users carry their password hash and salt in their object data, so
// the static-object filter must never let them, or the other security
// records, reach an agent.
TEST(SecurityRecordDataTest, NoSecurityRecordIsAmongTheTypesSentToAgents)
{
    const auto& filter = Brix::Common::Replication::CStaticObjectFilter::Instance();
    for (const std::int32_t type : {CSecurityUserRecord::kObjectType, CSecurityGroupRecord::kObjectType,
                                    CSecurityGroupToUserRecord::kObjectType, CCompetenceRecord::kObjectType,
                                    CCompetenceToSecurityGroupRecord::kObjectType})
    {
        SCOPED_TRACE(type);
        EXPECT_EQ(filter.GetTypes(true).count(type), 0U);
        // IsAllowed is reached only for a registered type; a type the filter does not know passes
        // this check.
        EXPECT_FALSE(filter.IsRegistered(type) && filter.IsAllowed(type));
    }
}

TEST(SecurityRecordStatementsTest, SqlServerCallsMatchTheRoutineScript)
{
    const std::string& script = Brix::Database::Routines::GetMsSqlRoutineScript();
    // The relation kinds are asked through an instance, the other records through the class. A new
    // routine has to be added to this list by hand to be checked.
    const std::vector<ProcedureCall> calls = {
        CSecurityUserRecord::LoadRoutine(),
        CSecurityUserRecord::StoreRoutine(),
        CSecurityGroupRecord::LoadRoutine(),
        CSecurityGroupRecord::StoreRoutine(),
        CCompetenceRecord::LoadRoutine(),
        CCompetenceRecord::StoreRoutine(),
        CCompetenceRecord::AccessRightsLoadRoutine(),
        CCompetenceRecord::AccessRightsClearRoutine(),
        CCompetenceRecord::AccessRightsAddRoutine(),
        CSecurityGroupToUserRecord().LoadRoutine(),
        CSecurityGroupToUserRecord().StoreRoutine(),
        CCompetenceToSecurityGroupRecord().LoadRoutine(),
        CCompetenceToSecurityGroupRecord().StoreRoutine(),
    };
    for (const auto& call : calls)
        EXPECT_THAT(Brix::Testing::SqlServerCallFaults(script, call.Sql(DatabaseType::MSSQL)), IsEmpty())
            << call.procedure;
    // Pins the full text once per server: SQL Server takes the dbo schema and bare arguments,
    // MySQL takes parentheses.
    EXPECT_EQ(CSecurityGroupToUserRecord().StoreRoutine().Sql(DatabaseType::MSSQL),
              "EXEC dbo.usp_security_groups_to_users_store "
              ":p1<raw[16]>,:p2<int>,:p3<raw[16]>,:p4<int>,:p5<raw[16]>,:p6<int>;");
    EXPECT_EQ(CCompetenceRecord::StoreRoutine().Sql(DatabaseType::MySQL),
              "CALL usp_competences_store(:p1<int>,:p2<raw[16]>,:p3<char[1024]>,:p4<char[1024]>,:p5<int>);");
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
