// The static groups module's requests on computers and groups in the groups
// test kernel on the test database: a move of many computers with its audit
// entries and a denied move, the reset and who may run it, the export's own
// audit entry, the removal of groups and the log lines of refused changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "groups/testing/GroupsKernel.h"
#include "kernel/module/AuditLog.h"
#include "kernel/testing/LogCapture.h"
#include "kernel/testing/WaitUntil.h"
#include "messages/catalogue/StaticGroups.h"
#include "messages/logs/EventLogReceived.h"

namespace Brix::Testing
{
namespace
{

namespace Msg = Brix::Common::Message::StaticGroups;
namespace Audit = Brix::Common::Module::AuditSymbols;
using Brix::Common::DataDefinition::Common::Uuid;
using Brix::Common::DataDefinition::StaticObject::StaticObjectData;
using Brix::Common::DataDefinition::StaticObject::StaticObjectIdentification;

constexpr const char* kLostAndFound = "00000000-0000-0000-7001-000000000002";
// Entry texts are compared as space-separated fields: this domain or the next, the action, the
// result and the object's uuid. The comparison is on text, so the hex spelling matters.
constexpr const char* kStaticGroupDomain = "0x710000000000451";
constexpr const char* kComputerDomain = "0x710000000000452";

Uuid MakeUuid(const std::string& text)
{
    Uuid uuid;
    uuid.set_uuid(text);
    return uuid;
}

// Each test has its own started kernel. Preparing computers and groups can add audit entries too,
// so the tests count from a Settled position instead of from zero.
class StaticGroupsRequestsTest : public testing::Test
{
protected:
    void SetUp() override { m_kernel.Start(); }

    // Creates all computers in one request under the root group, named by prefix and index: a
    // count of 1 with "logged-" gives "logged-0". The identifications come from the response, so
    // the caller should check their number if it matters.
    std::vector<StaticObjectIdentification> CreateComputers(int count, const std::string& prefix)
    {
        auto request = std::make_shared<Msg::CCreateComputersRequest>();
        for (int i = 0; i < count; ++i)
        {
            StaticObjectData data;
            data.set_name(prefix + std::to_string(i));
            request->GetComputers().push_back(data);
        }
        request->SetParentGroupUuid(MakeUuid(CGroupsKernel::kRootGroup));
        request->SetCollisionsHandling(Brix::Common::DataDefinition::Computer::DUPLICATE);
        const auto response = m_kernel.Ask<Msg::CCreateComputersResponse>(request);
        std::vector<StaticObjectIdentification> created;
        for (const auto& computer : response->GetCreatedComputers())
        {
            // The pointed-to object is not const; std::as_const selects the const accessor, as the
            // value is only read and copied.
            created.push_back(std::as_const(*computer).GetStaticObjectIdentification());
        }
        return created;
    }
    // The returned identification carries the version guard along with the uuid; the removal test
    // passes it back whole and compares both.
    StaticObjectIdentification CreateGroup(const std::string& name)
    {
        auto request = std::make_shared<Msg::CCreateStaticGroupRequest>();
        request->GetStaticObjectData().set_name(name);
        request->SetParentGroupUuid(MakeUuid(CGroupsKernel::kRootGroup));
        return m_kernel.Ask<Msg::CCreateStaticGroupResponse>(request)->GetStaticObjectIdentification();
    }
    // Asks the module afresh, so a test checks the stored parent and not merely what a move
    // answered.
    std::string ParentOf(const std::string& computer)
    {
        auto request = std::make_shared<Msg::CGetComputerRequest>();
        request->SetComputerUuid(MakeUuid(computer));
        return m_kernel.Ask<Msg::CGetComputerResponse>(request)->GetComputerRelations().parentgroup().uuid();
    }
    // Any std::exception from the request reads as absent. The reset test therefore asserts true
    // for its new group first, which proves that the lookup itself works.
    bool GroupExists(const std::string& group)
    {
        auto request = std::make_shared<Msg::CGetStaticGroupRequest>();
        request->SetGroupUuid(MakeUuid(group));
        try
        {
            m_kernel.Ask<Msg::CGetStaticGroupResponse>(request);
            return true;
        }
        catch (const std::exception&)
        {
            return false;
        }
    }
    /// The audit entries after the first `before`, once `count` have come
    /// (or after the wait), as AuditText.
    std::vector<std::string> EntriesAfter(std::size_t before, std::size_t count)
    {
        // The outcome of the wait is not checked: after a timeout the texts that did come are
        // returned and the caller's size check fails. With a count of 0 the condition holds at
        // once and only the pause below remains.
        WaitUntil([&] { return m_kernel.AuditEntries().size() >= before + count; });
        // Entries that should not come get a moment to show up.
        WaitUntil([] { return false; }, std::chrono::milliseconds(100));
        std::vector<std::string> texts;
        // Taken once after both waits, so the loop bound and the elements belong to the same list.
        const auto entries = m_kernel.AuditEntries();
        for (std::size_t i = before; i < entries.size(); ++i)
        {
            texts.push_back(AuditText(*entries[i]));
        }
        return texts;
    }
    // Gives late entries of earlier requests 100 ms to arrive, so that they fall before the
    // returned position. Call it right before the request under test and pass the result to
    // EntriesAfter.
    std::size_t Settled()
    {
        WaitUntil([] { return false; }, std::chrono::milliseconds(100));
        return m_kernel.AuditEntries().size();
    }

    CGroupsKernel m_kernel;
};

// Writes a result the way it stands in an entry text: lower-case hex without padding, so 26
// becomes "0x1a".
std::string Result(std::uint64_t result)
{
    // The prefix, at most 16 digits and the terminator need 19 characters, so nothing is cut off.
    char text[24];
    // The cast matches %llx on platforms where std::uint64_t is unsigned long.
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(result));
    return text;
}

// Works in two stages on the same computers: a permitted move with its entries, then a denied move
// back. The second stage relies on the parent set by the first.
TEST_F(StaticGroupsRequestsTest, AMoveOf300ComputersAnswersThemAllAuditedAndAReaderMovesNothing)
{
    const std::string target = CreateGroup("Target").uuid().uuid();
    const auto computers = CreateComputers(300, "moved-");
    ASSERT_EQ(computers.size(), 300u);

    CLogCapture log;
    // Taken after the group and the computers were created, so their entries are not counted among
    // the 300 of the move.
    const std::size_t before = Settled();
    auto move = std::make_shared<Msg::CMoveComputerRequest>();
    move->GetComputers() = computers;
    move->SetNewParentGroupUuid(MakeUuid(target));
    const auto moved = m_kernel.Ask<Msg::CMoveComputerResponse>(move);

    ASSERT_EQ(moved->GetComputers().size(), 300u);
    // Sets are compared because the order of the answer is not fixed here. The size check above is
    // still needed, as a set would hide a computer answered twice.
    std::set<std::string> movedUuids;
    for (const auto& computer : moved->GetComputers())
    {
        movedUuids.insert(computer.uuid().uuid());
    }
    std::set<std::string> askedUuids;
    for (const auto& computer : computers)
    {
        askedUuids.insert(computer.uuid().uuid());
    }
    EXPECT_EQ(movedUuids, askedUuids);
    EXPECT_EQ(ParentOf(computers.front().uuid().uuid()), target);
    EXPECT_EQ(ParentOf(computers.back().uuid().uuid()), target);
    // One audit entry per computer, each a successful move of it.
    const auto entries = EntriesAfter(before, 300);
    ASSERT_EQ(entries.size(), 300u);
    const std::string success = Result(Audit::ResultSuccess);
    std::set<std::string> audited;
    for (const auto& entry : entries)
    {
        EXPECT_THAT(entry,
                    testing::StartsWith(std::string(kComputerDomain) + " 0x71000000000044a " + success));
        // The uuid is the last field and holds no space, so the text after the last space is
        // exactly the uuid.
        audited.insert(entry.substr(entry.rfind(' ') + 1));
    }
    // 300 entries covering the same uuids as the 300 computers asked for leave no room for a
    // missing or doubled entry.
    EXPECT_EQ(audited, askedUuids);

    // The reader may change nothing: the move back is denied and leaves every
    // computer where it is.
    const std::size_t beforeDenied = Settled();
    auto back = std::make_shared<Msg::CMoveComputerRequest>();
    // Uses the identifications answered by the move, not the ones from the creation.
    back->GetComputers() = moved->GetComputers();
    back->SetNewParentGroupUuid(MakeUuid(CGroupsKernel::kRootGroup));
    EXPECT_ANY_THROW(m_kernel.Ask<Msg::CMoveComputerResponse>(back, CGroupsKernel::kReader));
    // The number of entries is left open: a count of 0 only waits out the pause, and whatever has
    // come must be marked denied.
    for (const auto& entry : EntriesAfter(beforeDenied, 0))
    {
        EXPECT_THAT(entry, testing::HasSubstr(" " + Result(Audit::ResultDenied)));
    }
    EXPECT_EQ(ParentOf(computers.front().uuid().uuid()), target);
    EXPECT_EQ(ParentOf(computers.back().uuid().uuid()), target);
}

TEST_F(StaticGroupsRequestsTest, AResetByAnyoneButTheSuperAdminIsRefusedBeforeAnythingChanges)
{
    const std::string group = CreateGroup("Before the reset").uuid().uuid();
    ASSERT_TRUE(GroupExists(group));

    const std::size_t before = Settled();
    // A plain try block instead of EXPECT_THROW, because the message text is compared too. FAIL
    // leaves the test if the request is answered after all.
    try
    {
        m_kernel.Ask<Msg::CResetStaticGroupsResponse>(std::make_shared<Msg::CResetStaticGroupsRequest>(),
                                                      CGroupsKernel::kReader);
        FAIL() << "the reader reset the tree";
    }
    catch (const std::exception& e)
    {
        EXPECT_STREQ(e.what(),
                     "Permission denied, only super admin is allowed to perform reset of Quor server");
    }
    // Refused before any entry was started, and nothing changed.
    EXPECT_TRUE(EntriesAfter(before, 0).empty());
    EXPECT_TRUE(GroupExists(group));
}

TEST_F(StaticGroupsRequestsTest, TheExportStartsOneEntryOnTheGroupWhicheverWayItExports)
{
    // One export: the group and the subgroup choice go into the request, result selects whether an
    // answer or an exception is expected, and line is the log text up to the uuid.
    struct CCase
    {
        const char* group;
        bool includeSubgroups;
        std::uint64_t result;
        const char* line;
    };
    const CCase cases[] = {
        {CGroupsKernel::kRootGroup, true, Audit::ResultSuccess,
         "Recursively exporting computers from static group with uuid "},
        {CGroupsKernel::kRootGroup, false, Audit::ResultSuccess,
         "Directly exporting computers from static group with uuid "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.group) + (c.includeSubgroups ? " recursive" : " direct"));
        // A new capture for each case, so the line logged by the recursive export cannot satisfy
        // the check of the direct one.
        CLogCapture log;
        const std::size_t before = Settled();
        auto request = std::make_shared<Msg::CExportComputersRequest>();
        request->SetParentGroupUuid(MakeUuid(c.group));
        request->SetIncludeSubgroups(c.includeSubgroups);
        if (c.result == Audit::ResultSuccess)
        {
            const auto response = m_kernel.Ask<Msg::CExportComputersResponse>(request);
            EXPECT_FALSE(response->GetSerializedComputers().empty());
        }
        else
        {
            EXPECT_ANY_THROW(m_kernel.Ask<Msg::CExportComputersResponse>(request));
        }
        // Waits for one entry and then the extra pause, so a second entry would show up and break
        // the size check. That check also protects the access to entries[0].
        const auto entries = EntriesAfter(before, 1);
        ASSERT_EQ(entries.size(), 1u);
        // Both cases expect the same action number; the choice of subgroups shows only in the log
        // line checked next.
        EXPECT_EQ(entries[0], std::string(kStaticGroupDomain) + " 0x7100000000009f3 " + Result(c.result) +
                                  " " + CGroupsKernel::kRootGroup);
        EXPECT_TRUE(log.Contains(c.line + std::string(CGroupsKernel::kRootGroup)));
    }
}

TEST_F(StaticGroupsRequestsTest, ARemovedGroupIsEchoedAndABuiltInGroupIsRefusedWithAFailedEntry)
{
    const auto sub = CreateGroup("Removed");

    auto remove = std::make_shared<Msg::CRemoveStaticGroupRequest>();
    // The identification goes back exactly as the creation returned it, and the answer must repeat
    // its uuid and version guard.
    remove->SetStaticObjectIdentification(sub);
    const auto removed = m_kernel.Ask<Msg::CRemoveStaticGroupResponse>(remove);
    EXPECT_EQ(removed->GetStaticObjectIdentification().uuid().uuid(), sub.uuid().uuid());
    EXPECT_EQ(removed->GetStaticObjectIdentification().versionguard(), sub.versionguard());
    EXPECT_FALSE(GroupExists(sub.uuid().uuid()));

    const std::size_t before = Settled();
    auto root = std::make_shared<Msg::CRemoveStaticGroupRequest>();
    // Only the uuid is filled in, with no version guard; the expected message shows that the
    // refusal is about the group being predefined.
    root->GetStaticObjectIdentification().mutable_uuid()->set_uuid(CGroupsKernel::kRootGroup);
    try
    {
        m_kernel.Ask<Msg::CRemoveStaticGroupResponse>(root);
        FAIL() << "removed the root group";
    }
    catch (const std::exception& e)
    {
        EXPECT_STREQ(e.what(), "RemoveStaticGroup: Predefined static group can not be removed");
    }
    const auto entries = EntriesAfter(before, 1);
    // Guards the access to entries[0]; only the first new entry is compared.
    ASSERT_FALSE(entries.empty());
    // The result is a failure and not a denial: the request was not sent as the reader, so a rule
    // about the group stops it, not a missing permission.
    EXPECT_EQ(entries[0], std::string(kStaticGroupDomain) + " 0x71000000000044b " +
                              Result(Audit::ResultFailure) + " " + CGroupsKernel::kRootGroup);
}

TEST_F(StaticGroupsRequestsTest, EachChangeIsLoggedBeforeTheStoreDecidesAndARefusalIsAnsweredAsDenied)
{
    // at(0) throws when the answer holds no computer, which ends the test here instead of reading
    // past the end.
    const auto computer = CreateComputers(1, "logged-").at(0);
    const std::string uuid = computer.uuid().uuid();
    const auto group = CreateGroup("Logged");
    StaticObjectData renamed;
    renamed.set_name("renamed");

    auto mute = std::make_shared<Msg::CMuteComputerRequest>();
    mute->GetComputers().push_back(computer);
    mute->SetIsMuted(true);
    auto unmute = std::make_shared<Msg::CMuteComputerRequest>();
    unmute->GetComputers().push_back(computer);
    unmute->SetIsMuted(false);
    auto modifyComputer = std::make_shared<Msg::CModifyComputerRequest>();
    modifyComputer->SetStaticObjectIdentification(computer);
    modifyComputer->SetStaticObjectData(renamed);
    auto modifyGroup = std::make_shared<Msg::CModifyStaticGroupRequest>();
    modifyGroup->SetStaticObjectIdentification(group);
    modifyGroup->SetStaticObjectData(renamed);
    auto rename = std::make_shared<Msg::CRenameComputersRequest>();
    // Maps the computer's uuid to its new name; the expected log line contains both.
    rename->GetNewNames()[uuid] = "renamed";

    // Holds the request through its base class, so that one loop can send the different request
    // types with AskAny.
    struct CCase
    {
        std::shared_ptr<Brix::Common::Module::CRequest> request;
        std::string line;
        // The rename is refused before the store starts its entry.
        bool audited;
    };
    // The cases share one computer and one group. This works because every request is refused, so
    // the identifications taken above still fit for the later cases.
    const CCase cases[] = {
        {mute, "Muting computer with uuid " + uuid, true},
        {unmute, "Unmuting computer with uuid " + uuid, true},
        {modifyComputer, "Modifying computer with uuid " + uuid, true},
        {modifyGroup, "Modifying static group with uuid " + group.uuid().uuid(), true},
        {rename, "Renaming computer with uuid " + uuid + " to 'renamed'", false},
    };
    for (const auto& [request, line, audited] : cases)
    {
        SCOPED_TRACE(line);
        CLogCapture log;
        const std::size_t before = Settled();
        EXPECT_ANY_THROW(m_kernel.AskAny(request, CGroupsKernel::kReader));
        // The request has already failed at this point, so the line must have been written even
        // though nothing was changed.
        EXPECT_TRUE(log.Contains(line));
        const auto entries = EntriesAfter(before, audited ? 1 : 0);
        // For the rename, audited is false: the wait asks for 0 entries and the list must stay
        // empty after the pause. The other cases need at least one entry, each marked denied.
        EXPECT_EQ(entries.empty(), !audited);
        for (const auto& entry : entries)
        {
            EXPECT_THAT(entry, testing::HasSubstr(" " + Result(Audit::ResultDenied)));
        }
    }
    // Nothing was changed by the refused requests.
    auto read = std::make_shared<Msg::CGetComputerRequest>();
    read->SetComputerUuid(computer.uuid());
    const auto stored = m_kernel.Ask<Msg::CGetComputerResponse>(read);
    // The name given at creation, prefix plus index 0; "renamed" here would mean that the
    // modification or the rename had gone through.
    EXPECT_EQ(stored->GetStaticObjectData().name(), "logged-0");
    EXPECT_FALSE(stored->GetComputerData().is_muted());
}

}  // namespace
}  // namespace Brix::Testing
