// The static groups module's helpers that need no database: built-in
// permission identifiers, the inventory walk with its paths, the pruning of
// synchronisation trees, the report readers, the server-task trace record
// and full DNS names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/ip/host_name.hpp>

#include "database/logs/LogTypeColumns.h"
#include "groups/static/BuiltInPermission.h"
#include "groups/static/InventoryTraversal.h"
#include "groups/static/ReportResult.h"
#include "groups/static/ServerStaticGroupsModule.h"
#include "groups/static/ServerTaskTraceLog.h"
#include "groups/static/SynchronizationTreePruning.h"
#include "kernel/module/InterModuleException.h"
#include "messages/catalogue/StaticGroups.h"
#include "messages/logs/EventLogReceived.h"

namespace Brix::Testing
{
namespace
{

using namespace Brix::StaticGroups::Server;
using Brix::Common::Database::CSynchronizationGroup;
using Brix::Common::Library::VMWare::CNode;
using testing::ElementsAre;

// The number is written over the last digits and not added: kind 40 ends in 1000, and number 1234
// gives 1234, not 2234. Shorter numbers keep the leading digit, so 13 gives 1013. An unknown kind
// such as 45 or a negative number gives an empty text.
TEST(BuiltInPermissionTest, TheNumberReplacesTheLastDigitsOfTheKindsIdentifier)
{
    struct Case
    {
        std::uint32_t kind;
        std::int32_t number;
        const char* uuid;
    };
    const Case cases[] = {
        {40, 0, "00000000-0000-0000-7004-000000001000"},
        {40, 2, "00000000-0000-0000-7004-000000001002"},
        {40, 13, "00000000-0000-0000-7004-000000001013"},
        {40, 1234, "00000000-0000-0000-7004-000000001234"},
        {50, 7, "00000000-0000-0000-7004-000000002007"},
        {60, 99999, "00000000-0000-0000-7004-000000099999"},
        {45, 2, ""},
        {40, -1, ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(MakeBuiltInPermissionUuid(c.kind, c.number), c.uuid) << c.kind << " " << c.number;
    }
}

// The nodes of a walk with their paths, start node included.
std::vector<std::string> Walk(const std::shared_ptr<CNode>& start)
{
    // The walk starts on the start node itself, so its path is the first one collected.
    auto traversal = CInventoryTraversal::Begin(Brix::Common::Library::VMWare::CNodeContainer(start));
    std::vector<std::string> visited;
    while (!traversal.ended)
    {
        // The path belongs to the current position and must be read before the walk moves on. Once
        // the walk has ended there is no position left to read.
        visited.push_back(GetInventoryTraversalPath(traversal).second);
        AdvanceInventoryTraversal(traversal);
    }
    return visited;
}

// The start's name is left out of the paths below it, so its child is "b" and not "dc\b". The
// compute resource is visited under its own name but adds nothing to the paths beneath it, so its
// child is "pool" and not "cluster\pool".
TEST(InventoryTraversalTest, NodesComeDepthFirstWithPathsBelowTheStartWithoutComputeResources)
{
    auto start = std::make_shared<CNode>("dc", "group-d1", 1);
    auto folder = std::make_shared<CNode>("b", "group-v2", 1);
    auto inner = std::make_shared<CNode>("c", "group-v3", 1);
    // The kind alone keeps this node out of the paths of its children.
    auto compute = std::make_shared<CNode>("cluster", "domain-c4", kComputeResourceKind);
    auto pool = std::make_shared<CNode>("pool", "resgroup-5", 4);
    // The escaped character in the name must come through the walk unchanged.
    auto machine =
        std::make_shared<Brix::Common::Library::VMWare::CVMNode>("vm%201", "vm-6", "u", "10.0.0.1", "h");
    // The order of adding is the order of the walk: everything under the folder comes before the
    // compute resource.
    start->AddChild(folder);
    folder->AddChild(inner);
    start->AddChild(compute);
    compute->AddChild(pool);
    pool->AddChild(machine);
    EXPECT_THAT(Walk(start), ElementsAre("dc", "b", "b\\c", "cluster", "pool", "pool\\vm%201"));
}

// The smallest walk: one position, then the end, with no step into children that do not exist.
TEST(InventoryTraversalTest, AStartWithoutChildrenEndsAfterItself)
{
    EXPECT_THAT(Walk(std::make_shared<CNode>("alone", "group-1", 1)), ElementsAre("alone"));
}

// A group with the given computer names, each with an empty second value. Without arguments the
// group is empty.
std::shared_ptr<CSynchronizationGroup> Group(std::initializer_list<const char*> computers = {})
{
    auto group = std::make_shared<CSynchronizationGroup>();
    for (const char* computer : computers)
    {
        group->computers.emplace(computer, "");
    }
    return group;
}

// A group stays if it has computers itself or if some group below it does. Here "kept" has its own
// and loses only its empty branch, "holder" stays for the sake of "leaf", and "gone" has neither.
TEST(SynchronizationTreePruningTest, BranchesOfEmptyGroupsGoAndTheirFirstNonEmptyAncestorStays)
{
    CSynchronizationGroup root;
    auto kept = Group({"pc1"});
    auto emptyChain = Group();
    // Three empty levels, so the pruning must also see that a group holding nothing but empty
    // groups is empty.
    emptyChain->groups["deeper"] = Group();
    emptyChain->groups["deeper"]->groups["deepest"] = Group();
    kept->groups["empty"] = emptyChain;
    auto holder = Group();
    holder->groups["leaf"] = Group({"pc2"});
    holder->groups["Leaf"] = Group();
    root.groups["kept"] = kept;
    root.groups["holder"] = holder;
    root.groups["gone"] = Group();

    PruneEmptySynchronizationGroups(root);
    // Fatal, because the lookups below throw when a group is missing.
    ASSERT_EQ(root.groups.size(), 2u);
    EXPECT_TRUE(root.groups.at("kept")->groups.empty());
    // Names that differ in case are distinct groups; only the empty one goes.
    ASSERT_EQ(root.groups.at("holder")->groups.size(), 1u);
    EXPECT_EQ(root.groups.at("holder")->groups.count("leaf"), 1u);
}

// The root belongs to the caller and is only emptied, even when nothing is left in it.
TEST(SynchronizationTreePruningTest, AnEmptyRootStays)
{
    CSynchronizationGroup root;
    root.groups["a"] = Group();
    PruneEmptySynchronizationGroups(root);
    EXPECT_TRUE(root.groups.empty());
}

TEST(ReportResultTest, CellsAreReadAsTextsFromStringAndUuidColumns)
{
    Brix::Common::DataDefinition::Reports::Report report;
    // The column with identifier 2 is added first and the one with identifier 1 second, so a
    // reader that took the identifier for a position would return the wrong cells.
    auto& names = *report.mutable_data()->add_columns();
    names.mutable_header()->set_column_id(2);
    names.add_val_string("pc1");
    names.add_val_string("pc2");
    auto& uuids = *report.mutable_data()->add_columns();
    uuids.mutable_header()->set_column_id(1);
    for (const char* uuid : {"00000000-0000-0000-0a0b-000000000101", "00000000-0000-0000-0a0b-000000000102",
                             "00000000-0000-0000-0a0b-000000000103"})
    {
        uuids.add_val_uuid()->set_uuid(uuid);
    }
    auto& counts = *report.mutable_data()->add_columns();
    counts.mutable_header()->set_column_id(3);
    counts.add_val_int()->set_value(4);

    const auto view = CReportResultView::BySymbol(report);
    // The columns have 2, 3 and 1 cells. The expected 3 shows that neither the first column added
    // nor the last one sets the row count.
    EXPECT_EQ(GetReportRowCount(view), 3u);
    // The column is given by its identifier and the row counts from zero, so column 2 and row 1
    // give the second name.
    EXPECT_EQ(GetReportStringValue(view, 2, 1), "pc2");
    EXPECT_EQ(GetReportStringValue(view, 1, 2), "00000000-0000-0000-0a0b-000000000103");
    // The inner handler checks the text and throws the error on, so that the outer check can still
    // see its type.
    EXPECT_THROW(
        {
            try
            {
                GetReportStringValue(view, 3, 0);
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), "Not a string field");
                throw;
            }
        },
        std::runtime_error);
    try
    {
        GetReportStringValue(view, 9, 0);
        FAIL() << "read a column the view does not have";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Cannot find the columnd id 9");
    }
    try
    {
        // A view without columns is an error and not a report of zero rows.
        GetReportRowCount(CReportResultView{});
        FAIL() << "counted the rows of a report without columns";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "No columns in report");
    }
}

// The task supplies the three identifiers, the exception the text and the progress code, and the
// caller the source and the severity.
TEST(ServerTaskTraceLogTest, TheRecordCarriesTheTasksIdentifiersAndTheStepAndIsSealed)
{
    namespace Columns = Brix::Common::Logs::LogTypeColumns::TASK_SERVER_STATUS;
    Brix::Common::Message::StaticGroups::CRenameComputers task;
    // The identifiers differ in their last digit, so one written into the wrong column would be
    // noticed.
    task.GetTaskUuid().set_uuid("00000000-0000-0000-0a0d-000000000001");
    task.GetTriggerUuid().set_uuid("00000000-0000-0000-0a0d-000000000002");
    task.GetExecutionUuid().set_uuid("00000000-0000-0000-0a0d-000000000003");
    const std::string source = "00000000-0000-0000-0a0d-0000000000ff";

    const auto failed = MakeServerTaskTraceLogFromException(
        source, task, Brix::Common::Module::CLocalizedException("Renaming failed", 0x100000007), 4);
    const auto& symbols = *failed->GetSymbolContainer();
    // Not passed in: a record made from an exception gets 40, the status that also closes a failed
    // synchronisation.
    EXPECT_EQ(symbols.GetInt64(Columns::Status), 40);
    EXPECT_EQ(symbols.GetInt64(Columns::Severity), 4);
    EXPECT_EQ(symbols.GetResourceId(Columns::Progress), 0x100000007);
    EXPECT_EQ(symbols.GetString(Columns::Trace), "Renaming failed");
    EXPECT_EQ(symbols.GetInt64(Columns::DeltaAction), 1);
    EXPECT_EQ(symbols.GetUuid(Columns::SourceUuid).uuid(), source);
    EXPECT_EQ(symbols.GetUuid(Columns::TaskId).uuid(), "00000000-0000-0000-0a0d-000000000001");
    EXPECT_EQ(symbols.GetUuid(Columns::TriggerId).uuid(), "00000000-0000-0000-0a0d-000000000002");
    EXPECT_EQ(symbols.GetUuid(Columns::InstanceId).uuid(), "00000000-0000-0000-0a0d-000000000003");
    // Only its presence is checked, since the time changes from run to run.
    EXPECT_TRUE(symbols.Contains(Columns::Occurred));
    // A sealed record can no longer be altered by whoever receives it.
    EXPECT_TRUE(failed->IsReadOnly());
}

TEST(FullDnsNameTest, LoopbackNamesGiveTheMachinesNameAndUnknownNamesStayAsGiven)
{
    // A module that was merely constructed is enough here, as resolving a name needs no started
    // kernel.
    CServerStaticGroupsModule module;
    // The expected name is asked from the system, because it differs from machine to machine.
    EXPECT_EQ(module.ResolveFullDnsName("localhost", false), boost::asio::ip::host_name());
    EXPECT_EQ(module.ResolveFullDnsName("127.0.0.1", true), boost::asio::ip::host_name());
    // The top-level domain "invalid" is reserved and never resolves, so the lookup fails on any
    // network and the given name comes back, whichever way the flag is set.
    EXPECT_EQ(module.ResolveFullDnsName("no-such-host.invalid", false), "no-such-host.invalid");
    EXPECT_EQ(module.ResolveFullDnsName("no-such-host.invalid", true), "no-such-host.invalid");
}

}  // namespace
}  // namespace Brix::Testing
