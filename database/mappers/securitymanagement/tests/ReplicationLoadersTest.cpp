/*
 * Runs the replication loaders of the security mapper against the seeded database. Load() opens a
 * transaction work, makes a change that carries just the UUID and calls the loader through a
 * pointer to member, so one table of cases can serve all loaders. Missing() wraps Load() and turns
 * the exception for an object that was not found into its text. One test looks for a known piece
 * in each loaded message, the other compares the full text of the failures.
 */
#include <gmock/gmock.h>

#include <boost/uuid/string_generator.hpp>
#include <functional>

#include "DataDefinition/Replication/replicationstaticobject_security.pb.h"
#include "database/mappers/securitymanagement/tests/SecurityMapperFixture.h"
#include "database/replication/ReplicationNotFoundException.h"
#include "database/transactions/TransactionWork.h"
#include "infrastructure/utilities/replication/ReplicationStaticObjectChange.h"

// The replication loaders of security objects: each reads its record by the
// changed object's uuid, and a missing or removed object names the loader.

namespace Brix::Testing
{
namespace
{

using Brix::Database::Common::DAL::OdbcOtl::CTransactionWork;
using Brix::Database::Common::DAL::OdbcOtl::DatabaseType;
using Brix::Database::Common::DAL::OdbcOtl::ReplicationChange;
using Brix::Database::Common::DAL::OdbcOtl::ReplicationData;

// Gives the loaders, which share one signature, a common way of being called and of failing.
class SecurityReplicationLoadersTest : public CSecurityMapperTest
{
protected:
    using Loader = ReplicationData (Mapper::*)(CTransactionWork&, const ReplicationChange&);

    // Each call gets a work of its own on the fixture's pool, so the cases do not share a
    // transaction.
    ReplicationData Load(Loader loader, const std::string& uuid)
    {
        CTransactionWork work(DatabaseType::MySQL, s_db->Pool(), "ReplicationLoadersTest", m_changes.get(),
                              nullptr);
        ReplicationChange change;
        change.object_uuid = boost::uuids::string_generator()(uuid);
        // The mapper is held by a shared pointer, which has no operator for pointers to members;
        // it is therefore dereferenced first, and the outer parentheses are needed because the
        // call binds more tightly.
        return ((*m_mapper).*loader)(work, change);
    }
    // Returns "found" when the loader succeeds, which matches none of the expected texts.
    // Exceptions of another type pass through and fail the test.
    std::string Missing(Loader loader, const std::string& uuid)
    {
        try
        {
            Load(loader, uuid);
        }
        catch (const Brix::Common::Database::CReplicationNotFoundException& e)
        {
            return e.what();
        }
        return "found";
    }
};

TEST_F(SecurityReplicationLoadersTest, SeededObjectsLoadAsTheirMessages)
{
    const struct
    {
        Loader loader;
        std::string uuid;
        // A piece of the message's debug text: the name for users, groups and permission sets, and
        // for the two relations the UUID of one of the objects they join.
        std::string part;
    } cases[] = {
        {&Mapper::LoadSecurityUserReplicationData, kOperator, "name: \"operator\""},
        {&Mapper::LoadSecurityGroupReplicationData, kOperatorsGroup, "name: \"Operators\""},
        {&Mapper::LoadSecurityGroupToUserReplicationData, kOperatorMembership, kOperator},
        {&Mapper::LoadCompetenceReplicationData, kOperatorSet, "name: \"Operator\""},
        {&Mapper::LoadCompetenceToSecurityGroupReplicationData, kOperatorAssignment, kOperatorSet},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.uuid);
        const auto message = Load(c.loader, c.uuid);
        ASSERT_NE(message, nullptr);
        EXPECT_THAT(message->ShortDebugString(), testing::HasSubstr(c.part));
    }
}

// Asks all eight loaders for a UUID that nothing was seeded with, then two of them for objects
// whose rows exist but are marked as removed.
TEST_F(SecurityReplicationLoadersTest, MissingOrRemovedObjectsNameTheLoader)
{
    const std::string unknown = SecurityUuid(999);
    const struct
    {
        Loader loader;
        const char* text;
    } cases[] = {
        {&Mapper::LoadSecurityUserReplicationData, "LoadUser: User does not exist"},
        {&Mapper::LoadSecurityGroupReplicationData, "LoadGroup: Group does not exist"},
        {&Mapper::LoadSecurityGroupToUserReplicationData, "LoadGroupToUser: Relation does not exist"},
        {&Mapper::LoadCompetenceReplicationData, "LoadCompetence: Competence does not exist"},
        {&Mapper::LoadCompetenceToSecurityGroupReplicationData,
         "LoadCompetenceToGroup: Relation does not exist"},
        {&Mapper::LoadCertificationAuthorityReplicationData,
         "LoadCertificationAuthority: Certification authority does not exist"},
        {&Mapper::LoadPeerCertificateReplicationData, "LoadCertificate: Certificate does not exist"},
        {&Mapper::LoadRevokedCertificateReplicationData,
         "LoadCertificateRevocation: Certificate revocation does not exist"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Missing(c.loader, unknown), "Object " + unknown + " was not found (" + c.text + ")");

    // The rows stay in their tables, so these checks fail if a loader leaves the removed flag out
    // of its query.
    Execute("UPDATE tbl_security_users SET removed = 1 WHERE user_id = " + std::to_string(kOperatorId));
    Execute("UPDATE tbl_competences SET removed = 1 WHERE competence_id = " + std::to_string(kOperatorSetId));
    EXPECT_EQ(Missing(&Mapper::LoadSecurityUserReplicationData, kOperator),
              "Object " + kOperator + " was not found (LoadUser: User does not exist)");
    EXPECT_EQ(Missing(&Mapper::LoadCompetenceReplicationData, kOperatorSet),
              "Object " + kOperatorSet + " was not found (LoadCompetence: Competence does not exist)");
}

}  // namespace
}  // namespace Brix::Testing
