// Deduplication of a group's computers in the groups test kernel on the test
// database, over connection reports that a responder makes up: which
// computers the store removes and which it moves, and the failures that
// leave everything as it was.
#include <gtest/gtest.h>

#include <atomic>

#include "database/groups/StaticGroupsManagementMapper.h"
#include "groups/static/ServerStaticGroupsModule.h"
#include "groups/testing/BusResponder.h"
#include "groups/testing/GroupsKernel.h"
#include "kernel/module/EmptyAuditLog.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/ModuleStop.h"
#include "messages/catalogue/Reports.h"

namespace Brix::Testing
{
namespace
{

namespace Msg = Brix::Common::Message;
using Brix::Common::Database::IStaticGroupsManagementMapper;

using CReportResponder =
    CBusResponder<Msg::Reports::CGenerateReportRequest, Msg::Reports::CGenerateReportResponse>;

struct CRow
{
    std::string uuid;
    std::string name;
    std::string group;
    int lastConnectionYear;
};

// A report with the columns (by symbol) computer uuid 657, name 644, static
// group 692 and, unless left out, last connection 114.
std::shared_ptr<Msg::Reports::CGenerateReportResponse> Report(const std::vector<CRow>& rows,
                                                              bool withLastConnection = true)
{
    auto response = std::make_shared<Msg::Reports::CGenerateReportResponse>();
    auto& data = *response->GetReport().mutable_data();
    const auto column = [&](int symbol) -> auto&
    {
        auto& added = *data.add_columns();
        added.mutable_header()->set_column_id(symbol);
        added.mutable_header()->set_symbol_id(symbol);
        return added;
    };
    auto& uuids = column(657);
    auto& names = column(644);
    auto& groups = column(692);
    auto* times = withLastConnection ? &column(114) : nullptr;
    for (const auto& row : rows)
    {
        uuids.add_val_uuid()->set_uuid(row.uuid);
        names.add_val_string(row.name);
        groups.add_val_uuid()->set_uuid(row.group);
        if (times)
        {
            times->add_val_time_date()->set_year(row.lastConnectionYear);
        }
    }
    return response;
}

class DeduplicationTest : public testing::Test
{
protected:
    static constexpr const char* kRoot = CGroupsKernel::kRootGroup;
    static constexpr const char* kSub = CGroupsKernel::kSubGroup;
    static constexpr const char* kLost = CGroupsKernel::kLostAndFoundGroup;
    static constexpr const char* kPc101 = CGroupsKernel::kComputer1;
    static constexpr const char* kPc102 = CGroupsKernel::kComputer2;

    void SetUp() override
    {
        m_kernel.Start();
        m_store = m_kernel.StaticGroupsStore();
        ASSERT_TRUE(m_store);
        m_previous = Brix::Common::Security::CUserContext::GetCurrent();
    }
    void TearDown() override
    {
        Brix::Common::Security::CUserContext::SetCurrent(m_previous);
        StopAndRelease(m_reports);
    }

    // The group's report answers the request filtered on anything but the
    // root group, the system's the one filtered on the root group.
    void StartReports(std::vector<CRow> group, std::vector<CRow> system, bool withLastConnection = true)
    {
        m_reports = std::make_shared<CReportResponder>(
            [=, this](const Msg::Reports::CGenerateReportRequest& request)
            {
                const std::string filter = request.GetReportTemplate().data().filter(0).DebugString();
                const bool onRoot = filter.find(kRoot) != std::string::npos;
                m_consolePaths.push_back(request.GetReportTemplate().data().console_path());
                return Report(onRoot ? system : group, withLastConnection);
            });
        m_reports->Initialize(m_kernel.kernel.collection);
        m_reports->Start();
    }

    void Deduplicate(const std::string& group, bool all, const std::set<std::string>& computers = {})
    {
        // As a handler does, on behalf of the requesting user (a module's
        // start leaves the system user's context on the thread).
        Brix::Common::Security::CUserContext::SetCurrent(m_kernel.Context(CGroupsKernel::kAdministrator));
        Brix::Common::Module::CEmptyAuditLog audit;
        m_kernel.staticGroups->DeduplicateComputers(audit, group, all, computers);
    }

    void CreateComputer(const std::string& uuid, const std::string& name, const std::string& group)
    {
        IStaticGroupsManagementMapper::FoundComputer computer;
        computer.computerUuid.set_uuid(uuid);
        computer.parentGroupUuid.set_uuid(group);
        computer.name = name;
        Brix::Common::Module::CEmptyAuditLog audit;
        m_store->CreateFoundComputer(
            &audit, {computer}, [](const std::string& address) { return address; },
            [](const std::set<std::string>&, std::vector<std::string>&) { return false; });
        ASSERT_EQ(m_store->GetComputerParentGroup(uuid), group);
    }

    CGroupsKernel m_kernel;
    std::shared_ptr<IStaticGroupsManagementMapper> m_store;
    std::shared_ptr<CReportResponder> m_reports;
    std::vector<std::string> m_consolePaths;
    Brix::Common::Security::CUserContextPtr m_previous;
};

// A never-connected computer in Sub named like a connected one in the root
// group (in other letter case); before it in the report a row of
// lost-and-found of the same name, which must not count.
TEST_F(DeduplicationTest, ANeverConnectedLookAlikeGoesAndTheConnectedOneMovesIntoItsGroup)
{
    const std::string inSub = "00000000-0000-0000-0a0b-000000000401";
    const std::string inRoot = "00000000-0000-0000-0a0b-000000000402";
    const std::string lostOne = "00000000-0000-0000-0a0b-000000000403";
    CreateComputer(inSub, "dup", kSub);
    CreateComputer(inRoot, "dup", kRoot);
    StartReports({{lostOne, "dup", kLost, 0}, {inSub, "DUP", kSub, 0}},
                 {{inRoot, "dup", kRoot, 2026}, {inSub, "DUP", kSub, 0}});
    CLogCapture log;
    Deduplicate(kSub, true);

    EXPECT_FALSE(m_store->ComputerExists(inSub));
    EXPECT_EQ(m_store->GetComputerParentGroup(inRoot), kSub);
    EXPECT_TRUE(log.Contains("2 computers need to be checked against all connected computers"));
    EXPECT_TRUE(log.Contains("Removing 1 duplicated unmanaged computers"));
    EXPECT_TRUE(log.Contains("Moving 1 duplicated managed computers"));
}

// Only the listed computers of the group are candidates; a connected
// candidate whose look-alikes are in its own group moves nothing.
TEST_F(DeduplicationTest, OnlyListedCandidatesCountAndAGroupsOwnLookAlikesStay)
{
    StartReports({{kPc101, "pc101", kRoot, 2026}, {kPc102, "PC101", kRoot, 0}},
                 {{kPc101, "pc101", kRoot, 2026}, {kPc102, "Pc101", kRoot, 2025}});
    CLogCapture log;
    Deduplicate(kRoot, false, {kPc101});

    EXPECT_TRUE(m_store->ComputerExists(kPc102));
    EXPECT_EQ(m_store->GetComputerParentGroup(kPc101), kRoot);
    EXPECT_EQ(m_store->GetComputerParentGroup(kPc102), kRoot);
    EXPECT_TRUE(log.Contains("1 computers need to be checked against all connected computers"));
    EXPECT_TRUE(log.Contains("Moving 0 duplicated managed computers"));
}

TEST_F(DeduplicationTest, WithNoCandidateBothReportsStillRun)
{
    StartReports({{kPc101, "pc101", kRoot, 2026}}, {{kPc101, "pc101", kRoot, 2026}});
    CLogCapture log;
    Deduplicate(kRoot, false);

    EXPECT_EQ(m_reports->Asked(), 2);
    EXPECT_EQ(m_consolePaths,
              (std::vector<std::string>{"ServerStaticGroupsModule::DeduplicateComputers",
                                        "ServerStaticGroupsModule::DeduplicateComputers:re-checked"}));
    EXPECT_TRUE(log.Contains(
        "Finding computers to deduplicate in group with uuid " + std::string(kRoot) +
        ", only listed computers that are in the group will be selected, provided computer list size is 0"));
    EXPECT_TRUE(log.Contains("0 computers need to be checked against all connected computers"));
    EXPECT_TRUE(log.Contains("Removing 0 duplicated unmanaged computers"));
}

TEST_F(DeduplicationTest, AReportWithoutTheLastConnectionFailsBeforeAnythingChanges)
{
    StartReports({{kPc102, "PC101", kSub, 0}}, {{kPc101, "pc101", kRoot, 2026}}, false);
    try
    {
        Deduplicate(kSub, true);
        FAIL() << "no failure";
    }
    catch (const std::exception& error)
    {
        EXPECT_STREQ(error.what(), "Cannot find the columnd id 114");
    }
    EXPECT_TRUE(m_store->ComputerExists(kPc102));
    EXPECT_EQ(m_store->GetComputerParentGroup(kPc101), kRoot);
}

}  // namespace
}  // namespace Brix::Testing
