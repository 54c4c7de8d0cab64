// Computers announced on the bus in the groups test kernel on the test
// database: each lands in the group of its initial static group token or in
// the lost-and-found group through one scheduled batch, and a found
// computer that bears a stored computer's name is paired with it by what
// the connection report tells of the stored one.
#include <gtest/gtest.h>

#include "database/groups/StaticGroupsManagementMapper.h"
#include "groups/static/ServerStaticGroupsModule.h"
#include "groups/testing/BusResponder.h"
#include "groups/testing/GroupsKernel.h"
#include "groups/tests/ComputersReport.h"
#include "infrastructure/utilities/replication/ObjectHasher.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/ModuleStop.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/Reports.h"
#include "messages/catalogue/StaticGroups.h"

namespace Brix::Testing
{
namespace
{

namespace Msg = Brix::Common::Message;
using Brix::Common::Database::IStaticGroupsManagementMapper;

constexpr const char* kLostAndFound = CGroupsKernel::kLostAndFoundGroup;

using CReportResponder =
    CBusResponder<Msg::Reports::CGenerateReportRequest, Msg::Reports::CGenerateReportResponse>;

std::shared_ptr<Msg::StaticGroups::CNewComputerDetected> Detected(
    const std::string& uuid, const std::string& name, boost::optional<std::string> token = boost::none,
    boost::optional<std::string> preferredName = boost::none)
{
    auto message = std::make_shared<Msg::StaticGroups::CNewComputerDetected>();
    message->GetComputerUuid().set_uuid(uuid);
    message->SetComputerName(name);
    message->SetInitialStaticGroupToken(std::move(token));
    message->SetPreferredComputerName(std::move(preferredName));
    return message;
}

class FoundComputersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_kernel.Start();
        m_store = m_kernel.StaticGroupsStore();
        ASSERT_TRUE(m_store);
    }
    void TearDown() override { StopAndRelease(m_reports); }

    void StartReports(std::vector<std::pair<std::string, int>> rows)
    {
        m_reports = std::make_shared<CReportResponder>([rows](const Msg::Reports::CGenerateReportRequest&)
                                                       { return ComputersReport(rows); });
        m_reports->Initialize(m_kernel.kernel.collection);
        m_reports->Start();
    }

    bool Exists(const std::string& computer) { return m_store->ComputerExists(computer); }

    CGroupsKernel m_kernel;
    std::shared_ptr<IStaticGroupsManagementMapper> m_store;
    std::shared_ptr<CReportResponder> m_reports;
};

TEST_F(FoundComputersTest, ComputersLandInTheirTokensGroupOrInLostAndFound)
{
    const std::string withToken = "00000000-0000-0000-0a0b-000000000201";
    const std::string badToken = "00000000-0000-0000-0a0b-000000000202";
    const std::string noToken = "00000000-0000-0000-0a0b-000000000203";
    std::string token;
    m_store->GetStaticGroupToken(CGroupsKernel::kSubGroup, token);
    const std::string rejected = "not-a-token-of-this-database";

    CLogCapture log;
    m_kernel.Post(Detected(withToken, "NEWPC-A", token));
    m_kernel.Post(Detected(badToken, "NewPc-B", rejected));
    m_kernel.Post(Detected(noToken, "ignored-name", boost::none, std::string("Preferred-C")));
    ASSERT_TRUE(WaitUntil([&] { return Exists(withToken) && Exists(badToken) && Exists(noToken); }))
        << testing::PrintToString(log.Lines());

    EXPECT_EQ(m_store->GetComputerParentGroup(withToken), CGroupsKernel::kSubGroup);
    EXPECT_EQ(m_store->GetComputerParentGroup(badToken), kLostAndFound);
    EXPECT_EQ(m_store->GetComputerParentGroup(noToken), kLostAndFound);
    EXPECT_EQ(m_store->GetComputerName(withToken), "newpc-a");
    EXPECT_EQ(m_store->GetComputerName(badToken), "newpc-b");
    EXPECT_EQ(m_store->GetComputerName(noToken), "preferred-c");

    EXPECT_TRUE(log.Contains(std::string("Creating found computer 'newpc-a' in group ") +
                             CGroupsKernel::kSubGroup + " if possible"));
    // The rejected token is logged only by its digest.
    EXPECT_TRUE(log.Contains("Received invalid initial static group token: '" +
                             Brix::Common::Replication::ComputeSha256HexText(rejected) +
                             "' for computer newpc-b"));
    EXPECT_EQ(log.Count(rejected), 0);
    EXPECT_EQ(log.Count(token), 0);
    EXPECT_TRUE(log.Contains("Creating found computer 'newpc-b' in lost and found static group"));
    EXPECT_TRUE(log.Contains("Creating found computer 'preferred-c' in lost and found static group"));
}

TEST_F(FoundComputersTest, AComputerDetectedAfterTheBatchIsCreatedStartsAnotherBatch)
{
    const std::string first = "00000000-0000-0000-0a0b-000000000211";
    const std::string second = "00000000-0000-0000-0a0b-000000000212";
    m_kernel.Post(Detected(first, "first"));
    ASSERT_TRUE(WaitUntil([&] { return Exists(first); }));
    m_kernel.Post(Detected(second, "second"));
    ASSERT_TRUE(WaitUntil([&] { return Exists(second); }));
}

// A found computer in lost-and-found named like the stored computer pc101,
// which has connected: the store asks the pairing check, which keeps the
// stored one, and the found one joins its group beside it.
TEST_F(FoundComputersTest, AFoundComputerNamedLikeAConnectedOneJoinsItsGroupBesideIt)
{
    StartReports({{CGroupsKernel::kComputer1, 2026}});
    const std::string found = "00000000-0000-0000-0a0b-000000000221";
    CLogCapture log;
    m_kernel.Post(Detected(found, "PC101"));
    ASSERT_TRUE(WaitUntil([&] { return Exists(found); })) << testing::PrintToString(log.Lines());
    EXPECT_TRUE(Exists(CGroupsKernel::kComputer1));
    EXPECT_EQ(m_store->GetComputerParentGroup(found), CGroupsKernel::kRootGroup);
    EXPECT_EQ(m_store->GetComputerName(found), "pc101");
    EXPECT_EQ(m_reports->Asked(), 1);
}

// The store's question: which stored look-alikes the found computer is to
// replace. Never-connected ones are named and replaced; when every one has
// connected, all are named and kept.
TEST_F(FoundComputersTest, ThePairingCheckNamesTheLookAlikesByTheirConnections)
{
    constexpr const char* kNever = "00000000-0000-0000-0a0b-000000000103";
    StartReports({{CGroupsKernel::kComputer1, 2026}, {CGroupsKernel::kComputer2, 2025}, {kNever, 0}});
    struct Case
    {
        std::set<std::string> candidates;
        std::vector<std::string> duplicates;
        bool replace;
    };
    const Case cases[] = {
        {{CGroupsKernel::kComputer1, kNever}, {kNever}, true},
        {{CGroupsKernel::kComputer2, CGroupsKernel::kComputer1},
         {CGroupsKernel::kComputer1, CGroupsKernel::kComputer2},
         false},
        {{}, {}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.candidates));
        std::vector<std::string> duplicates{"left over"};
        EXPECT_EQ(m_kernel.staticGroups->CheckFoundComputerPairing(c.candidates, duplicates), c.replace);
        EXPECT_EQ(duplicates, c.duplicates);
    }
    EXPECT_EQ(m_reports->Asked(), 1);
}

}  // namespace
}  // namespace Brix::Testing
