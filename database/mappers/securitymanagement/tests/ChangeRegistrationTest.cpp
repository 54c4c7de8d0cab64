#include <gmock/gmock.h>

#include "database/dialect/SqlHelpers.h"
#include "database/hierarchy/Group.h"
#include "database/mappers/securitymanagement/PlacementStatements.h"
#include "database/mappers/securitymanagement/tests/SecurityObjectsFixture.h"
#include "database/testing/UuidLiteral.h"

namespace Brix::Testing
{
namespace
{

using namespace Brix::Database::Common::DAL::OdbcOtl;
using namespace Brix::Database::Common::DAL::OdbcOtl::Server;
using Brix::Common::Module::CLocalizedException;
using Brix::Common::Security::CSecurityException;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

constexpr std::uint64_t kHomeGroupInUse = 0x0000000400000028;
const std::string kRegisterPrefix = "CSecurityManagementMapper::RegisterChange(): ";

class CChangeRegistrationTest : public CSecurityObjectsTest
{
protected:
    /// The change as the change log hands it to its listeners.
    void Register(CTransactionWork& work, int objectType, int objectSubtype, const std::string& object,
                  const std::string& user, int operation)
    {
        const CDatabaseRecord record(objectType);
        m_mapper->RegisterChange(work, objectType, objectSubtype, UuidToBinary(object), user, operation, -1,
                                 -1, record);
    }

    /// Removes the static group through its record, as the groups store does.
    void RemoveStaticGroup(CTransactionWork& work, const std::string& group)
    {
        CGroup record(CGroup::kStaticGroup);
        ASSERT_TRUE(record.Load(work, group));
        record.removed = true;
        record.Store(work, kAdministrator, -1);
    }
};

std::string AccessType(int number)
{
    return "00000000-0000-0000-7004-" + std::string(12 - std::to_string(number).size(), '0') +
           std::to_string(number);
}

// Groups, computers, staff objects, relations and dashboards have no access
// group: their changes are neither placed nor checked, even for a user who
// may write nothing. A permission set by the same user is refused.
TEST_F(CChangeRegistrationTest, TypesWithoutPlacementAreNeitherPlacedNorChecked)
{
    const int types[] = {10, 70, 11, 111, 110, 112, 22, 24, 81, 82, 83, 85, 84, 54, 51, 52, 53, 92};
    auto work = NewWork();
    int number = 500;
    for (const int type : types)
    {
        const std::string object = SecurityUuid(++number);
        SeedObject(object, type);
        for (const int operation : {1, 2, 3, 10})
            EXPECT_NO_THROW(Register(*work, type, 1, object, kOperator, operation))
                << type << " " << operation;
    }
    work->Commit();
    EXPECT_EQ(Committed("SELECT COUNT(*) FROM tbl_objects_placement"), "6");

    const std::string set = SecurityUuid(600);
    SeedObject(set, 23);
    auto refused = NewWork();
    EXPECT_THAT(
        [&] { Register(*refused, 23, -1, set, kOperator, 1); },
        ThrowsMessage<CSecurityException>(kRegisterPrefix + "User " + kOperator +
                                          " is not authorized to access object of type 23, subtype -1 "
                                          "for write (create)"));
}

// A new object goes to its creator's home group for its kind, and the
// creator's access list has it after the commit.
TEST_F(CChangeRegistrationTest, ACreatedObjectIsPlacedInItsCreatorsHomeGroup)
{
    // The operator's set applies in Office; with write on permission sets
    // there, Office is where his permission sets go.
    Grant(kOperatorSetId, AccessType(1), true, true, true);
    const std::string byAdministrator = SecurityUuid(601);
    const std::string byOperator = SecurityUuid(602);
    SeedObject(byAdministrator, 23);
    SeedObject(byOperator, 23);

    auto work = NewWork();
    Register(*work, 23, -1, byAdministrator, kAdministrator, 1);
    Register(*work, 23, -1, byOperator, kOperator, 1);
    work->Commit();

    EXPECT_EQ(GroupIdOf(byAdministrator), std::to_string(kRootGroupId));
    EXPECT_EQ(GroupIdOf(byOperator), std::to_string(kOfficeId));
    EXPECT_EQ(Committed("SELECT object_type, object_subtype FROM tbl_objects_placement WHERE object_uuid = " +
                        Bytes(byOperator)),
              "23|-1");
    EXPECT_TRUE(m_groups->IsUserAuthorized(kOperator, byOperator, false, false, true));
}

// A server task of a subtype is governed by the hierarchy's access types of
// the kind and subtype and by the subtype's own access type; write on one of
// them suffices.
TEST_F(CChangeRegistrationTest, ServerTaskSubtypesNeedWriteOnOneOfTheirAccessTypes)
{
    const std::string ordinary = SecurityUuid(611);
    const std::string internal = SecurityUuid(612);
    SeedObject(ordinary, 40);
    SeedObject(internal, 40);
    {
        // Subtype 3 by the server tasks' access type, which the administrator
        // holds; subtype 7 by its fixed access type and …1007, which he
        // does not.
        auto work = NewWork();
        EXPECT_NO_THROW(Register(*work, 40, 3, ordinary, kAdministrator, 1));
        EXPECT_THAT(
            [&] { Register(*work, 40, 7, internal, kAdministrator, 1); },
            ThrowsMessage<CSecurityException>(kRegisterPrefix + "User " + kAdministrator +
                                              " is not authorized to access object of type 40, subtype 7 "
                                              "for write (create)"));
    }
    Grant(kAdministratorSetId, AccessType(1007), false, false, true);
    auto work = NewWork();
    Register(*work, 40, 7, internal, kAdministrator, 1);
    work->Commit();
    EXPECT_EQ(GroupIdOf(internal), std::to_string(kRootGroupId));
    EXPECT_EQ(GroupIdOf(ordinary), "");
}

// A cleared check lets the next change of the work pass unchecked, the
// object placed all the same; the change after it is checked again.
TEST_F(CChangeRegistrationTest, ClearAccessCheckLetsExactlyOneChangePass)
{
    const std::string first = SecurityUuid(621);
    const std::string second = SecurityUuid(622);
    SeedObject(first, 23);
    SeedObject(second, 23);
    auto work = NewWork();
    Mapper::ClearAccessCheck(*work);
    EXPECT_NO_THROW(Register(*work, 23, -1, first, kOperator, 1));
    EXPECT_THROW(Register(*work, 23, -1, second, kOperator, 1), CSecurityException);
    work->Commit();
    EXPECT_EQ(GroupIdOf(first), std::to_string(kOfficeId));
    EXPECT_EQ(GroupIdOf(second), "");
}

// Modifying and removing a placed object asks for write on the object
// itself; a removal drops its placement.
TEST_F(CChangeRegistrationTest, ModifyAndRemoveNeedWriteOnTheObject)
{
    const std::string refusal = kRegisterPrefix + "User " + kOperator +
                                " is not authorized to access object of type 23, subtype -1 and uuid " +
                                kOperatorSet + " for write (";
    auto work = NewWork();
    EXPECT_THAT([&] { Register(*work, 23, -1, kOperatorSet, kOperator, 2); },
                ThrowsMessage<CSecurityException>(refusal + "modify)"));
    for (const int removal : {3, 10})
        EXPECT_THAT([&] { Register(*work, 23, -1, kOperatorSet, kOperator, removal); },
                    ThrowsMessage<CSecurityException>(refusal + "remove)"));
    EXPECT_NO_THROW(Register(*work, 23, -1, kOperatorSet, kAdministrator, 2));
    EXPECT_EQ(GroupIdOf(kOperatorSet), std::to_string(kRootGroupId));
    Register(*work, 23, -1, kOperatorSet, kAdministrator, 3);
    work->Commit();
    EXPECT_EQ(GroupIdOf(kOperatorSet), "");
    EXPECT_EQ(GroupIdOf(kAdministratorSet), std::to_string(kRootGroupId));
}

// A static group that a live user or a live domain-mapped group has as home
// group cannot be removed, and its removal leaves nothing behind; a native
// group's or a removed user's home group does not hold it.
TEST_F(CChangeRegistrationTest, AStaticGroupInUseAsHomeGroupIsNotRemoved)
{
    const std::string domainGroup = SecurityUuid(631);
    SeedDomainGroup(domainGroup, "Auditors");
    const struct
    {
        std::string holder;
        std::string homeGroupOf;
        std::string refusal;
    } cases[] = {
        {"live user",
         "UPDATE tbl_security_users SET home_group_uuid = " + Bytes(kLab) +
             " WHERE user_uuid = " + Bytes(kOperator),
         "users."},
        {"domain group",
         "UPDATE tbl_security_groups SET home_group_uuid = " + Bytes(kLab) +
             " WHERE group_uuid = " + Bytes(domainGroup),
         "domain mapped groups."},
        {"native group",
         "UPDATE tbl_security_groups SET home_group_uuid = " + Bytes(kLab) +
             " WHERE group_uuid = " + Bytes(kOperatorsGroup),
         ""},
        {"removed user",
         "UPDATE tbl_security_users SET home_group_uuid = " + Bytes(kLab) +
             ", removed = 1 WHERE user_uuid = " + Bytes(kOperator),
         ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.holder);
        Execute("UPDATE tbl_security_users SET home_group_uuid = NULL, removed = 0");
        Execute("UPDATE tbl_security_groups SET home_group_uuid = NULL");
        Execute(c.homeGroupOf);
        auto work = NewWork();
        if (c.refusal.empty())
        {
            EXPECT_NO_THROW(RemoveStaticGroup(*work, kLab));
            continue;
        }
        try
        {
            RemoveStaticGroup(*work, kLab);
            ADD_FAILURE() << "the removal passed";
        }
        catch (const CLocalizedException& e)
        {
            EXPECT_EQ(e.GetLocalizedTextId(), kHomeGroupInUse);
            EXPECT_EQ(std::string(e.what()), kRegisterPrefix + "Static group " + kLab +
                                                 " is used as home group for some " + c.refusal);
        }
        work.reset();
        EXPECT_EQ(Committed("SELECT removed FROM tbl_static_groups WHERE group_uuid = " + Bytes(kLab)), "0");
        EXPECT_EQ(
            Committed("SELECT COUNT(*) FROM tbl_static_object_changes WHERE object_uuid = " + Bytes(kLab)),
            "1");
    }
}

// The objects of a removed static group move to the root group and the
// rights granted on the group go; a removed staff group takes only its
// rights along.
TEST_F(CChangeRegistrationTest, ARemovedGroupHandsItsObjectsToTheRootAndDropsTheRightsOnIt)
{
    const std::string inLab = SecurityUuid(641);
    const std::string inOffice = SecurityUuid(642);
    const std::string staffGroup = SecurityUuid(643);
    Place(inLab, 23, -1, kLab);
    Place(inOffice, 23, -1, kOffice);
    SeedObject(staffGroup, 111);
    for (const std::string& object : {kLab, staffGroup})
        Execute(
            "INSERT INTO tbl_competence_access_rights (competence_id, object_uuid, read_access) VALUES (" +
            std::to_string(kOperatorSetId) + ", " + Bytes(object) + ", 1)");

    auto work = NewWork();
    RemoveStaticGroup(*work, kLab);
    Register(*work, 111, -1, staffGroup, kAdministrator, 10);
    work->Commit();

    EXPECT_EQ(GroupIdOf(inLab), std::to_string(kRootGroupId));
    EXPECT_EQ(GroupIdOf(inOffice), std::to_string(kOfficeId));
    const std::string rightsOn = "SELECT COUNT(*) FROM tbl_competence_access_rights WHERE object_uuid = ";
    EXPECT_EQ(Committed(rightsOn + Bytes(kLab)), "0");
    EXPECT_EQ(Committed(rightsOn + Bytes(staffGroup)), "0");
    EXPECT_EQ(Committed(rightsOn + Bytes(kOffice)), "1");
}

// A report template lies in the group of its category, whatever its
// creator's home group, and follows the category when it is modified.
TEST_F(CChangeRegistrationTest, AReportTemplateLiesInTheGroupOfItsCategory)
{
    const std::string category = SecurityUuid(651);
    const std::string reportTemplate = SecurityUuid(652);
    const std::string orphan = SecurityUuid(653);
    Place(category, 91, -1, kLab);
    SeedObject(reportTemplate, 90);
    SeedObject(orphan, 90);
    Execute("INSERT INTO tbl_report_templates (template_id, template_uuid, category_uuid) VALUES (" +
            std::to_string(IdOf(reportTemplate)) + ", " + Bytes(reportTemplate) + ", " + Bytes(category) +
            ")");

    {
        auto work = NewWork();
        Register(*work, 90, -1, reportTemplate, kAdministrator, 1);
        EXPECT_THAT([&] { Register(*work, 90, -1, orphan, kAdministrator, 1); },
                    ThrowsMessage<std::runtime_error>(kRegisterPrefix + "Cannot find template_uuid " +
                                                      orphan + " in tbl_report_templates."));
        work->Commit();
    }
    EXPECT_EQ(GroupIdOf(reportTemplate), std::to_string(kLabId));

    Execute("UPDATE tbl_objects_placement SET group_id = " + std::to_string(kOfficeId) +
            ", group_uuid = " + Bytes(kOffice) + " WHERE object_uuid = " + Bytes(category));
    auto modify = NewWork();
    Register(*modify, 90, -1, reportTemplate, kAdministrator, 2);
    modify->Commit();
    EXPECT_EQ(GroupIdOf(reportTemplate), std::to_string(kOfficeId));
}

TEST_F(CChangeRegistrationTest, GetIdForUuidNamesTheMissingObject)
{
    auto work = NewWork();
    EXPECT_EQ(m_mapper->GetIdForUuid(*work, kOffice), kOfficeId);
    const std::string missing = SecurityUuid(699);
    EXPECT_THAT([&] { m_mapper->GetIdForUuid(*work, missing); },
                ThrowsMessage<std::runtime_error>(
                    "CSecurityManagementMapper::GetIdForUuid(): Cannot find object_uuid " + missing +
                    " in tbl_static_object_id."));
}

// The statements that change rows name their tables with the schema on SQL
// Server and without it on MySQL.
TEST(PlacementStatementsTest, SqlServerFormsNameTheSchema)
{
    const struct
    {
        std::string (*statement)(DatabaseType);
        const char* sqlServer;
    } cases[] = {
        {PlacementSql::MoveObjectsOfGroup,
         "UPDATE dbo.tbl_objects_placement SET group_id = :p1<int>, group_uuid = :p2<raw[16]> WHERE "
         "group_uuid = "
         ":p3<raw[16]>"},
        {PlacementSql::DeleteRightsOnObject,
         "DELETE FROM dbo.tbl_competence_access_rights WHERE object_uuid=:p1<raw[16]>"},
        {PlacementSql::InsertPlacement,
         "INSERT INTO dbo.tbl_objects_placement (object_id, object_uuid, object_type, object_subtype, "
         "group_id, "
         "group_uuid) VALUES(:p1<int>, :p2<raw[16]>, :p3<int>, :p4<int>, :p5<int>, :p6<raw[16]>)"},
        {PlacementSql::MoveObject,
         "UPDATE dbo.tbl_objects_placement SET group_id = :p1<int>, group_uuid = :p2<raw[16]> WHERE "
         "object_uuid = "
         ":p3<raw[16]>"},
        {PlacementSql::DeletePlacement,
         "DELETE FROM dbo.tbl_objects_placement WHERE object_uuid=:p1<raw[16]>"},
    };
    for (const auto& c : cases)
    {
        std::string mySql = c.sqlServer;
        for (std::size_t at; (at = mySql.find("dbo.")) != std::string::npos;)
            mySql.erase(at, 4);
        EXPECT_EQ(c.statement(DatabaseType::MSSQL), c.sqlServer);
        EXPECT_EQ(c.statement(DatabaseType::MySQL), mySql);
    }
}

}  // namespace
}  // namespace Brix::Testing
