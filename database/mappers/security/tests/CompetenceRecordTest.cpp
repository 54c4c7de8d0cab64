/*
 * Checks how a permission set is stored, loaded, guarded, removed and replicated. Its rights are a
 * list in memory but one row per resource in the database, with read, use and write flags, so
 * loading gives back the rights the flags imply rather than the list that was stored. The fixture
 * tests run in works that are never committed; the last two need no database and look only at the
 * built message and at AccessLevels.
 */
#include <vector>

#include "DataDefinition/Replication/replicationstaticobject_security.pb.h"
#include "database/mappers/security/CompetenceRecord.h"
#include "database/mappers/security/tests/SecurityRecordsFixture.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

namespace Security = Brix::Common::DataDefinition::Security;

const std::string kResource = "5f1c2a0e-7b3d-4c89-a1e2-0d9f6b8c4e21";
// Sorts before kResource, so it comes first wherever results are ordered by uuid, whatever the
// order of the rights.
const std::string kOther = "0a0b0c0d-0e0f-4011-8213-141516171819";
// What a resource text that is no uuid is stored as and loads as.
const std::string kNoUuid = "ffffffff-ffff-ffff-ffff-ffffffffffff";

Security::AccessRight Right(const std::string& resource, Security::AccessType type)
{
    Security::AccessRight right;
    right.mutable_resourceuuid()->set_uuid(resource);
    right.set_accesstype(type);
    return right;
}

/// "resource:TYPE" per right, in list order.
std::string Text(const std::vector<Security::AccessRight>& rights)
{
    std::string text;
    for (const auto& right : rights)
        text += (text.empty() ? "" : " ") + right.resourceuuid().uuid() + ":" +
                Security::AccessType_Name(right.accesstype());
    return text;
}

TEST_F(SecurityRecordsTest, APermissionSetStoresOneRowPerResourceAndLoadsTheImpliedRights)
{
    // The third case traced: USE and READ on kResource share one row with flags 1|1|0, and READ on
    // kOther gives 1|0|0. Loading lists the rows by uuid and, within a row, READ, USE, WRITE, so
    // kOther:READ leads although it was stored last.
    const struct
    {
        const char* what;
        std::vector<Security::AccessRight> rights;
        std::string rows;    // LOWER(HEX(object_uuid))|read|use|write, ordered by uuid
        std::string loaded;  // the rights that come back
    } cases[] = {
        {"write implies use implies read",
         {Right(kResource, Security::READ), Right(kResource, Security::WRITE)},
         "5f1c2a0e7b3d4c89a1e20d9f6b8c4e21|1|1|1",
         kResource + ":READ " + kResource + ":USE " + kResource + ":WRITE"},
        {"an own-objects right keeps a row without flags",
         {Right(kResource, Security::READ_OWN)},
         "5f1c2a0e7b3d4c89a1e20d9f6b8c4e21|0|0|0",
         ""},
        {"use and read fold into one row",
         {Right(kResource, Security::USE), Right(kResource, Security::READ), Right(kOther, Security::READ)},
         "0a0b0c0d0e0f40118213141516171819|1|0|0;5f1c2a0e7b3d4c89a1e20d9f6b8c4e21|1|1|0",
         kOther + ":READ " + kResource + ":READ " + kResource + ":USE"},
        {"a resource that is no uuid names no object",
         {Right("", Security::WRITE_OWN), Right("", Security::READ)},
         "ffffffffffffffffffffffffffffffff|1|0|0",
         kNoUuid + ":READ"},
        {"no rights, no rows", {}, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto work = Work();
        CCompetenceRecord competence;
        competence.name = "Helpdesk";
        competence.description = "first line";
        // If the second store added to this right instead of replacing it, the kOther row would
        // show up with its write flag in every case.
        competence.rights = {Right(kOther, Security::WRITE)};
        // A guard of -1 goes with a record that has no row yet; after this call the record carries
        // the guard that the next store must present.
        competence.Store(*work, kActingUser, -1);
        // A second store replaces the rights of the first.
        competence.rights = c.rights;
        competence.Store(*work, kActingUser, competence.guard);
        const std::string rows =
            "SELECT LOWER(HEX(object_uuid)), read_access, use_access, write_access FROM "
            "tbl_competence_access_rights WHERE competence_id = " +
            std::to_string(competence.id) + " ORDER BY object_uuid";
        EXPECT_EQ(Rows(*work, rows), c.rows);

        CCompetenceRecord loaded;
        ASSERT_TRUE(loaded.Load(*work, competence.uuid));
        EXPECT_EQ(loaded.id, competence.id);
        EXPECT_EQ(loaded.name, "Helpdesk");
        EXPECT_EQ(loaded.description, "first line");
        EXPECT_EQ(loaded.guard, competence.guard);
        // Two stores, so version 2.
        EXPECT_EQ(loaded.objectVersion, 2);
        EXPECT_EQ(Text(loaded.rights), c.loaded);
    }
}

TEST_F(SecurityRecordsTest, APermissionSetHonoursItsGuardAndIsRemovedSoftly)
{
    auto work = Work();
    CCompetenceRecord competence;
    competence.name = "Auditors";
    competence.rights = {Right(kResource, Security::READ)};
    competence.Store(*work, kActingUser, -1);
    EXPECT_EQ(competence.GetObjectSubtype(), -1);

    CCompetenceRecord loaded;
    ASSERT_TRUE(loaded.Load(*work, competence.uuid));
    loaded.name = "Senior auditors";
    const std::string row = "SELECT competence_name, removed FROM tbl_competences WHERE competence_uuid = " +
                            UuidLiteral(competence.uuid);
    // Stores the new name with the guard read above, then tries again with that same guard, which
    // is stale by then.
    ExpectStaleGuardConflicts(*work, loaded, row);
    EXPECT_EQ(Rows(*work, row), "Senior auditors|0");
    // The refused store must have left loaded with the guard of the successful one, since the
    // removal presents it.
    ExpectSoftRemoval(
        *work, loaded,
        "SELECT removed FROM tbl_competences WHERE competence_uuid = " + UuidLiteral(competence.uuid));
    // The rights stay with the removed set.
    EXPECT_EQ(Rows(*work, "SELECT COUNT(*) FROM tbl_competence_access_rights WHERE competence_id = " +
                              std::to_string(competence.id)),
              "1");
}

TEST(CompetenceRecordDataTest, APermissionSetReplicatesItsRightsInListOrder)
{
    CCompetenceRecord competence;
    competence.name = "Helpdesk";
    competence.description = "first line";
    competence.rights = {Right(kResource, Security::WRITE), Right(kOther, Security::READ_OWN)};
    EXPECT_EQ(competence.GetObjectType(), 23);
    const auto data =
        std::dynamic_pointer_cast<const Brix::Common::DataDefinition::Replication::ReplicationCompetenceData>(
            competence.GetObjectData());
    // Null here would mean that GetObjectData built another message type.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->static_object_data().name(), "Helpdesk");
    EXPECT_EQ(data->static_object_data().description(), "first line");
    EXPECT_EQ(Text({data->access_rights().begin(), data->access_rights().end()}),
              kResource + ":WRITE " + kOther + ":READ_OWN");
}

TEST(CompetenceRecordDataTest, AccessLevelsKeepTheHighestLevelPerResource)
{
    // Its resource is never set, so it lands under the empty key.
    Security::AccessRight absent;
    absent.set_accesstype(Security::USE);
    // WRITE comes before READ for kResource, so keeping the last right instead of the highest
    // would lose the 3. An own-objects right counts as 0, but its resource still gets an entry.
    const auto levels = AccessLevels({Right(kResource, Security::WRITE), Right(kResource, Security::READ),
                                      Right(kOther, Security::WRITE_OWN), absent});
    const std::map<std::string, int> expected = {{"", 2}, {kOther, 0}, {kResource, 3}};
    EXPECT_EQ(levels, expected);
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
