/*
 * Checks the lookups that find users by login, groups by SID, and the far end of group memberships
 * and competence grants. The database tests store the rows that should be found beside near
 * misses, such as removed rows, and then compare the uuids returned. The small builders below fill
 * and store the records in an uncommitted work. The last test compares the lookup calls with the
 * SQL Server routine script and needs no stored rows.
 */
#include <vector>

#include "database/mappers/security/CompetenceRecord.h"
#include "database/mappers/security/SecurityGroupRecord.h"
#include "database/mappers/security/SecurityLookups.h"
#include "database/mappers/security/SecurityRelationRecord.h"
#include "database/mappers/security/SecurityUserRecord.h"
#include "database/mappers/security/tests/SecurityRecordsFixture.h"
#include "database/routines/RoutineScripts.h"
#include "database/testing/SqlServerCallCheck.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

std::string Text(const boost::uuids::uuid& uuid)
{
    return boost::uuids::to_string(uuid);
}

template <class Record>
Record Stored(CTransactionWork& work, Record record, bool removed = false)
{
    // Set before the first store, so the row is created as removed without a Remove call. The
    // record is a copy: callers must go on with the returned one, which holds what Store filled
    // in.
    record.removed = removed;
    record.Store(work, kActingUser, -1);
    return record;
}

CSecurityUserRecord User(const std::string& login, bool native)
{
    CSecurityUserRecord user;
    user.login = login;
    user.native = native;
    return user;
}

CSecurityGroupRecord Group(const std::string& sid)
{
    CSecurityGroupRecord group;
    group.sid = sid;
    return group;
}

template <class Relation, class First, class Second>
Relation Relate(CTransactionWork& work, const First& first, const Second& second, bool removed = false)
{
    // Copies the id and uuid of both ends, so both records have to be stored first. In the calls
    // below, first is the group of a membership or the competence of a grant.
    Relation relation;
    relation.firstId = first.id;
    relation.firstUuid = first.uuid;
    relation.secondId = second.id;
    relation.secondUuid = second.uuid;
    return Stored(work, relation, removed);
}

TEST_F(SecurityRecordsTest, UsersAndGroupsAreFoundByLoginAndSidWhenLiveAndOfTheirKind)
{
    auto work = Work();
    // A random part keeps the login apart from whatever else the database holds.
    const std::string login = "operator-" + Text(NewUuid());
    const auto live = Stored(*work, User(login, true));
    // Two decoys with the same login: a removed native user and a live mapped one. Neither may be
    // found.
    Stored(*work, User(login, true), true);
    Stored(*work, User(login, false));
    const std::string sid = "S-1-5-21-" + std::to_string(live.id) + "-513";
    const auto native = Stored(*work,
                               [&]
                               {
                                   auto group = Group(sid);
                                   group.native = true;
                                   return group;
                               }());
    const auto mapped = Stored(*work, Group(sid));
    Stored(*work, Group(sid), true);

    // Filled beforehand to show that a lookup replaces the contents of the output instead of
    // appending.
    std::vector<std::string> uuids = {"left over"};
    GetNativeUserUuidsByLogin(*work, login, uuids);
    EXPECT_THAT(uuids, ElementsAre(Text(live.uuid)));
    GetNativeUserUuidsByLogin(*work, login + "x", uuids);
    EXPECT_THAT(uuids, IsEmpty());
    GetGroupUuidsBySid(*work, sid, uuids);
    // Unlike the login lookup, the SID lookup returns native and mapped groups alike and leaves
    // out the removed one. The test relies on no order, hence the unordered match.
    EXPECT_THAT(uuids, UnorderedElementsAre(Text(native.uuid), Text(mapped.uuid)));
}

TEST_F(SecurityRecordsTest, RelationsAreFoundFromEitherEndWhileLive)
{
    auto work = Work();
    const auto user = Stored(*work, User("member-" + Text(NewUuid()), true));
    const auto other = Stored(*work, User("other-" + Text(NewUuid()), true));
    const auto group = Stored(*work, Group(""));
    const auto formerGroup = Stored(*work, Group(""));
    CCompetenceRecord competence;
    competence.name = "Helpdesk";
    competence = Stored(*work, competence);
    const auto membership = Relate<CSecurityGroupToUserRecord>(*work, group, user);
    const auto otherMembership = Relate<CSecurityGroupToUserRecord>(*work, group, other);
    // The group itself is live and only the relation is removed, so the relation's own flag must
    // exclude it.
    Relate<CSecurityGroupToUserRecord>(*work, formerGroup, user, true);
    const auto grant = Relate<CCompetenceToSecurityGroupRecord>(*work, competence, group);
    Relate<CCompetenceToSecurityGroupRecord>(*work, competence, formerGroup, true);

    std::vector<SecurityRelationUuids> relations = {{"left", "over"}};
    GetGroupsByUser(*work, Text(user.uuid), relations);
    // Each result pairs the relation's uuid with the uuid at its far end.
    EXPECT_THAT(relations, ElementsAre(SecurityRelationUuids{Text(membership.uuid), Text(group.uuid)}));
    GetUsersByGroup(*work, Text(group.uuid), relations);
    EXPECT_THAT(relations,
                UnorderedElementsAre(SecurityRelationUuids{Text(membership.uuid), Text(user.uuid)},
                                     SecurityRelationUuids{Text(otherMembership.uuid), Text(other.uuid)}));
    GetGroupsByCompetence(*work, competence.uuid, relations);
    EXPECT_THAT(relations, ElementsAre(SecurityRelationUuids{Text(grant.uuid), Text(group.uuid)}));
    GetCompetencesByGroup(*work, Text(group.uuid), relations);
    EXPECT_THAT(relations, ElementsAre(SecurityRelationUuids{Text(grant.uuid), Text(competence.uuid)}));
    GetCompetencesByGroup(*work, Text(formerGroup.uuid), relations);
    EXPECT_THAT(relations, IsEmpty());

    // A text that is no uuid finds nothing and still clears the output.
    relations = {{"left", "over"}};
    GetGroupsByUser(*work, "not a uuid", relations);
    EXPECT_THAT(relations, IsEmpty());
}

TEST(SecurityLookupStatementsTest, SqlServerCallsMatchTheRoutineScript)
{
    const std::string& script = Brix::Database::Routines::GetMsSqlRoutineScript();
    const std::vector<ProcedureCall> calls = SecurityLookupRoutines();
    // Stops here on a wrong count, because the indexes 0 and 5 are used below.
    ASSERT_EQ(calls.size(), 6U);
    for (const auto& call : calls)
        EXPECT_THAT(Brix::Testing::SqlServerCallFaults(script, call.Sql(DatabaseType::MSSQL)), IsEmpty())
            << call.procedure;
    // SQL Server gets EXEC with bare arguments, MySQL gets CALL with parentheses.
    EXPECT_EQ(calls[0].Sql(DatabaseType::MSSQL), "EXEC dbo.usp_security_users_get_by_login :p1<char[1024]>;");
    EXPECT_EQ(calls[5].Sql(DatabaseType::MySQL), "CALL usp_competences_get_by_group(:p1<raw[16]>);");
}

}  // namespace
}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
