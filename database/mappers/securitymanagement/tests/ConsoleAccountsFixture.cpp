/*
 * Creates users, domain groups, memberships and grants for the tests and reads them back as short
 * texts. Native users come from the mapper; the rest is written through the database records
 * inside InWork, which commits them as one work. New users and groups then pass through Place,
 * which adds a placement row and rebuilds the access lists, so it has to follow the commit. Two
 * helpers stand apart: two-factor objects that write down their removals, and a capture that hangs
 * one shared sink on the logger of every trace scope.
 */
#include "database/mappers/securitymanagement/tests/ConsoleAccountsFixture.h"

#include <algorithm>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/mappers/security/SecurityGroupRecord.h"
#include "database/mappers/security/SecurityRelationRecord.h"
#include "database/mappers/security/SecurityUserRecord.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/logging/LoggersModuleState.h"

namespace Brix::Testing
{

namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl;
using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Common::TraceLog::LoggersModuleState;

// Throws if the text is not a uuid.
boost::uuids::uuid U(const std::string& text)
{
    return boost::uuids::string_generator()(text);
}

/// Runs the writes in a work of the change log, in the administrator's name,
/// and commits.
template <class Writes>
void InWork(CStaticObjectChangesMapper* changes, const Pool& pool, Writes writes)
{
    // If the writes throw, Commit is never reached and the exception goes on to the test.
    CTransactionWork work(DatabaseType::MySQL, pool, "ConsoleAccountsTest", changes, nullptr);
    writes(work);
    work.Commit();
}

}  // namespace

// ---- Two-factor objects ----

void CTestTwoFactor::Remove()
{
    // The line has to be written before the fields are emptied. After RegisterTwoFactor for the
    // login anna it would read "anna state-anna link-anna locked=1". The login is kept.
    removals.push_back(login + " " + state + " " + appLink + " locked=" + std::to_string(locked));
    state.clear();
    appLink.clear();
    locked = 0;
}

CTestTwoFactorSource::Mapper::TwoFactorPrepare CTestTwoFactorSource::Prepare()
{
    // The function captures this, so the source must outlive it.
    return [this](Mapper::TwoFactorHolder& holder, std::int32_t type)
    {
        types.push_back(type);
        made.push_back(std::make_shared<CTestTwoFactor>(type));
        // The holder and the made list share the object, so its removals can still be read after
        // the holder has been reset.
        holder = made.back();
    };
}

std::vector<std::string> CTestTwoFactorSource::Removals() const
{
    // The order is that in which the objects were made, not that of the Remove calls across
    // different objects.
    std::vector<std::string> all;
    for (const auto& object : made)
        all.insert(all.end(), object->removals.begin(), object->removals.end());
    return all;
}

// ---- Trace capture ----

std::string CAllScopesCapture::CSink::Text()
{
    // This is the mutex that base_sink holds while it calls sink_it_, so the text is not copied in
    // the middle of an append.
    std::lock_guard lock(mutex_);
    return m_text;
}

// Runs with mutex_ already held by base_sink; locking it here again would deadlock. Only the
// message payload is kept, without time, level or logger name, and its size is passed because the
// view need not end in a zero.
void CAllScopesCapture::CSink::sink_it_(const spdlog::details::log_msg& message)
{
    m_text.append(message.payload.data(), message.payload.size());
    m_text += '\n';
}

CAllScopesCapture::CAllScopesCapture() : m_sink(std::make_shared<CSink>())
{
    // The loggers keep their levels, so a line below a logger's level is not captured. The sink
    // lists are changed without a lock, so no other thread should log while a capture is made or
    // destroyed.
    for (std::int32_t scope = 0; scope < Brix::Common::TraceLog::kLoggerScopeCount; ++scope)
    {
        const auto logger = LoggersModuleState::GetLoggerForScope(scope);
        logger->sinks().push_back(m_sink);
        // Kept so that the destructor takes the sink off exactly the loggers that received it.
        m_loggers.push_back(logger);
    }
}

CAllScopesCapture::~CAllScopesCapture()
{
    for (const auto& logger : m_loggers)
    {
        auto& sinks = logger->sinks();
        // Removes every copy of the sink. If two scopes shared a logger, the first pass would
        // clear both copies and the second would find nothing.
        sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
    }
}

std::string CAllScopesCapture::Text() const
{
    return m_sink->Text();
}

// ---- The fixture ----

void CConsoleAccountsTest::SetUp()
{
    CSecurityMapperTest::SetUp();
    m_holder.reset();
}

CConsoleAccountsTest::NativeUserData CConsoleAccountsTest::UserData(const std::string& fullName)
{
    NativeUserData data;
    data.set_accoutenabled(true);
    data.set_passwordexpirationintervaldays(90);
    data.set_havetochangepassword(false);
    data.set_autologouttimeminutes(30);
    data.set_fullusername(fullName);
    data.set_mailcontact("user@example.test");
    data.set_phonecontact("+1 555 0100");
    return data;
}

CConsoleAccountsTest::GroupData CConsoleAccountsTest::GroupDataFor(const std::string& sid)
{
    GroupData data;
    data.set_domainsecuritygroupsid(sid);
    data.set_accoutenabled(true);
    data.set_autologouttimeminutes(30);
    data.set_mailcontact("group@example.test");
    data.set_phonecontact("+1 555 0199");
    return data;
}

std::string CConsoleAccountsTest::CreateUser(const std::string& login)
{
    Identification created;
    // The password is random and not handed back, so a test that must log in has to set one
    // itself.
    m_mapper->CreateNativeUser(nullptr, kAdministrator, Data(login), RandomPassword(), UserData(), created);
    // Type 20 is used for users and 21 for groups; the subtype is 1 for a native user and 0 for a
    // domain user or group.
    Place(created.uuid().uuid(), 20, 1);
    return created.uuid().uuid();
}

std::string CConsoleAccountsTest::StoreDomainGroup(const DomainGroup& group)
{
    CSecurityGroupRecord record;
    record.name = group.name;
    record.sid = group.name;
    record.autoLogoutTimeInMinutes = group.autoLogout;
    record.disabled = group.disabled;
    record.twoFactorAuthEnabled = group.twoFactor;
    InWork(m_changes.get(), s_db->Pool(),
           [&](CTransactionWork& work) { record.Store(work, kAdministrator, -1); });
    // Read only after the work, when Store has run on the record.
    const std::string uuid = boost::uuids::to_string(record.uuid);
    Place(uuid, 21, 0);
    return uuid;
}

std::string CConsoleAccountsTest::StoreDomainUser(const DomainUser& user)
{
    CSecurityUserRecord record;
    record.login = user.login;
    record.autoLogoutTimeInMinutes = user.autoLogout;
    record.homeGroupUuid = U(kOffice);
    InWork(m_changes.get(), s_db->Pool(),
           [&](CTransactionWork& work)
           {
               // The user is stored first, because the memberships below need his id and uuid.
               record.Store(work, kAdministrator, -1);
               for (const auto& group : user.groups)
               {
                   CSecurityGroupRecord groupRecord;
                   // An unknown group throws before the commit, so the user is not committed
                   // without his groups.
                   if (!groupRecord.Load(work, group))
                       throw std::runtime_error("StoreDomainUser: no group " + group);
                   CSecurityGroupToUserRecord membership;
                   // The group is the first side of the relation and the user the second.
                   membership.firstId = groupRecord.id;
                   membership.firstUuid = groupRecord.uuid;
                   membership.secondId = record.id;
                   membership.secondUuid = record.uuid;
                   membership.Store(work, kAdministrator, -1);
               }
           });
    const std::string uuid = boost::uuids::to_string(record.uuid);
    // This opens a work of its own and loads the user by uuid, so it must come after the commit
    // above.
    if (user.twoFactor)
        RegisterTwoFactor(uuid, Brix::Common::DataDefinition::Security::ZELKOR);
    Place(uuid, 20, 0);
    return uuid;
}

std::string CConsoleAccountsTest::StoreGrant(const std::string& permissionSet, const std::string& group)
{
    // Declared outside the work so that its uuid can be returned afterwards.
    CCompetenceToSecurityGroupRecord grant;
    InWork(m_changes.get(), s_db->Pool(),
           [&](CTransactionWork& work)
           {
               CSecurityGroupRecord groupRecord;
               if (!groupRecord.Load(work, group))
                   throw std::runtime_error("StoreGrant: no group " + group);
               grant.firstUuid = U(permissionSet);
               // Only the two seeded sets are supported: any uuid other than the administrator's
               // set is stored with the operator set's id. Nothing here rebuilds the access lists;
               // a later call of Place does.
               grant.firstId = permissionSet == kAdministratorSet ? kAdministratorSetId : kOperatorSetId;
               grant.secondId = groupRecord.id;
               grant.secondUuid = groupRecord.uuid;
               grant.Store(work, kAdministrator, -1);
           });
    return boost::uuids::to_string(grant.uuid);
}

void CConsoleAccountsTest::RegisterTwoFactor(const std::string& user, std::int32_t type)
{
    InWork(m_changes.get(), s_db->Pool(),
           [&](CTransactionWork& work)
           {
               // The whole record is loaded, changed and stored again, so the user's other values
               // stay as they were. TwoFactorOf then gives "1|1|link-anna|state-anna" for the
               // login anna.
               CSecurityUserRecord record;
               if (!record.Load(work, user))
                   throw std::runtime_error("RegisterTwoFactor: no user " + user);
               record.twoFactorAuthEnabled = true;
               record.twoFactorAuthType =
                   static_cast<Brix::Common::DataDefinition::Security::TwoFactorAuthType>(type);
               record.twoFactorAuthIsLocked = true;
               record.twoFactorAuthAppLink = "link-" + record.login;
               record.twoFactorAuthState = "state-" + record.login;
               record.Store(work, kAdministrator, -1);
           });
}

void CConsoleAccountsTest::Place(const std::string& uuid, int objectType, int objectSubtype)
{
    // The object's id is copied from its id row. Without such a row the SELECT is empty and
    // nothing is placed, with no error. IGNORE leaves an existing placement in its group, so a
    // second call does not move the object.
    Execute(
        "INSERT IGNORE INTO tbl_objects_placement (object_id, object_uuid, object_type, object_subtype, "
        "group_id, group_uuid) SELECT object_id, object_uuid, " +
        std::to_string(objectType) + ", " + std::to_string(objectSubtype) + ", " +
        std::to_string(kRootGroupId) + ", " + UuidLiteral(kRootGroup) +
        " FROM tbl_static_object_ids WHERE object_uuid = " + UuidLiteral(uuid));
    // Runs even when no row was added, so Place also serves to bring in grants and memberships
    // stored before it.
    InitializeAcl(*m_groups, s_db->Pool(), DatabaseType::MySQL);
}

std::string CConsoleAccountsTest::UserRow(const std::string& uuid)
{
    return Committed(
        "SELECT user_login, native, disabled, auto_logout_time_in_minutes, home_group_uuid, "
        "two_factor_auth_enabled, removed FROM tbl_security_users WHERE user_uuid = " +
        UuidLiteral(uuid));
}

std::string CConsoleAccountsTest::LogoutRow(const std::string& uuid)
{
    return Committed(
        "SELECT disabled, auto_logout_time_in_minutes, home_group_uuid FROM tbl_security_users "
        "WHERE user_uuid = " +
        UuidLiteral(uuid));
}

std::string CConsoleAccountsTest::TwoFactorOf(const std::string& uuid) const
{
    // This work only reads and is never committed.
    CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "ConsoleAccountsTest", m_changes.get(), nullptr);
    CSecurityUserRecord record;
    if (!record.Load(work, uuid, true))
        return "missing";
    // The flags are printed as 1 or 0. A user who cannot be loaded gives "missing", which differs
    // from one without a registration, "0|0||".
    return std::to_string(record.twoFactorAuthEnabled) + "|" + std::to_string(record.twoFactorAuthIsLocked) +
           "|" + record.twoFactorAuthAppLink + "|" + record.twoFactorAuthState;
}

std::string CConsoleAccountsTest::Removed(const std::string& table, const std::string& column,
                                          const std::string& uuid)
{
    // The table and column names go into the query as they are. A row that does not exist gives an
    // empty text, not "0".
    return Committed("SELECT removed FROM " + table + " WHERE " + column + " = " + UuidLiteral(uuid));
}

std::string CConsoleAccountsTest::Change(const std::string& uuid)
{
    return Committed(
        "SELECT object_type, operation, object_version FROM tbl_static_object_changes "
        "WHERE object_uuid = " +
        UuidLiteral(uuid));
}

std::int64_t CConsoleAccountsTest::Guard(const std::string& uuid)
{
    // Throws if the object has no change-log row, since stoll gets an empty text.
    return std::stoll(Committed("SELECT transaction_id FROM tbl_static_object_changes WHERE object_uuid = " +
                                UuidLiteral(uuid)));
}

void CConsoleAccountsTest::OpenCallerEntry()
{
    // Call this before the operation under test, which adds its detail to an entry that is already
    // open.
    m_audit.AddLog(0x1, "", 0x2, "");
}

}  // namespace Brix::Testing
