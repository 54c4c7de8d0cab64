/*
 * Builds the surroundings in which the security mapper is tested. A scratch database is installed
 * once per suite; before each test its tables are emptied and refilled with two users, their
 * groups and their permission sets, and new hierarchies and mappers are built on the committed
 * rows, in that order. The passwords of the two users are random and made once per program. The
 * recording audit log keeps each call as text next to entries that later calls amend, and TearDown
 * searches it and the captured trace log for the secrets of the seeded users.
 */
#include "database/mappers/securitymanagement/tests/SecurityMapperFixture.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <tuple>

#include "database/hierarchy/testing/AccessSeed.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ResultRows.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/TransactionRetry.h"
#include "infrastructure/utilities/base64/Base64.h"
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "pki/testing/Hex.h"
#include "pki/testing/ProjectScrambleKeyTable.h"
#include "schemas/testing/StaticObjects.h"

namespace Brix::Testing
{

namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

boost::uuids::uuid U(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

std::string Hex(const std::string& bytes)
{
    return ToHex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

/// The access-type objects on which the administrator's permission set
/// grants read, use and write: every one the object catalogue names.
constexpr int kAccessTypeNumbers[] = {0,  1,  2,  3,  8,  9,  10, 11, 12, 14, 17, 18, 19, 20, 21, 22,
                                      31, 32, 34, 35, 38, 39, 40, 41, 43, 44, 45, 46, 47, 48, 50};

// The number appears in decimal, padded to twelve digits: 8 gives
// "00000000-0000-0000-7004-000000000008", and 31 ends in the digits 31, not in 1f.
std::string AccessType(int number)
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-0000-7004-%012d", number);
    return text;
}

// Two parallel chains: each user belongs to one security group, and each group has one permission
// set assigned. The administrator's set has all three rights on the staff root and the listed
// access types, while the operator's set has write on nothing.
CAccessSeed Seed()
{
    CAccessSeed seed;
    seed.staticGroups = {{kRootGroupId, U(kRootGroup), {}, 0, "All"},
                         {kOfficeId, U(kOffice), U(kRootGroup), kRootGroupId, "Office"},
                         {kLabId, U(kLab), U(kRootGroup), kRootGroupId, "Lab"}};
    seed.users = {{kAdministratorId, U(kAdministrator), "Administrator", {}},
                  {kOperatorId, U(kOperator), "operator", {}}};
    seed.securityGroups = {{kAdministratorsGroupId, U(kAdministratorsGroup), "Administrators"},
                           {kOperatorsGroupId, U(kOperatorsGroup), "Operators"}};
    // The order counts here and in the assignments below: the UUIDs of these relations follow from
    // their position, administrator first and operator second.
    seed.memberships = {
        {kAdministratorsGroupId, U(kAdministratorsGroup), kAdministratorId, U(kAdministrator)},
        {kOperatorsGroupId, U(kOperatorsGroup), kOperatorId, U(kOperator)}};
    seed.permissionSets = {{kAdministratorSetId, U(kAdministratorSet), "Administrator"},
                           {kOperatorSetId, U(kOperatorSet), "Operator"}};
    // The three flags are read, use and write. Rows that name a static group have all of them off;
    // the operator is still expected to read Office, which his set names in such a row.
    seed.permissionSetRows = {{kAdministratorSetId, U(kRootGroup), false, false, false},
                              {kAdministratorSetId, U(kStaffRoot), true, true, true}};
    for (const int number : kAccessTypeNumbers)
        seed.permissionSetRows.push_back({kAdministratorSetId, U(AccessType(number)), true, true, true});
    seed.permissionSetRows.push_back({kOperatorSetId, U(kOffice), false, false, false});
    seed.permissionSetRows.push_back({kOperatorSetId, U(AccessType(0)), true, true, false});
    seed.permissionSetRows.push_back({kOperatorSetId, U(AccessType(1)), true, false, false});
    seed.assignments = {
        {kAdministratorSetId, U(kAdministratorSet), kAdministratorsGroupId, U(kAdministratorsGroup)},
        {kOperatorSetId, U(kOperatorSet), kOperatorsGroupId, U(kOperatorsGroup)}};
    // Native users and groups have subtype 1; permission sets none.
    seed.placements = {{kAdministratorId, U(kAdministrator), 20, 1, kRootGroupId, U(kRootGroup)},
                       {kOperatorId, U(kOperator), 20, 1, kRootGroupId, U(kRootGroup)},
                       {kAdministratorsGroupId, U(kAdministratorsGroup), 21, 1, kRootGroupId, U(kRootGroup)},
                       {kOperatorsGroupId, U(kOperatorsGroup), 21, 1, kRootGroupId, U(kRootGroup)},
                       {kAdministratorSetId, U(kAdministratorSet), 23, -1, kRootGroupId, U(kRootGroup)},
                       {kOperatorSetId, U(kOperatorSet), 23, -1, kRootGroupId, U(kRootGroup)}};
    return seed;
}

/// The change-log row of a seeded object, with the seed guard.
std::string ChangeRow(const std::string& uuid, int objectType)
{
    return "INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version, object_type) "
           "VALUES (" +
           UuidLiteral(uuid) + ", " + std::to_string(kSeedGuard) + ", 1, " + std::to_string(objectType) + ")";
}

/// The object id row; without an id the table hands one out.
std::string IdRow(const std::string& uuid, std::optional<std::int32_t> id = std::nullopt)
{
    if (!id)
        return "INSERT INTO tbl_static_object_ids (object_uuid) VALUES (" + UuidLiteral(uuid) + ")";
    return "INSERT INTO tbl_static_object_ids (object_id, object_uuid) VALUES (" + std::to_string(*id) +
           ", " + UuidLiteral(uuid) + ")";
}

// Makes 24 characters from as many random bytes, each byte choosing both the class and the
// character. After the fourth place a byte of 201 takes class 201 % 4 = 1, the lower-case letters,
// and of these 25 the one at 201 % 25 = 1, a "b". The characters I, O, l, 0 and 1 do not occur.
std::string MakeRandomPassword()
{
    static const std::string kClasses[] = {"ABCDEFGHJKLMNPQRSTUVWXYZ", "abcdefghijkmnopqrstuvwxyz",
                                           "23456789", "!%*+-.:=?_"};
    const std::string bytes = Brix::Common::Library::GenerateRandomBytes(24);
    std::string password;
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        // The first four characters take one of each class, the rest any.
        const std::string& alphabet = kClasses[i < 4 ? i : static_cast<unsigned char>(bytes[i]) % 4];
        password += alphabet[static_cast<unsigned char>(bytes[i]) % alphabet.size()];
    }
    return password;
}

/// The stored password hash record and salt of a password, as hexadecimal
/// digits: made once per test program, PBKDF2 being slow on purpose.
struct StoredPassword
{
    std::string password;
    std::string hashHex;
    std::string saltHex;
    /// The password and the forms its key and salt could be written in.
    std::vector<std::string> secrets;
};

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// SetPassword() derives key and salt, and Serialize() returns the record and the salt as they are
// stored. Both are kept as hex digits so that they can go into an SQL text without quoting. The
// secrets hold the key in Base64 and in both cases of hex, because the search in TearDown()
// compares exact text.
StoredPassword MakeStoredPassword()
{
    StoredPassword stored;
    stored.password = MakeRandomPassword();
    Brix::Common::Library::CPasswordHashRecord record("", "");
    record.SetPassword(stored.password);
    const auto [text, salt] = record.Serialize();
    stored.hashHex = Hex(text);
    stored.saltHex = Hex(salt);
    const std::string key = Hex(record.GetHash());
    stored.secrets = {
        stored.password, Brix::Common::Library::EncodeBase64(record.GetHash()), key, Upper(key), Hex(salt),
        Upper(Hex(salt))};
    return stored;
}

// Made on first use and then kept for the whole program, so the password stays the same from test
// to test although the user rows are written anew each time.
StoredPassword& AdministratorStored()
{
    static StoredPassword stored = MakeStoredPassword();
    return stored;
}

// Kept apart from the administrator's, so the two users have different passwords and salts.
StoredPassword& OperatorStored()
{
    static StoredPassword stored = MakeStoredPassword();
    return stored;
}

// Sets the user to native along with the hash and salt. UNHEX turns the digits back into the bytes
// of the record.
std::string SetPasswordRow(const std::string& user, const StoredPassword& stored)
{
    return "UPDATE tbl_security_users SET native = 1, user_password_hash = UNHEX('" + stored.hashHex +
           "'), user_password_salt = UNHEX('" + stored.saltHex + "') WHERE user_uuid = " + UuidLiteral(user);
}

/// Emptied after the tables of the access hierarchy.
const char* const kEmptiedTables[] = {"tbl_staff_user",        "tbl_staff_group",
                                      "tbl_staff_relations",   "tbl_static_object_changes",
                                      "tbl_static_object_ids", "tbl_certification_authorities",
                                      "tbl_certificates",      "tbl_certificate_revocation_list"};

}  // namespace

// Makes test UUIDs from a number in decimal: 13 gives "00000000-0000-0000-0b0b-000000000013". The
// fourth group keeps them apart from the access types above.
std::string SecurityUuid(int number)
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0b0b-%012d", number);
    return text;
}

// These UUIDs come from the seed by position. Index 0 is the administrator's row and index 1 the
// operator's in the memberships and assignments of Seed(), so reordering those lists would
// exchange the meaning of these names.
const std::string kAdministratorMembership = boost::uuids::to_string(CAccessSeed::MembershipUuid(0));
const std::string kOperatorMembership = boost::uuids::to_string(CAccessSeed::MembershipUuid(1));
const std::string kAdministratorAssignment = boost::uuids::to_string(CAccessSeed::AssignmentUuid(0));
const std::string kOperatorAssignment = boost::uuids::to_string(CAccessSeed::AssignmentUuid(1));

// ---- The recording audit log ----

void CRecordingAuditLog::AddLog(TextId domain, const std::string& target, TextId action,
                                const std::string& detail)
{
    // Records the call twice, as a line of text in "calls" and as an entry that later calls can
    // amend. With domain 0x10, action 0x20, no target and the detail "x", the line reads "AddLog
    // 0x10 - 0x20 x"; the hex setting stays on the stream and so covers both numbers.
    std::ostringstream call;
    call << std::hex << "AddLog 0x" << domain << " " << (target.empty() ? "-" : target) << " 0x" << action
         << " " << detail;
    calls.push_back(call.str());
    entries.push_back({domain, action, target, detail, {}, {}});
}

void CRecordingAuditLog::AddLog(TextId domain, const std::string& target, TextId action,
                                const std::ostringstream& detail)
{
    // The stream arrives with its parenthesis still open, and the closing one is added here: "Name
    // (a" is recorded as "Name (a)".
    AddLog(domain, target, action, detail.str() + ")");
}

void CRecordingAuditLog::AddLog(TextId domain, const std::string& target, TextId action,
                                const std::string& detail, const std::string& user)
{
    // The basic overload has just added one line and one entry, so the last of each belongs to
    // this call and can take the user.
    AddLog(domain, target, action, detail);
    calls.back() += " user=" + user;
    entries.back().user = user;
}

// Returns the entry that the calls on the last log amend. Without an earlier AddLog it throws and
// names the operation, so code that amends before it logs fails its test. The reference holds
// until another entry is added or the log is cleared.
CRecordingAuditLog::Entry& CRecordingAuditLog::Last(const char* operation)
{
    if (entries.empty())
        throw std::runtime_error(std::string(operation) + ": There is no last log");
    return entries.back();
}

void CRecordingAuditLog::AddTargetToLastLog(const std::string& target)
{
    // The line is added before Last() can throw, so the call shows up in the text even when there
    // is no entry to amend.
    calls.push_back("AddTargetToLastLog " + target);
    Last("AddTargetToLastLog").target = target;
}

void CRecordingAuditLog::AddTargetToLastLog(const UuidBytes& target)
{
    // The bytes are copied in order into a Boost UUID for its dashed text, so a target given as
    // bytes compares equal to the same one given as text.
    boost::uuids::uuid uuid{};
    std::copy(target.begin(), target.end(), uuid.begin());
    calls.push_back("AddTargetToLastLog " + boost::uuids::to_string(uuid));
    Last("AddTargetToLastLog").target = boost::uuids::to_string(uuid);
}

void CRecordingAuditLog::AddDetailToLastLog(const std::string& detail)
{
    calls.push_back("AddDetailToLastLog " + detail);
    // Replaces the detail the entry had; it is not appended.
    Last("AddDetailToLastLog").detail = detail;
}

void CRecordingAuditLog::AddDetailToLastLog(const std::ostringstream& detail)
{
    AddDetailToLastLog(detail.str() + ")");
}

void CRecordingAuditLog::AddOccurredToLastLog(const UtcTime&)
{
    calls.push_back("AddOccurredToLastLog");
    // The time is not kept. Last() is called just for its exception when no entry exists.
    Last("AddOccurredToLastLog");
}

void CRecordingAuditLog::AddChangeIdToLastLog(const std::string& changeId)
{
    calls.push_back("AddChangeIdToLastLog " + changeId);
    // Taken before the test for an empty id, so a missing entry is reported in that case too. An
    // empty id is recorded as a call but leaves an id set earlier in place.
    auto& entry = Last("AddChangeIdToLastLog");
    if (!changeId.empty())
        entry.changeId = changeId;
}

void CRecordingAuditLog::AddChangeIdToLastLog(const UuidBytes& changeId)
{
    boost::uuids::uuid uuid{};
    std::copy(changeId.begin(), changeId.end(), uuid.begin());
    calls.push_back("AddChangeIdToLastLog " + boost::uuids::to_string(uuid));
    auto& entry = Last("AddChangeIdToLastLog");
    // The nil UUID plays the part of the empty text in the overload above and does not overwrite
    // an earlier id.
    if (!uuid.is_nil())
        entry.changeId = boost::uuids::to_string(uuid);
}

void CRecordingAuditLog::AddUserToLastLog(const std::string& user)
{
    calls.push_back("AddUserToLastLog " + user);
    auto& entry = Last("AddUserToLastLog");
    // An empty user keeps the one recorded before, for example by the AddLog overload that takes a
    // user.
    if (!user.empty())
        entry.user = user;
}

void CRecordingAuditLog::SetLogFailuresOnly()
{
    calls.push_back("SetLogFailuresOnly");
    failuresOnly = true;
}

// Shows the entries in their final state, after the amendments, where "calls" tells the history.
// The change id is not part of the text, so a test that needs it has to look at the entry.
std::vector<std::string> CRecordingAuditLog::Texts() const
{
    std::vector<std::string> texts;
    for (const auto& entry : entries)
    {
        std::ostringstream text;
        text << std::hex << "0x" << entry.domain << " " << (entry.target.empty() ? "-" : entry.target)
             << " 0x" << entry.action << " " << entry.detail;
        if (!entry.user.empty())
            text << " user=" << entry.user;
        texts.push_back(text.str());
    }
    return texts;
}

std::string CRecordingAuditLog::AllText() const
{
    std::string text;
    for (const auto& call : calls)
        text += call + "\n";
    return text;
}

void CRecordingAuditLog::Clear()
{
    calls.clear();
    entries.clear();
    failuresOnly = false;
}

// ---- The fixture ----

CPooledScratchDatabase* CSecurityMapperTest::s_db = nullptr;

// Creates the database and its schema once for all tests of a suite. The data outlives a single
// test, which is why SetUp() has to empty and refill the tables.
void CSecurityMapperTest::SetUpTestSuite()
{
    // Loaders may open a work while an operation holds one, and the
    // deadlock tests hold a third connection of their own.
    PoolOptions options = CPooledScratchDatabase::SmallPool();
    options.maximum = 4;
    s_db = new CPooledScratchDatabase("brixsecuritymapper", options);
    otl_connect connection;
    connection.rlogon(s_db->Cs().c_str(), 0);
    InstallFromTemplate(connection);
    connection.logoff();
    InstallProjectScrambleKeyTable();
}

void CSecurityMapperTest::TearDownTestSuite()
{
    // The pointer is static and shared by the fixtures derived from this class; the next suite
    // creates its own database and stores it here.
    delete s_db;
    s_db = nullptr;
}

// The rows are committed first, then the hierarchies and mappers are built, and the access list is
// filled last, since it draws on both.
void CSecurityMapperTest::SetUp()
{
    // Created before anything else, so that TearDown() also searches the lines logged while the
    // fixture is being built.
    m_log = std::make_unique<CLogCapture>();
    std::vector<std::string> statements;
    AddAccessTableDeletes(statements);
    for (const char* table : kEmptiedTables)
        statements.push_back(std::string("DELETE FROM ") + table);
    statements.push_back("DELETE FROM tbl_key_value_pairs WHERE pair_key LIKE 'zelkor-%'");
    // Changes made by the tests get guards above the seeded ones, as in a
    // running server, so a stale guard is always the smaller one.
    statements.push_back("UPDATE tbl_replication_last_transaction_id SET last_transaction_id = " +
                         std::to_string(kSeedGuard));
    // The staff root is not part of Seed() and is inserted here; its id 201 has to agree with the
    // first row of the objects below.
    statements.push_back(
        "INSERT INTO tbl_staff_group (staff_group_id, staff_group_uuid, parent_staff_group_id, "
        "parent_staff_group_uuid, removed, name, description) VALUES (201, " +
        UuidLiteral(kStaffRoot) + ", 0, NULL, 0, 'Staff', '')");
    // UUID, id and object type of the seeded objects, each of which gets an id row and a
    // change-log row. The memberships (type 22) and assignments (type 24) name no id and take the
    // one the table hands out.
    const std::vector<std::tuple<std::string, std::optional<std::int32_t>, int>> objects{
        {kStaffRoot, 201, 111},
        {kRootGroup, kRootGroupId, 10},
        {kOffice, kOfficeId, 10},
        {kLab, kLabId, 10},
        {kAdministrator, kAdministratorId, 20},
        {kOperator, kOperatorId, 20},
        {kAdministratorsGroup, kAdministratorsGroupId, 21},
        {kOperatorsGroup, kOperatorsGroupId, 21},
        {kAdministratorSet, kAdministratorSetId, 23},
        {kOperatorSet, kOperatorSetId, 23},
        {kAdministratorMembership, std::nullopt, 22},
        {kOperatorMembership, std::nullopt, 22},
        {kAdministratorAssignment, std::nullopt, 24},
        {kOperatorAssignment, std::nullopt, 24}};
    for (const auto& [uuid, id, objectType] : objects)
    {
        statements.push_back(IdRow(uuid, id));
        statements.push_back(ChangeRow(uuid, objectType));
    }
    {
        otl_connect connection;
        connection.rlogon(s_db->Cs().c_str(), 0);
        for (const auto& statement : statements)
            connection.direct_exec(statement.c_str());
        connection.commit();
        Seed().Write(connection);
        // These are updates and need the user rows that Write() has just inserted, so they cannot
        // move up among the statements.
        for (const auto& statement : {SetPasswordRow(kAdministrator, AdministratorStored()),
                                      SetPasswordRow(kOperator, OperatorStored())})
            connection.direct_exec(statement.c_str());
        connection.commit();
        connection.logoff();
    }

    // The hierarchies require a logger; this one discards what they write.
    const auto logger = std::make_shared<spdlog::logger>("security-mapper-test",
                                                         std::make_shared<spdlog::sinks::null_sink_mt>());
    m_groups = std::make_shared<HierarchyMap>(std::make_shared<HierarchyMap>(nullptr, logger), logger);
    InstallLoaders(*m_groups, s_db->Pool(), DatabaseType::MySQL);
    m_staff = std::make_shared<StaffHierarchy>(kStaffRoot, logger);
    // Joins the group and staff hierarchies into the one object the mapper takes for user
    // security. The mapper also gets plain pointers to both and to the changes mapper, whose
    // owners are the fixture's members, so these have to stay in place while the mapper is in use.
    m_userSecurity = std::make_shared<CUserSecurityComposite>();
    m_userSecurity->AddMember(m_groups);
    m_userSecurity->AddMember(m_staff);
    m_changes = std::make_unique<ChangesMapper>();
    m_userGroups = std::make_unique<CUserGroupsManagementMapper>(
        DatabaseType::MySQL, s_db->Pool(), m_staff.get(), m_changes.get(), m_groups.get());
    m_mapper = std::make_shared<Mapper>(DatabaseType::MySQL, s_db->Pool(), m_userSecurity, nullptr,
                                        m_groups.get(), m_staff.get(), m_changes.get());
    // The mapper was built with a pointer to the changes mapper, so it can be registered as a
    // listener there only now that both exist.
    m_changes->AddListener(m_mapper);
    // The mapper's constructor made its LoadUsers the users loader of both.
    m_mapper->InitializeAcl();
    // Names the two seeded users to the access list. A user who is added later by a test is not
    // among them and starts without access rows.
    AddAclUsers(*m_groups, s_db->Pool(), DatabaseType::MySQL, {kAdministrator, kOperator});
    // An empty wait makes repeated transactions start again at once and keeps the tests of
    // deadlocks short. TearDown() takes it back with nullptr, since the setting lies outside the
    // fixture.
    Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait([] {});
    // Comes last, so that each test begins with an empty audit log.
    m_audit.Clear();
}

// Besides cleaning up, makes every test that uses this fixture check that no seeded secret was
// logged.
void CSecurityMapperTest::TearDown()
{
    Brix::Database::Common::DAL::OdbcOtl::SetTransactionRetryWait(nullptr);
    const std::string audit = m_audit.AllText();
    const auto lines = m_log->Lines();
    // Looks for each written form of both users' secrets in the audit text and in every trace
    // line. A hit fails the test with the position found and does not print the secret itself.
    for (const auto* stored : {&AdministratorStored(), &OperatorStored()})
        for (const auto& secret : stored->secrets)
        {
            EXPECT_EQ(audit.find(secret), std::string::npos) << "a seeded user's secret is in the audit log";
            for (const auto& line : lines)
                EXPECT_EQ(line.find(secret), std::string::npos)
                    << "a seeded user's secret is in the trace log";
        }
    // Released at the end, after its lines were copied out above.
    m_log.reset();
}

std::string CSecurityMapperTest::Committed(const std::string& sql)
{
    // Goes by the connection string and not through the pool, so the result does not depend on a
    // transaction the mapper still holds open.
    return CommittedRowsText(s_db->Cs(), sql);
}

void CSecurityMapperTest::Execute(const std::string& sql)
{
    ExecuteOn(s_db->Cs(), sql);
}

std::string CSecurityMapperTest::Bytes(const std::string& uuid)
{
    return UuidLiteral(uuid);
}

CSecurityMapperTest::Identification CSecurityMapperTest::Id(const std::string& uuid, std::int64_t guard)
{
    return StaticObjectId(uuid, guard);
}

CSecurityMapperTest::StaticObjectData CSecurityMapperTest::Data(const std::string& name,
                                                                const std::string& description)
{
    return StaticObjectDataOf(name, description);
}

CSecurityMapperTest::Mapper::Uuid CSecurityMapperTest::ProtoUuid(const std::string& text)
{
    Mapper::Uuid uuid;
    uuid.set_uuid(text);
    return uuid;
}

std::string CSecurityMapperTest::RandomPassword()
{
    return MakeRandomPassword();
}

// The plain password whose hash SetUp() stored for the administrator, for tests that have to
// present the right one.
const std::string& CSecurityMapperTest::AdministratorPassword()
{
    return AdministratorStored().password;
}

const std::string& CSecurityMapperTest::OperatorPassword()
{
    return OperatorStored().password;
}

}  // namespace Brix::Testing
