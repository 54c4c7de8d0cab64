// A simulated agent against the Replication module in a test kernel on the
// fixture's database, whose static objects cache reads groups and computers
// through the static groups mapper: what the agent of a computer created
// through the mapper receives, and what it fetches again after a rename.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>
#include <map>
#include <set>

#include "database/mappers/staticgroups/tests/StaticGroupsFixture.h"
#include "infrastructure/utilities/replication/TransactionRecord.h"
#include "kernel/testing/WaitUntil.h"
#include "network/replication/testing/AgentReplicationTest.h"
#include "network/replication/testing/ReplicationKernel.h"
#include "network/replication/testing/SimulatedAgent.h"

namespace Brix::Testing
{
namespace
{

const std::string kDesk1 = GroupsUuid(201);
const std::string kDesk2 = GroupsUuid(202);

class StaticGroupsAgentSynchronisationTest : public CAgentReplicationTest<CStaticGroupsMapperTest>
{
protected:
    /// Computers never reach agents; kept in the cache, they show what the
    /// cache holds of them.
    void StartKernel()
    {
        CAgentReplicationTest::StartKernel(
            true, RegisterLoader<Brix::Database::Common::DAL::OdbcOtl::IGroupsReplicationLoader>(m_mapper));
    }
};

TEST_F(StaticGroupsAgentSynchronisationTest, TheAgentGetsTheMappersGroupsAndARenameChangesOnlyThatComputer)
{
    StaticObjectIdentification desks;
    StaticObjectData stored;
    Brix::Common::DataDefinition::Group::StaticGroupRelations relations;
    m_mapper->CreateStaticGroup(nullptr, kAdmin, Data("Desks"), MakeUuid(kOffice), desks, stored, relations);
    Mapper::FoundComputers found(2);
    found[0].computerUuid = MakeUuid(kDesk1);
    found[0].parentGroupUuid = desks.uuid();
    found[0].name = "desk-1";
    found[1].computerUuid = MakeUuid(kDesk2);
    found[1].parentGroupUuid = desks.uuid();
    found[1].name = "desk-2";
    m_mapper->CreateFoundComputer(
        nullptr, found, [](const std::string& name) { return name; },
        [](const std::set<std::string>&, std::vector<std::string>&) { return false; });
    // Each created computer has its object id as its row's id, and a guard
    // with version 1 in the change log.
    for (const auto& computer : {kDesk1, kDesk2})
    {
        const std::string id =
            Committed("SELECT object_id FROM tbl_static_object_ids WHERE object_uuid = " + Bytes(computer));
        ASSERT_FALSE(id.empty());
        EXPECT_EQ(Committed("SELECT computer_id FROM tbl_computers WHERE computer_uuid = " + Bytes(computer)),
                  id);
        const std::string change = ChangeRow(computer);
        EXPECT_GT(std::stoll(change), 0);
        EXPECT_EQ(change.substr(change.find(' ')), " 1");
    }
    StartKernel();

    // The cache, rebuilt through the mapper, holds the new group and
    // computers, and the agent of one of them gets the groups it sits in.
    const auto cachedObjects = [&]
    {
        std::map<std::string, std::string> hashes;
        const auto records = m_kernel->staticObjects->GetAllObjects();
        for (const auto& record : *records)
            hashes[std::to_string(record->GetObjectType()) + " " +
                   boost::uuids::to_string(record->GetObjectUuid())] = record->GetHash();
        return hashes;
    };
    const auto before = cachedObjects();
    EXPECT_EQ(before.count("11 " + kDesk1), 1u);
    EXPECT_EQ(before.count("11 " + kDesk2), 1u);
    EXPECT_EQ(before.count("10 " + desks.uuid().uuid()), 1u);
    CSimulatedAgent agent(m_endpoint->AgentChannel(1), kDesk1);
    ASSERT_TRUE(agent.Login());
    const auto first = agent.Synchronise();
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(HeldUuids(agent, 10), (std::set<std::string>{kAllGroup, kOffice, desks.uuid().uuid()}));
    const auto held = agent.Held();

    // After a rename exactly the renamed computer's cached object changes,
    // and the agent, whose groups stay, has nothing to fetch.
    m_mapper->RenameComputers(&m_audit, kAdmin, {{kDesk1, "desk-1-renamed"}, {kDesk2, "desk-2"}}, false);
    std::map<std::string, std::string> after;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            after = cachedObjects();
            return after.count("11 " + kDesk1) != 0 && after.at("11 " + kDesk1) != before.at("11 " + kDesk1);
        }));
    std::set<std::string> changed;
    for (const auto& [object, hash] : after)
        if (before.count(object) == 0 || before.at(object) != hash)
            changed.insert(object);
    EXPECT_EQ(changed, (std::set<std::string>{"11 " + kDesk1}));
    EXPECT_EQ(after.size(), before.size());
    const auto second = agent.Synchronise();
    EXPECT_TRUE(second.ok);
    EXPECT_EQ(second.fetched, 0u);
    EXPECT_EQ(agent.Held().size(), held.size());
}

}  // namespace
}  // namespace Brix::Testing
