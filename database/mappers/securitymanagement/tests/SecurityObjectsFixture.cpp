/*
 * Extends the base fixture's seed by writing rows straight into the tables, past the mapper. Each
 * seeder first registers its object through SeedObject; IdOf then reads back the id that the
 * object's own row and rows pointing at it need. These writes go through Execute, which commits,
 * so the reads through Committed and the pool see them. Rows that bear on access also need the
 * in-memory hierarchy told, which Grant does by a rebuild and SeedDynamicGroup by dirty flags.
 */
#include "database/mappers/securitymanagement/tests/SecurityObjectsFixture.h"

#include "database/hierarchy/testing/HierarchyLoaders.h"
#include "database/testing/UuidLiteral.h"

namespace Brix::Testing
{

using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;

std::unique_ptr<CSecurityObjectsTest::Work> CSecurityObjectsTest::NewWork(
    Brix::Common::Module::IAuditLog* auditLog)
{
    // The work gets a plain pointer while m_changes keeps ownership, so it must be gone before the
    // fixture replaces or destroys its change log.
    return std::make_unique<Work>(DatabaseType::MySQL, s_db->Pool(), "security objects test", m_changes.get(),
                                  auditLog);
}

void CSecurityObjectsTest::SeedObject(const std::string& uuid, int objectType)
{
    // The insert names no object_id, so callers must ask IdOf for it afterwards.
    Execute("INSERT INTO tbl_static_object_ids (object_uuid) VALUES (" + UuidLiteral(uuid) + ")");
    Execute(
        "INSERT INTO tbl_static_object_changes (object_uuid, transaction_id, object_version, object_type) "
        "VALUES (" +
        UuidLiteral(uuid) + ", " + std::to_string(kSeedGuard) + ", 1, " + std::to_string(objectType) + ")");
}

std::int32_t CSecurityObjectsTest::IdOf(const std::string& uuid)
{
    // An unregistered uuid gives an empty text, on which std::stoi throws std::invalid_argument,
    // so a forgotten SeedObject stops the test here.
    return std::stoi(
        Committed("SELECT object_id FROM tbl_static_object_ids WHERE object_uuid = " + UuidLiteral(uuid)));
}

void CSecurityObjectsTest::Place(const std::string& uuid, int objectType, int objectSubtype,
                                 const std::string& group)
{
    SeedObject(uuid, objectType);
    // Must follow SeedObject, since the placement row holds the object's id as well as its uuid.
    AddPlacement(uuid, objectType, objectSubtype, group);
}

void CSecurityObjectsTest::AddPlacement(const std::string& uuid, int objectType, int objectSubtype,
                                        const std::string& group)
{
    Execute(
        "INSERT INTO tbl_objects_placement (object_id, object_uuid, object_type, object_subtype, group_id, "
        "group_uuid) VALUES (" +
        std::to_string(IdOf(uuid)) + ", " + UuidLiteral(uuid) + ", " + std::to_string(objectType) + ", " +
        std::to_string(objectSubtype) + ", " + std::to_string(IdOf(group)) + ", " + UuidLiteral(group) + ")");
}

std::string CSecurityObjectsTest::GroupIdOf(const std::string& uuid)
{
    // The join matches id and uuid together, so a placement whose two group columns name different
    // objects reads as no placement.
    return Committed(
        "SELECT op.group_id FROM tbl_objects_placement AS op JOIN tbl_static_object_ids AS ids ON "
        "ids.object_id = op.group_id AND ids.object_uuid = op.group_uuid WHERE op.object_uuid = " +
        UuidLiteral(uuid));
}

void CSecurityObjectsTest::Grant(std::int32_t permissionSetId, const std::string& object, bool read, bool use,
                                 bool write)
{
    // The flag literals carry their own separators: read and write without use end the statement
    // with "1, 0, 1)".
    Execute(
        "INSERT INTO tbl_competence_access_rights (competence_id, object_uuid, read_access, use_access, "
        "write_access) VALUES (" +
        std::to_string(permissionSetId) + ", " + UuidLiteral(object) + ", " + (read ? "1, " : "0, ") +
        (use ? "1, " : "0, ") + (write ? "1)" : "0)"));
    RebuildAcl();
}

void CSecurityObjectsTest::RebuildAcl()
{
    InitializeAcl(*m_groups, s_db->Pool(), DatabaseType::MySQL);
}

void CSecurityObjectsTest::SeedDynamicGroup(const std::string& uuid, const std::string& parent)
{
    SeedObject(uuid, 70);
    Execute(
        "INSERT INTO tbl_dynamic_groups (group_id, group_uuid, parent_id, parent_uuid, group_name) VALUES (" +
        std::to_string(IdOf(uuid)) + ", " + UuidLiteral(uuid) + ", " + std::to_string(IdOf(parent)) + ", " +
        UuidLiteral(parent) + ", 'Recent')");
    // Nothing is reloaded here; the published map and its working copy are separate objects with a
    // flag each, so both must be marked.
    m_groups->hierarchyDirty = true;
    m_groups->workingCopy->hierarchyDirty = true;
}

void CSecurityObjectsTest::SeedDomainGroup(const std::string& uuid, const std::string& name,
                                           const std::string& homeGroup)
{
    SeedObject(uuid, 21);
    // The SID ends in the object id, which keeps it distinct per group: id 40 gives S-1-5-21-40.
    // An empty home group is stored as NULL.
    Execute(
        "INSERT INTO tbl_security_groups (group_id, group_uuid, group_name, group_sid, native, "
        "home_group_uuid) VALUES (" +
        std::to_string(IdOf(uuid)) + ", " + UuidLiteral(uuid) + ", '" + name + "', 'S-1-5-21-" +
        std::to_string(IdOf(uuid)) + "', 0, " + (homeGroup.empty() ? "NULL" : UuidLiteral(homeGroup)) + ")");
}

void CSecurityObjectsTest::SeedDomainUser(const std::string& uuid, const std::string& login)
{
    SeedObject(uuid, 20);
    Execute("INSERT INTO tbl_security_users (user_id, user_uuid, user_login, native) VALUES (" +
            std::to_string(IdOf(uuid)) + ", " + UuidLiteral(uuid) + ", '" + login + "', 0)");
}

void CSecurityObjectsTest::SeedMembership(const std::string& group, const std::string& user)
{
    // Derives the relation's uuid from the pair: group 22 and user 12 give 922012. Pairs stay
    // distinct while user ids are below 1000.
    const std::string relation = SecurityUuid(900000 + IdOf(group) * 1000 + IdOf(user));
    // The relation is an object in its own right, with its own id and change-log row.
    SeedObject(relation, 22);
    Execute(
        "INSERT INTO tbl_security_groups_to_users (relation_uuid, group_id, group_uuid, user_id, user_uuid) "
        "VALUES (" +
        UuidLiteral(relation) + ", " + std::to_string(IdOf(group)) + ", " + UuidLiteral(group) + ", " +
        std::to_string(IdOf(user)) + ", " + UuidLiteral(user) + ")");
}

std::string CSecurityObjectsTest::UserColumn(const std::string& user, const std::string& column)
{
    // The column is pasted in as SQL text, so an expression over the row works as well as a plain
    // name.
    return Committed("SELECT " + column + " FROM tbl_security_users WHERE user_uuid = " + UuidLiteral(user));
}

}  // namespace Brix::Testing
