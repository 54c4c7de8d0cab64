/*
 * Turns a text fixture into a populated scratch database whose access data came partly from direct
 * inserts and partly from mapper calls, so that what the mapper computes can be compared by
 * fixture name. The constructor runs its phases in a fixed order, and they share the fixture as
 * their dictionary from names to uuids. Whenever the mapper makes an object, Rebind replaces the
 * uuid behind its name, and later phases resolve names only at the moment of use. A phase moved
 * ahead of the one that makes its objects would therefore work with uuids the database does not
 * hold.
 */
#include "database/mappers/securitymanagement/tests/VisibilityWorld.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <set>
#include <stdexcept>

#include "database/hierarchy/testing/AccessSeed.h"
#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/hierarchy/testing/VisibilityLines.h"
#include "database/mappers/security/SecurityLookups.h"
#include "database/odbc/OtlConnect.h"
#include "database/testing/InstalledTemplate.h"
#include "database/testing/ScratchDatabase.h"
#include "database/testing/UuidLiteral.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/utilities/crypto/PasswordHashRecord.h"
#include "kernel/module/security/UserContext.h"
#include "pki/testing/Hex.h"
#include "pki/testing/ProjectScrambleKeyTable.h"
#include "schemas/testing/StaticObjects.h"

namespace Brix::Testing
{

namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl;
using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Mapper = CMapperVisibilityWorld::Mapper;

// Seed stores the staff root under this uuid and MakeHierarchiesAndMapper names the same uuid as
// the root of the staff tree, so both must keep using the one constant.
constexpr const char* kStaffRoot = "00000000-0000-0000-7021-000000000000";
// Written both to the staff group row and to tbl_static_object_ids, which must agree on the id of
// the root.
constexpr std::int32_t kStaffRootId = 1000;
// Placements of this object type are inserted as rows by SeededRows and left out by
// PlaceObjectsOfOtherStores. Both tests must use the same value, or a placement is made twice or
// not at all.
constexpr std::int32_t kReportTemplateType = 90;
constexpr const char* kSystemName = "system";

/// The system user's own rights, seeded as the fixture gives them: every
/// other change is made with them.
const std::set<std::string> kSeededSecurity = {kSystemName, "administrators", "admin"};

/// A native user made by the mapper, the fixture name his own group takes
/// and the permission sets granted to him through it.
struct NativeUser
{
    std::string name;
    // The mapper makes this group along with the user, so its uuid is found by OwnGroupOf after
    // the creation and then bound to this name.
    std::string ownGroup;
    // Names, not uuids: they are resolved when the grants are made, after the permission sets have
    // been created and rebound.
    std::vector<std::string> sets;
};
// The names must be known to the fixture. Carol, for example, is created first, her own group is
// bound to "carol-group", and she later receives "b-read" and "carol-extra" in one grant.
const std::vector<NativeUser> kNativeUsers = {
    {"alice", "managers-a", {"manage-a"}},
    {"carol", "carol-group", {"b-read", "carol-extra"}},
    {"dave", "operators", {"tasks", "dyn-read"}},
    {"erin", "erin-group", {"b-read"}},
};

/// A domain user, made by his first domain log-in.
struct DomainUser
{
    // LogIn compares this with the fixture's user names to choose the domain log-in.
    std::string name;
    std::string sid;
};
/// A mapped domain group with the permission sets granted to it and the
/// domain users who log in through it.
struct DomainGroup
{
    std::string name;
    // Given to the mapper when the group is created and again at each member's log-in; the shared
    // value is what ties the two together.
    std::string sid;
    std::vector<std::string> sets;
    std::vector<DomainUser> members;
};
// Bob logs in with his own sid ending in 1202 and presents the one group sid ending in 1302, which
// belongs to "viewers".
const std::vector<DomainGroup> kDomainGroups = {
    {"viewers",
     "S-1-5-21-1000-2000-3000-1302",
     {"root-view", "a1-write", "a1-read"},
     {{"bob", "S-1-5-21-1000-2000-3000-1202"}}},
};

/// The native user who logs in with his password; the other native users
/// who work with the console get their contexts by user uuid.
const std::string kPasswordLogIn = "dave";

/// A static object of another store, known by its uuid alone, whose
/// creation is registered with the change log.
class CObjectOfAnotherStore : public CDatabaseRecord
{
public:
    // The uuid is the caller's and not a new one, so the change is registered under the uuid that
    // the fixture already uses for the object.
    CObjectOfAnotherStore(std::int32_t objectType, std::int32_t subtype, const boost::uuids::uuid& objectUuid)
        : CDatabaseRecord(objectType), m_subtype(subtype)
    {
        uuid = objectUuid;
    }
    std::int32_t GetObjectSubtype() const override { return m_subtype; }

private:
    std::int32_t m_subtype;
};

// Keeps the order of the names. The uuids are those bound at the time of the call, so names of
// objects made by the mapper must have been rebound before.
std::vector<Mapper::Uuid> ProtoUuids(const CVisibilityFixture& fixture, const std::vector<std::string>& names)
{
    std::vector<Mapper::Uuid> uuids;
    for (const auto& name : names)
        uuids.emplace_back().set_uuid(fixture.UuidText(name));
    return uuids;
}

/// The highest right of a fixture row as the one right a permission set
/// asks for; a row without any flag asks for a level that grants nothing.
Mapper::AccessRight Right(const CAccessSeed::PermissionSetRow& row)
{
    namespace Security = Brix::Common::DataDefinition::Security;
    Mapper::AccessRight right;
    right.mutable_resourceuuid()->set_uuid(boost::uuids::to_string(row.object));
    // The strongest flag wins, because a right carries a single access type: a row with read and
    // write set becomes WRITE, and one with read and use set becomes USE.
    right.set_accesstype(row.write  ? Security::WRITE
                         : row.use  ? Security::USE
                         : row.read ? Security::READ
                                    : Security::READ_OWN);
    return right;
}

/// A password of 48 hexadecimal digits from the secure random source.
std::string RandomPassword()
{
    const std::string bytes = Brix::Common::Library::GenerateRandomBytes(24);
    return ToHex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

/// The names of the objects the mapper makes.
std::set<std::string> MadeByTheMapper(const CVisibilityFixture& fixture)
{
    // This set divides the work between the phases: names in it are kept out of the seeded ids and
    // of PlaceObjectsOfOtherStores, and are moved later by MoveIntoFixtureGroups. For alice it
    // holds both "alice" and "managers-a". A name left out here would be treated as an object of
    // another store.
    std::set<std::string> names;
    for (const auto& user : kNativeUsers)
        names.insert({user.name, user.ownGroup});
    for (const auto& group : kDomainGroups)
    {
        names.insert(group.name);
        for (const auto& member : group.members)
            names.insert(member.name);
    }
    for (const auto& set : fixture.seed.permissionSets)
        if (!kSeededSecurity.count(set.name))
            names.insert(set.name);
    return names;
}

// Copies the rows that satisfy the predicate, in their original order, and leaves the source
// untouched.
template <class Rows, class Keep>
Rows Filtered(const Rows& rows, Keep keep)
{
    Rows kept;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(kept), keep);
    return kept;
}

/// The rows seeded as they are: the group tree with its computers, dynamic
/// groups and templates, the system user's own rights, and the report
/// templates' placements.
CAccessSeed SeededRows(const CVisibilityFixture& fixture)
{
    const auto& all = fixture.seed;
    CAccessSeed seed;
    seed.staticGroups = all.staticGroups;
    seed.dynamicGroups = all.dynamicGroups;
    seed.templates = all.templates;
    seed.computers = all.computers;
    // Users are matched by login, while groups and permission sets are matched by name, all
    // against the same set of names.
    seed.users = Filtered(all.users, [](const auto& user) { return kSeededSecurity.count(user.login) != 0; });
    seed.securityGroups = Filtered(all.securityGroups,
                                   [](const auto& group) { return kSeededSecurity.count(group.name) != 0; });
    seed.permissionSets =
        Filtered(all.permissionSets, [](const auto& set) { return kSeededSecurity.count(set.name) != 0; });
    // Memberships follow the kept groups, so none is seeded for a group that the mapper has yet to
    // make.
    for (const auto& group : seed.securityGroups)
        for (const auto& membership : all.memberships)
            if (membership.groupId == group.id)
                seed.memberships.push_back(membership);
    // Rows and assignments are taken only for the kept sets; those of the other sets reach the
    // database through CreateCompetence and the grants.
    for (const auto& set : seed.permissionSets)
    {
        for (const auto& row : all.permissionSetRows)
            if (row.permissionSetId == set.id)
                seed.permissionSetRows.push_back(row);
        for (const auto& assignment : all.assignments)
            if (assignment.permissionSetId == set.id)
                seed.assignments.push_back(assignment);
    }
    // Report templates belong to the report store, and one lies in a group
    // that is gone, where no placement operation can put it.
    seed.placements = Filtered(
        all.placements, [](const auto& placement) { return placement.objectType == kReportTemplateType; });
    return seed;
}

/// Every seeded object and every placed object of another store with its
/// object id, as the stores that made them gave it; each uuid once.
std::map<boost::uuids::uuid, std::int32_t> SeededObjectIds(const CVisibilityFixture& fixture,
                                                           const CAccessSeed& seed)
{
    // emplace keeps the first entry for a uuid, so the order of the loops decides: an object that
    // is both seeded and placed keeps the id of its seeded row, and the later placement changes
    // nothing.
    std::map<boost::uuids::uuid, std::int32_t> ids;
    for (const auto& group : seed.staticGroups)
        ids.emplace(group.uuid, group.id);
    for (const auto& group : seed.dynamicGroups)
        ids.emplace(group.uuid, group.id);
    for (const auto& row : seed.templates)
        ids.emplace(row.uuid, row.id);
    for (const auto& computer : seed.computers)
        ids.emplace(computer.uuid, computer.id);
    for (const auto& user : seed.users)
        ids.emplace(user.uuid, user.id);
    for (const auto& row : seed.securityGroups)
        ids.emplace(row.uuid, row.id);
    for (const auto& row : seed.permissionSets)
        ids.emplace(row.uuid, row.id);
    // Objects the mapper is going to make are skipped, since their ids arise with their creation
    // and are read back by ObjectId.
    const auto made = MadeByTheMapper(fixture);
    for (const auto& [name, placement] : fixture.placements)
        if (!made.count(name))
            ids.emplace(placement.objectUuid, placement.objectId);
    return ids;
}

}  // namespace

// The order of the calls matters. The additional names are read before Seed sorts objects into
// seeded ones and ones made by the mapper. The mapper must exist before anything is placed or
// created. Log-in precedes the final moves because a domain user such as bob exists only after his
// first log-in, and his uuid is needed to move him.
CMapperVisibilityWorld::CMapperVisibilityWorld(const std::string& databasePrefix)
    : fixture(CVisibilityFixture::Read()), database(databasePrefix)
{
    fixture.ReadMore("data/visibility-mapper.txt");
    InstallProjectScrambleKeyTable();
    Seed();
    MakeHierarchiesAndMapper();
    PlaceObjectsOfOtherStores();
    MakeSecurityObjects();
    LogIn();
    MoveIntoFixtureGroups();
}

CMapperVisibilityWorld::~CMapperVisibilityWorld() = default;

// Writes everything through a connection of its own, which is closed again before the hierarchies
// and the mapper are built on the pool.
void CMapperVisibilityWorld::Seed()
{
    const CAccessSeed seed = SeededRows(fixture);
    otl_connect connection;
    connection.rlogon(database.Cs().c_str(), 0);
    // The template goes in first, since the rows written next need its tables.
    InstallFromTemplate(connection);
    seed.Write(connection);
    // These run in order after seed.Write. The UPDATE depends on that, because it changes the
    // system user's row, which must already be stored.
    std::vector<std::string> statements = {
        "INSERT INTO tbl_staff_group (staff_group_id, staff_group_uuid, parent_staff_group_id, "
        "parent_staff_group_uuid, removed, name, description) VALUES (" +
            std::to_string(kStaffRootId) + ", " + UuidLiteral(std::string(kStaffRoot)) +
            ", 0, NULL, 0, 'Staff', '')",
        "INSERT INTO tbl_static_object_ids (object_id, object_uuid) VALUES (" + std::to_string(kStaffRootId) +
            ", " + UuidLiteral(std::string(kStaffRoot)) + ")",
        // The staff tree loads only groups with their change-log row.
        "INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version, object_type) "
        "VALUES (" +
            UuidLiteral(std::string(kStaffRoot)) + ", 1, 1, 111)",
        // The system user is no account of the console's own.
        "UPDATE tbl_security_users SET native = 0 WHERE user_uuid = " +
            UuidLiteral(std::string(kSystemUser))};
    // The map holds each uuid once, so there is exactly one id row for each seeded or placed
    // object.
    for (const auto& [uuid, id] : SeededObjectIds(fixture, seed))
        statements.push_back("INSERT INTO tbl_static_object_ids (object_id, object_uuid) VALUES (" +
                             std::to_string(id) + ", " + UuidLiteral(uuid) + ")");
    for (const auto& statement : statements)
        connection.direct_exec(statement.c_str());
    // The later phases work through other connections, which can't see these rows until they are
    // committed.
    connection.commit();
    connection.logoff();
}

// Builds the objects from the bottom up. The mappers receive plain pointers to the hierarchies and
// to the change mapper, so the members of this class that own those must stay alive and must not
// be replaced while the mappers are in use.
void CMapperVisibilityWorld::MakeHierarchiesAndMapper()
{
    const auto logger =
        std::make_shared<spdlog::logger>("visibility", std::make_shared<spdlog::sinks::null_sink_mt>());
    // The inner map is made without a map beneath it, and the outer one, kept in the member, is
    // built on top of it. The null sink discards whatever they log.
    groups = std::make_shared<HierarchyMap>(std::make_shared<HierarchyMap>(nullptr, logger), logger);
    InstallLoaders(*groups, database.Pool(), DatabaseType::MySQL);
    staff = std::make_shared<StaffHierarchy>(kStaffRoot, logger);
    // Taken over after InstallLoaders has run, so that the staff tree uses the same users loader
    // as the access hierarchy.
    staff->usersLoader = groups->usersLoader;
    userSecurity = std::make_shared<CUserSecurityComposite>();
    // Both trees join the composite before the mapper receives it, so the mapper answers for
    // groups from either tree.
    userSecurity->AddMember(groups);
    userSecurity->AddMember(staff);
    changes = std::make_unique<ChangesMapper>();
    userGroups = std::make_unique<CUserGroupsManagementMapper>(DatabaseType::MySQL, database.Pool(),
                                                               staff.get(), changes.get(), groups.get());
    mapper = std::make_shared<Mapper>(DatabaseType::MySQL, database.Pool(), userSecurity, nullptr,
                                      groups.get(), staff.get(), changes.get());
    // The mapper listens before the first change is recorded; PlaceObjectsOfOtherStores relies on
    // this, as it only logs changes and leaves the rest to the listener.
    changes->AddListener(mapper);
    mapper->InitializeAcl();
}

// Works in two steps: all creations are registered in one transaction, and then the objects are
// moved to their groups by the mapper.
void CMapperVisibilityWorld::PlaceObjectsOfOtherStores()
{
    const auto made = MadeByTheMapper(fixture);
    std::vector<std::string> placed;
    {
        // The block ends the transaction before the moves begin. Move reads the current placements
        // outside this transaction and would miss rows that were not yet committed.
        CTransactionWork work(DatabaseType::MySQL, database.Pool(), "VisibilityObjectsOfOtherStores",
                              changes.get(), nullptr);
        for (const auto& [name, placement] : fixture.placements)
            if (!made.count(name) && placement.objectType != kReportTemplateType)
            {
                CObjectOfAnotherStore record(placement.objectType, placement.objectSubtype,
                                             placement.objectUuid);
                record.LogChange(work, kSystemUser, ChangeOperation::kCreated);
                placed.push_back(name);
            }
        work.Commit();
    }
    // Collects the objects by target group, so that each group needs a single call of Move. The
    // placement's group uuid is turned into a name here, and Move turns that name back into a
    // uuid.
    std::map<std::string, std::vector<std::string>> byGroup;
    for (const auto& name : placed)
        byGroup[fixture.NameOf(boost::uuids::to_string(fixture.PlacementOf(name).groupUuid))].push_back(name);
    for (const auto& [group, objects] : byGroup)
        Move(objects, group);
}

// Users, domain groups and permission sets are created before the grants, because a grant needs
// the final uuids of both sides. Each creation is followed by Rebind, which makes the new uuid
// available to the steps after it.
void CMapperVisibilityWorld::MakeSecurityObjects()
{
    for (const auto& user : kNativeUsers)
    {
        Mapper::NativeUserData data;
        data.set_accoutenabled(true);
        // Ten years of validity and no forced change keep the password usable for the log-in that
        // follows.
        data.set_passwordexpirationintervaldays(3650);
        data.set_havetochangepassword(false);
        data.set_autologouttimeminutes(0);
        data.set_fullusername(user.name);
        data.set_mailcontact("");
        data.set_phonecontact("");
        // Kept because LogIn needs the plain text again for the user who logs in with his
        // password.
        m_passwords[user.name] = RandomPassword();
        Mapper::StaticObjectIdentification created;
        mapper->CreateNativeUser(nullptr, kSystemUser, StaticObjectDataOf(user.name), m_passwords[user.name],
                                 data, created);
        Rebind(user.name, created.uuid().uuid());
        // The group has to be looked up now, while it is the only group of the new user;
        // OwnGroupOf throws if there are more.
        Rebind(user.ownGroup, OwnGroupOf(created.uuid().uuid()));
    }
    // Runs after the native users are rebound, so ProtoUuid gives the uuid the mapper chose. The
    // home group is taken from the row by uuid and not looked up by name.
    for (const auto& user : fixture.seed.users)
        if (!user.homeGroup.is_nil() && !kSeededSecurity.count(user.login))
        {
            Mapper::Uuid home;
            home.set_uuid(boost::uuids::to_string(user.homeGroup));
            Mapper::StaticObjectIdentification stored;
            mapper->ModifyHomeGroup(nullptr, kSystemUser, false, ProtoUuid(user.login), home, stored);
        }
    for (const auto& group : kDomainGroups)
    {
        Mapper::MappedDomainSecurityGroupData data;
        data.set_domainsecuritygroupsid(group.sid);
        data.set_accoutenabled(true);
        data.set_autologouttimeminutes(0);
        data.set_mailcontact("");
        data.set_phonecontact("");
        Mapper::StaticObjectIdentification created;
        mapper->CreateMappedDomainSecurityGroup(nullptr, kSystemUser, StaticObjectDataOf(group.name), data,
                                                created);
        Rebind(group.name, created.uuid().uuid());
    }
    for (const auto& set : fixture.seed.permissionSets)
    {
        if (kSeededSecurity.count(set.name))
            continue;
        // One right for each row of the set, so a set without rows is created with an empty list.
        std::vector<Mapper::AccessRight> rights;
        for (const auto& row : fixture.seed.permissionSetRows)
            if (row.permissionSetId == set.id)
                rights.push_back(Right(row));
        Mapper::StaticObjectIdentification created;
        mapper->CreateCompetence(nullptr, kSystemUser, StaticObjectDataOf(set.name), rights, created);
        Rebind(set.name, created.uuid().uuid());
    }
    // The third argument of the grants tells the two kinds of receiver apart: false for a native
    // user, true for a mapped domain group. The affected users are collected because the call asks
    // for them, but are not used here.
    Mapper::AffectedUsers affected;
    for (const auto& user : kNativeUsers)
        mapper->GrantCompetencesToUser(nullptr, kSystemUser, false, ProtoUuid(user.name),
                                       ProtoUuids(fixture, user.sets), affected);
    for (const auto& group : kDomainGroups)
        mapper->GrantCompetencesToUser(nullptr, kSystemUser, true, ProtoUuid(group.name),
                                       ProtoUuids(fixture, group.sets), affected);
}

// Gives every fixture user a context or throws. The cases are tried in order: a user who never
// logs in is sorted out first, then domain users, then the password log-in, and whoever remains
// gets a context by uuid.
void CMapperVisibilityWorld::LogIn()
{
    for (const auto& user : fixture.users)
    {
        UserContextPtr context;
        const DomainGroup* domainGroup = nullptr;
        const DomainUser* domainUser = nullptr;
        // Both pointers are set together, so a test of domainUser is enough to know that
        // domainGroup is valid too. They point into the constant table and stay valid.
        for (const auto& group : kDomainGroups)
            for (const auto& member : group.members)
                if (member.name == user.name)
                {
                    domainGroup = &group;
                    domainUser = &member;
                }
        if (!user.logsIn)
            context = mapper->MakeUserContext(fixture.UuidText(user.name), user.name, false, false);
        else if (domainUser)
        {
            mapper->UpdateAuthenticatedDomainUser(nullptr, user.name, domainUser->sid, {domainGroup->sid},
                                                  nullptr, twoFactor, NoSecondFactor(), context);
            // Checked here as well as after the branches, because the next step already reads the
            // user's uuid from the context.
            if (!context)
                throw std::runtime_error("the domain log-in of " + user.name + " gave no context");
            // The mapper chose this uuid during the log-in. Without the rebinding, the final move
            // would look for bob under the uuid of the fixture.
            Rebind(user.name, context->GetUserUuid());
        }
        else if (user.name == kPasswordLogIn)
            mapper->AuthenticateNativeUser(nullptr, user.name, m_passwords.at(user.name), nullptr, twoFactor,
                                           NoSecondFactor(), context);
        else
            mapper->CreateUserContext(fixture.UuidText(user.name), context);
        if (!context)
            throw std::runtime_error("no security context for " + user.name);
        contexts[user.name] = context;
    }
}

void CMapperVisibilityWorld::MoveIntoFixtureGroups()
{
    // A native user's own group moves with him.
    auto moved = MadeByTheMapper(fixture);
    // For alice, "managers-a" is dropped and "alice" stays, so the group is not moved a second
    // time on its own.
    for (const auto& user : kNativeUsers)
        moved.erase(user.ownGroup);
    // Only objects the mapper made are collected; the seeded and the previously placed ones
    // already lie in their groups.
    std::map<std::string, std::vector<std::string>> byGroup;
    for (const auto& [name, placement] : fixture.placements)
        if (moved.count(name))
            byGroup[fixture.NameOf(boost::uuids::to_string(placement.groupUuid))].push_back(name);
    for (const auto& [group, objects] : byGroup)
        Move(objects, group);
}

// Reads through a new connection, so changes still open in a transaction do not show. The names in
// the lines come from the fixture, which is why the mapper's uuids must have been bound to it.
std::vector<std::string> CMapperVisibilityWorld::ReadAcl()
{
    otl_connect connection;
    connection.rlogon(database.Cs().c_str(), 0);
    auto lines = ReadAclLines(connection, fixture);
    connection.logoff();
    return lines;
}

// Throws std::out_of_range for a name without a context. The reference points into the map and
// holds as long as that entry does.
const CMapperVisibilityWorld::UserContextPtr& CMapperVisibilityWorld::Context(const std::string& user) const
{
    return contexts.at(user);
}

// Gives the uuid bound at the time of the call, which differs before and after a Rebind of the
// name.
CMapperVisibilityWorld::Mapper::Uuid CMapperVisibilityWorld::ProtoUuid(const std::string& name) const
{
    Mapper::Uuid uuid;
    uuid.set_uuid(fixture.UuidText(name));
    return uuid;
}

// The function leaves the holder as it is, so nothing is prepared for a second step.
CMapperVisibilityWorld::Mapper::TwoFactorPrepare CMapperVisibilityWorld::NoSecondFactor()
{
    return [](Mapper::TwoFactorHolder&, std::int32_t) {};
}

std::int32_t CMapperVisibilityWorld::ObjectId(const std::string& uuid)
{
    // The id is cast to text because QueryText returns a string; an empty result means that there
    // is no row for the uuid.
    const std::string id = QueryText(
        database.Cs(),
        "SELECT CAST(object_id AS CHAR) FROM tbl_static_object_ids WHERE object_uuid = " + UuidLiteral(uuid));
    if (id.empty())
        throw std::runtime_error("no object id for " + uuid);
    return std::stoi(id);
}

// Expects exactly one group, which holds just after the user's creation. With none or with two
// there would be no telling which is his own, so it throws with the count.
std::string CMapperVisibilityWorld::OwnGroupOf(const std::string& user)
{
    std::vector<SecurityRelationUuids> relations;
    CTransactionWork work(DatabaseType::MySQL, database.Pool(), "VisibilityLookup", changes.get(), nullptr);
    GetGroupsByUser(work, user, relations);
    if (relations.size() != 1)
        throw std::runtime_error("user " + user + " has " + std::to_string(relations.size()) + " groups");
    return relations.front().objectUuid;
}

// The creation must be committed before this call, since ObjectId reads the id from the database
// and throws if it finds none.
void CMapperVisibilityWorld::Rebind(const std::string& name, const std::string& uuid)
{
    fixture.Rebind(name, boost::uuids::string_generator()(uuid), ObjectId(uuid));
}

// Asks the database for the current group of each object and hands only the misplaced ones to the
// mapper, all in one call.
void CMapperVisibilityWorld::Move(const std::vector<std::string>& objects, const std::string& group)
{
    // Objects already there stay: some built-ins nobody may write.
    std::string target = fixture.UuidText(group);
    // Brings the uuid into the form HEX returns, 32 digits without hyphens:
    // "00000000-0000-0000-7021-000000000000" becomes "00000000000000007021000000000000". Left as
    // it was, it would match no row, and objects already in place would be moved too.
    target.erase(std::remove(target.begin(), target.end(), '-'), target.end());
    std::vector<Mapper::StaticObjectIdentification> identifications;
    for (const auto& object : objects)
        if (QueryText(database.Cs(),
                      "SELECT LOWER(HEX(group_uuid)) FROM tbl_objects_placement WHERE object_uuid = " +
                          UuidLiteral(fixture.UuidText(object))) != target)
            identifications.push_back(StaticObjectId(fixture.UuidText(object)));
    if (identifications.empty())
        return;
    mapper->ModifyObjectPlacement(nullptr, kSystemUser, identifications,
                                  StaticObjectId(fixture.UuidText(group)));
}

}  // namespace Brix::Testing
