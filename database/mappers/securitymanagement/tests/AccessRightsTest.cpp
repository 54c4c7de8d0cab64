#include <gmock/gmock.h>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cctype>

#include "DataDefinition/Security/accesstype_proto.pb.h"
#include "database/dialect/SqlHelpers.h"
#include "database/mappers/securitymanagement/tests/SecurityMapperFixture.h"
#include "database/routines/RoutineScripts.h"
#include "database/testing/SqlServerCallCheck.h"
#include "database/transactions/TransactionWork.h"

// The users' access rights as the mapper reads them for both hierarchies, and
// the check of the rights a permission set may grant.

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using testing::ElementsAre;
using testing::ElementsAreArray;

/// An entry as "<last twelve digits of the object> <r|-><u|-><w|->", with
/// " built-in" when no permission set grants it.
std::string EntryText(const Brix::Database::Common::DAL::OdbcOtl::Server::CUserSecurity::CAccessRow& row)
{
    std::string text = boost::uuids::to_string(row.object).substr(24) + " " + (row.read ? "r" : "-") +
                       (row.use ? "u" : "-") + (row.write ? "w" : "-");
    return row.permissionSet.is_nil() ? text + " built-in" : text;
}

class AccessRightsTest : public CSecurityMapperTest
{
protected:
    Mapper::UserRecords Read()
    {
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "AccessRightsTest", m_changes.get(),
                              nullptr);
        Mapper::UserRecords users;
        m_mapper->ReadAccessRights(work, users);
        work.Commit();
        return users;
    }
    /// The operator's entries after his permission set was given the one row.
    std::vector<std::string> OperatorEntriesWith(const std::string& object, bool read, bool use, bool write)
    {
        Execute("DELETE FROM tbl_competence_access_rights WHERE competence_id = " +
                std::to_string(kOperatorSetId));
        Execute(
            "INSERT INTO tbl_competence_access_rights (competence_id, object_uuid, read_access, use_access, "
            "write_access) VALUES (" +
            std::to_string(kOperatorSetId) + ", " + Bytes(object) + ", " + (read ? "1" : "0") + ", " +
            (use ? "1" : "0") + ", " + (write ? "1" : "0") + ")");
        std::vector<std::string> entries;
        for (const auto& user : Read())
            if (boost::uuids::to_string(user->userUuid) == kOperator)
                for (const auto& row : user->accessRows)
                    entries.push_back(EntryText(row));
        return entries;
    }
};

// A right on a per-subtype access type of server tasks reaches the trigger's
// and back, one on a client task's comes again with write when it grants use,
// one on the server tasks reaches the server triggers; the derived entries
// follow the user's own, the three built-in ones come last.
TEST_F(AccessRightsTest, DerivedAndBuiltInEntriesFollowTheUsersOwn)
{
    const std::vector<std::string> builtIn{"000000000009 ruw built-in", "000000000010 ruw built-in",
                                           "000000000011 ruw built-in"};
    const struct
    {
        const char* object;
        bool read, use, write;
        std::vector<std::string> own;
    } cases[] = {
        {"00000000-0000-0000-7004-000000001007",
         false,
         true,
         false,
         {"000000001007 -u-", "000000003007 -uw"}},
        {"00000000-0000-0000-7004-000000003042",
         true,
         false,
         false,
         {"000000003042 r--", "000000001042 r--"}},
        {"00000000-0000-0000-7004-000000002007",
         false,
         true,
         false,
         {"000000002007 -u-", "000000002007 -uw"}},
        {"00000000-0000-0000-7004-000000002008", true, false, true, {"000000002008 r-w", "000000002008 r-w"}},
        {"00000000-0000-0000-7004-000000000017",
         true,
         false,
         false,
         {"000000000017 r--", "000000000041 r--"}},
        {"00000000-0000-0000-7004-000000000041", true, true, true, {"000000000041 ruw"}},
        {"00000000-0000-0000-7004-000000004007", true, true, true, {"000000004007 ruw"}},
        {"00000000-0000-0000-7004-000000000018", false, true, false, {"000000000018 -u-"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.object);
        std::vector<std::string> expected = c.own;
        expected.insert(expected.end(), builtIn.begin(), builtIn.end());
        EXPECT_THAT(OperatorEntriesWith(c.object, c.read, c.use, c.write), ElementsAreArray(expected));
    }
}

// Users come in ascending order of their uuid bytes; one whom no row names
// gets no record; the stored no-home-group uuid loads as the nil uuid.
TEST_F(AccessRightsTest, UsersInUuidOrderWithoutUsersOfNoRowAndNoHomeGroupAsNil)
{
    Execute("INSERT INTO tbl_security_users (user_id, user_uuid, user_login) VALUES (13, " +
            Bytes(SecurityUuid(13)) + ", 'idle')");
    Execute("UPDATE tbl_security_users SET home_group_uuid = " + Bytes(kNoHomeGroup) +
            " WHERE user_id = " + std::to_string(kOperatorId));
    Execute("UPDATE tbl_security_users SET home_group_uuid = " + Bytes(kOffice) +
            " WHERE user_id = " + std::to_string(kAdministratorId));
    std::vector<std::string> order;
    std::vector<std::string> homeGroups;
    for (const auto& user : Read())
    {
        order.push_back(boost::uuids::to_string(user->userUuid));
        homeGroups.push_back(boost::uuids::to_string(user->homeGroup));
    }
    // 0x0b sorts before 0x70 in the ninth byte.
    EXPECT_THAT(order, ElementsAre(kOperator, kAdministrator));
    EXPECT_THAT(homeGroups, ElementsAre("00000000-0000-0000-0000-000000000000", kOffice));
}

/// The select list of the routine in the script, spaces and line breaks
/// made single spaces.
std::string SelectList(const std::string& script, const std::string& routineHead)
{
    const auto head = script.find(routineHead);
    if (head == std::string::npos)
        return "no routine";
    const auto select = script.find("SELECT", head);
    const auto from = script.find("FROM", select);
    std::string list;
    for (const char c : script.substr(select, from - select))
        if (!std::isspace(static_cast<unsigned char>(c)) || (!list.empty() && list.back() != ' '))
            list += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
    return list;
}

// The reading takes the columns by position: both engines' routines return
// them in that order, and the SQL Server call matches its script.
TEST(AccessRightsStatementsTest, BothEnginesReturnTheColumnsTheReadingTakes)
{
    const std::string columns =
        "SELECT u.user_uuid, u.home_group_uuid, c.competence_uuid, r.object_uuid, "
        "r.read_access, r.use_access, r.write_access ";
    EXPECT_EQ(SelectList(Brix::Database::Routines::GetMySqlRoutineScript(),
                         "CREATE PROCEDURE `usp_security_users_load_access_rights`"),
              columns);
    const std::string& script = Brix::Database::Routines::GetMsSqlRoutineScript();
    EXPECT_EQ(SelectList(script, "CREATE PROCEDURE [dbo].[usp_security_users_load_access_rights]"), columns);
    EXPECT_THAT(
        SqlServerCallFaults(script, Brix::Database::Common::DAL::OdbcOtl::GetProcedureCallSql(
                                        DatabaseType::MSSQL, "usp_security_users_load_access_rights", "")),
        testing::IsEmpty());
}

class CheckAccessRightsTest : public CSecurityMapperTest
{
protected:
    static Mapper::AccessRight Right(const std::string& object,
                                     Brix::Common::DataDefinition::Security::AccessType type)
    {
        Mapper::AccessRight right;
        right.mutable_resourceuuid()->set_uuid(object);
        right.set_accesstype(type);
        return right;
    }
};

// The built-in administrator may grant anything; another user only what he
// holds himself, where the access hierarchy decides, and on staff groups
// what the staff hierarchy lets him; an access type that neither decides is
// refused with a localized code.
TEST_F(CheckAccessRightsTest, OnlyRightsTheActingUserHoldsPass)
{
    using Brix::Common::DataDefinition::Security::READ;
    using Brix::Common::DataDefinition::Security::USE;
    using Brix::Common::DataDefinition::Security::WRITE;
    const std::string groups = "00000000-0000-0000-7004-000000000000";
    const std::string unknownType = "00000000-0000-0000-7004-000000000099";
    const struct
    {
        std::string user;
        std::vector<Mapper::AccessRight> request;
        const char* refusal;
        std::uint64_t code;
    } cases[] = {
        {kAdministrator, {Right(unknownType, WRITE), Right(kStaffRoot, WRITE)}, nullptr, 0},
        {kOperator, {Right(kOffice, READ), Right(groups, USE)}, nullptr, 0},
        {kOperator,
         {Right(kOffice, READ), Right(groups, WRITE)},
         "CheckUserAccessRightsInternal: inaccessible access level",
         0},
        {kOperator,
         {Right(unknownType, READ)},
         "CheckAccessRights: access type 00000000-0000-0000-7004-000000000099 is not available to the "
         "current "
         "user",
         0x000000010000010FULL},
        {kOperator,
         {Right(kStaffRoot, READ)},
         "CStaffUserGroupHierarchy::CUniqueModifier::AuthorizeUser: User "
         "00000000-0000-0000-0b0b-000000000012 is "
         "not authorized to access object 00000000-0000-0000-7021-000000000000 for: read",
         0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.refusal ? c.refusal : c.user);
        Mapper::AccessModifier modifier(*m_groups, "Check access rights test");
        Mapper::StaffLock staff(*m_staff);
        std::string refusal;
        std::uint64_t code = 0;
        try
        {
            m_mapper->CheckAccessRights(modifier, staff, c.user, c.request);
        }
        catch (const Brix::Common::Module::CLocalizedException& e)
        {
            refusal = e.what();
            code = e.GetLocalizedTextId();
        }
        catch (const Brix::Common::Security::CSecurityException& e)
        {
            refusal = e.what();
        }
        if (c.refusal == nullptr)
            EXPECT_EQ(refusal, "");
        else
            EXPECT_THAT(refusal, testing::StartsWith(c.refusal));
        EXPECT_EQ(code, c.code);
    }
}

}  // namespace
}  // namespace Brix::Testing
