/*
 * Tests how catalogue messages from many areas behave: their type numbers, equality, read-only
 * state, and copying or moving setters. Most tests build a table of cases for RunEqualityCases,
 * where a case holds a name, a Pair of fillers for two messages of one class, and the expected
 * IsEqual result. A filler receives a message by reference and sets its members, while Nothing
 * stands for a side left as constructed. The remaining checks work on single messages, and those
 * about freezing fill the message first, call SetReadOnly, and then read or expect a throw. Tests
 * share no state, so they can run in any order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>

// Ahead of the area headers: it names the kernel's message interface
// relative to Brix::Common::Message, where an area namespace Kernel exists.
#include "messages/catalogue/CatalogueIndex.h"

#include "messages/catalogue/Authentication.h"
#include "messages/catalogue/Encryption.h"
#include "messages/catalogue/Groupeval.h"
#include "messages/catalogue/Harvest.h"
#include "messages/catalogue/Installers.h"
#include "messages/catalogue/OpenXDRIngress.h"
#include "messages/catalogue/Replication.h"
#include "messages/catalogue/Reports.h"
#include "messages/catalogue/Repository.h"
#include "messages/catalogue/Scheduler.h"
#include "messages/catalogue/StaticGroups.h"
#include "messages/catalogue/Symbols.h"
#include "messages/catalogue/Tags.h"
#include "messages/catalogue/Users.h"
#include "messages/catalogue/tests/MessageTestSupport.h"
#include "messages/scheduler/SchedulerMessageTypes.h"

namespace DataDefinition = Brix::Common::DataDefinition;
namespace Message = Brix::Common::Message;
namespace Authentication = Brix::Common::Message::Authentication;
namespace Encryption = Brix::Common::Message::Encryption;
namespace Groupeval = Brix::Common::Message::Groupeval;
namespace Harvest = Brix::Common::Message::Harvest;
namespace Installers = Brix::Common::Message::Installers;
namespace OpenXDRIngress = Brix::Common::Message::OpenXDRIngress;
namespace Replication = Brix::Common::Message::Replication;
namespace Reports = Brix::Common::Message::Reports;
namespace Repository = Brix::Common::Message::Repository;
namespace Scheduler = Brix::Common::Message::Scheduler;
namespace StaticGroups = Brix::Common::Message::StaticGroups;
namespace Symbols = Brix::Common::Message::Symbols;
namespace Tags = Brix::Common::Message::Tags;
namespace Users = Brix::Common::Message::Users;
using Brix::Common::Kernel::IMessage;
using DataDefinition::Common::Uuid;
using DataDefinition::StaticObject::StaticObjectIdentification;
using testing::ThrowsMessage;

using Brix::Testing::EqualityCase;
using Brix::Testing::MakeUuid;
using Brix::Testing::Nothing;
using Brix::Testing::Pair;
using Brix::Testing::RunEqualityCases;

namespace
{

// Builds an identification from both of its parts, so that tests can vary one and keep the other.
// For instance ("a", 1) and ("b", 1) differ in the uuid alone, while ("a", 1) and ("a", 2) differ
// in the version guard alone.
StaticObjectIdentification MakeIdentification(const std::string& uuid, std::int64_t version)
{
    StaticObjectIdentification identification;
    *identification.mutable_uuid() = MakeUuid(uuid);
    identification.set_versionguard(version);
    return identification;
}

// A shared pointer to a class that this library only declares (its owner
// library defines it): a distinct address per call, never dereferenced, so
// comparisons by identity can be shown without the class itself.
template <class T>
std::shared_ptr<T> OpaqueObject()
{
    // The owner is a real allocated object, so its address stays unique for as long as some
    // pointer keeps it alive. Once the last pointer is gone the allocator may reuse the address,
    // so both pointers of a comparison have to be alive at the same time.
    auto owner = std::make_shared<std::max_align_t>();
    // This is the aliasing constructor: the result shares ownership with owner but stores the cast
    // address. On release the std::max_align_t is destroyed, not a T, which is why T may stay an
    // incomplete type here. Constructing the pointer from a raw T* would need the full class for
    // its deleter.
    return std::shared_ptr<T>(owner, reinterpret_cast<T*>(owner.get()));
}

}  // namespace

// Pins type numbers and names as literals. Deriving the expected values from the catalogue would
// let a shifted number pass unnoticed, because both sides of the comparison would move together.
TEST(AreaBehaviourTest, FixedTypeNumbersAndNames)
{
    EXPECT_EQ(Reports::CGenerateReportRequest().GetType(), 199);
    EXPECT_EQ(Reports::CGenerateReportResponse().GetType(), 200);
    // The number must also be available from the class without an object and as a constant
    // expression. A mismatch here stops the build instead of failing at run time.
    static_assert(Reports::CGenerateReportResponse::GetClassType() == 200);
    EXPECT_EQ(Scheduler::CRegisterSleepEvent().GetType(), 247);
    EXPECT_EQ(Scheduler::CUnregisterTimeEvent().GetType(), 250);
    EXPECT_EQ(Groupeval::CGetCurrentlyMatchingGroupsRequest().GetType(), 45);
    EXPECT_EQ(Groupeval::CGetCurrentlyMatchingGroupsResponse().GetType(), 46);
    // The two user-group responses sit one below their requests.
    EXPECT_EQ(Users::CCreateUserGroupResponse().GetType(), 486);
    EXPECT_EQ(Users::CModifyUserGroupResponse().GetType(), 494);
    EXPECT_EQ(Reports::CGenerateReportRequest().GetTypeName(), "GenerateReportRequest");
    // The expected name is the class name without its leading C, letter for letter. The spelling
    // has to stay in step with the class, so changing it in one place alone makes this check fail.
    EXPECT_EQ(Harvest::CDezeDurirAcheduledTimeoutTaskMessage().GetTypeName(),
              "DezeDurirAcheduledTimeoutTaskMessage");
}

// Checks the scheduler's subscription list twice: against literal numbers, and against what the
// catalogue says about the area. A message added to the catalogue but not to the list, or the
// reverse, then shows up as a difference.
TEST(AreaBehaviourTest, SchedulerSubscribesToEveryRequestAndNoticeOfItsArea)
{
    // A set is used because the order of the subscription list does not matter. Adding a request
    // or notice to the Scheduler area means extending this literal as well.
    const std::set<std::int32_t> expected{242, 244, 245, 247, 248, 250, 251, 466, 543, 626};
    std::set<std::int32_t> listed;
    // insert returns false in second for a number that is already present. Without this check a
    // duplicate in the list would vanish in the set, and the comparison below would still succeed.
    for (const auto type : Scheduler::kSchedulerControlMessageTypes)
        EXPECT_TRUE(listed.insert(type).second) << type;
    EXPECT_EQ(listed, expected);

    // The same set follows from the catalogue: the Scheduler area's requests
    // and notices, but none of its responses.
    std::set<std::int32_t> fromCatalogue;
    // Responses are collected separately instead of being skipped, so that their numbers can be
    // checked too. An entry whose kind is misspelled would land in the other set and make both
    // comparisons fail.
    std::set<std::int32_t> responses;
    for (const auto& entry : Message::GetCatalogueEntries())
    {
        // The prefix includes the two colons, so an area whose name merely begins with the same
        // letters is not picked up. Of the entries that pass, those of kind "response" go to
        // responses, and any other kind goes to fromCatalogue.
        if (!std::string_view(entry.qualifiedName).starts_with("Scheduler::"))
            continue;
        (entry.kind == "response" ? responses : fromCatalogue).insert(entry.number);
    }
    // Since listed was already compared with the same literal, success here ties the subscription
    // list to the catalogue.
    EXPECT_EQ(fromCatalogue, expected);
    // Each response number follows directly on a number of the expected set, such as 242 and 243
    // or 626 and 627. The subscribed numbers 244, 247 and 250 have no such successor here, so they
    // belong to messages without a response at the next number.
    EXPECT_EQ(responses, (std::set<std::int32_t>{243, 246, 249, 252, 467, 544, 627}));
}

// Equality of the name map must depend on its pairs alone, not on insertion order or bucket
// layout, since an unordered map promises no iteration order. Comparing two such maps by walking
// them side by side could report equal contents as different.
TEST(AreaBehaviourTest, RenameComputersRequestComparesItsMapAsASet)
{
    using Names = std::unordered_map<std::string, std::string>;
    // Makes a filler from a list of pairs and a flag. Both are captured by value, because the
    // filler may run after the arguments of this call are gone. The explicit std::function return
    // type fixes the message class that the filler accepts.
    auto fill = [](std::vector<std::pair<std::string, std::string>> entries, bool skip)
    {
        return std::function<void(StaticGroups::CRenameComputersRequest&)>(
            [=](StaticGroups::CRenameComputersRequest& m)
            {
                // Insert one by one, so the insertion order differs between cases.
                for (const auto& [uuid, name] : entries)
                    m.GetNewNames().emplace(uuid, name);
                // Set on both sides, so the flag stays equal in the cases about the map and
                // decides the result in the case about the flag.
                m.SetSkipMissingComputers(skip);
            });
    };
    using R = StaticGroups::CRenameComputersRequest;
    // The unequal cases each change one thing. With the key replaced, {a, b} against {a, z}, both
    // the sizes and the names pc-1 and pc-2 agree, so the difference shows only when keys are
    // compared. The case with one more entry shows that a map which is a subset of the other does
    // not count as equal.
    RunEqualityCases({
        {"same pairs, other insertion order",
         Pair<R>(fill({{"a", "pc-1"}, {"b", "pc-2"}, {"c", "pc-3"}}, true),
                 fill({{"c", "pc-3"}, {"a", "pc-1"}, {"b", "pc-2"}}, true)),
         true},
        {"one name differs",
         Pair<R>(fill({{"a", "pc-1"}, {"b", "pc-2"}}, true), fill({{"a", "pc-1"}, {"b", "pc-X"}}, true)),
         false},
        {"a key replaced, same size",
         Pair<R>(fill({{"a", "pc-1"}, {"b", "pc-2"}}, true), fill({{"a", "pc-1"}, {"z", "pc-2"}}, true)),
         false},
        {"one more entry", Pair<R>(fill({{"a", "pc-1"}}, true), fill({{"a", "pc-1"}, {"b", "pc-2"}}, true)),
         false},
        {"equal maps, other flag", Pair<R>(fill({{"a", "pc-1"}}, true), fill({{"a", "pc-1"}}, false)), false},
        {"both empty", Pair<R>(fill({}, false), fill({}, false)), true},
    });

    // A map rehashed into another bucket layout still compares equal.
    R small;
    // Receives the same two pairs as small, but in a map prepared with many more buckets and
    // filled in the reverse order.
    R large;
    small.SetNewNames(Names{{"a", "pc-1"}, {"b", "pc-2"}});
    Names rehashed;
    // reserve(1024) provides buckets for at least 1024 elements, far more than a map of two
    // entries gets by itself. It has to come before the map is handed over, so that the message
    // takes on the large layout.
    rehashed.reserve(1024);
    rehashed.emplace("b", "pc-2");
    rehashed.emplace("a", "pc-1");
    // The map is moved in so that its large bucket array can travel with it.
    large.SetNewNames(std::move(rehashed));
    // Guards the premise of the test: if both maps ended up with the same bucket count, the
    // equality below would say nothing about differing layouts.
    EXPECT_NE(small.GetNewNames().bucket_count(), large.GetNewNames().bucket_count());
    EXPECT_TRUE(small.IsEqual(large));
}

// User data is held through a shared pointer and compared by the pointer, not by the content of
// the message behind it. Two timers whose user data merely look alike therefore stay distinct,
// which matters wherever user data tell registrations apart.
TEST(AreaBehaviourTest, TimerMessagesCompareTheirUserDataByIdentity)
{
    const auto tick = std::make_shared<StaticGroups::CCreateFoundComputers>();
    const auto equalTick = std::make_shared<StaticGroups::CCreateFoundComputers>();
    // This is an assertion because the rest depends on it. If the two ticks differed by value, the
    // unequal results below could come from a comparison by value and would not show identity at
    // all.
    ASSERT_TRUE(tick->IsEqual(*equalTick));  // the ticks themselves compare equal

    using Unregister = Scheduler::CUnregisterTimeEvent;
    using Sleep = Scheduler::CRegisterSleepEvent;
    using Register = Scheduler::CRegisterTimeEvent;
    using Remaining = Scheduler::CGetRemainingTimeByUserDataRequest;
    DataDefinition::Scheduler::TimeEvent daily;
    // The text has to differ from the default event, so that the case with another event compares
    // two really different events. Its meaning as a schedule plays no part in this test.
    daily.set_timespecification("0 0 12 ? * * *");
    // Fillers capture tick, equalTick and daily by reference, which works because these locals
    // outlive the call. It also means that the fillers themselves do not raise the reference count
    // checked at the end of the test.
    RunEqualityCases({
        {"unregister, the same user data",
         Pair<Unregister>([&](auto& m) { m.SetUserData(tick); }, [&](auto& m) { m.SetUserData(tick); }),
         true},
        {"unregister, equal but distinct user data",
         Pair<Unregister>([&](auto& m) { m.SetUserData(tick); }, [&](auto& m) { m.SetUserData(equalTick); }),
         false},
        {"unregister, user data against none",
         Pair<Unregister>([&](auto& m) { m.SetUserData(tick); }, Nothing<Unregister>), false},
        {"sleep, same data, other time",
         Pair<Sleep>(
             [&](auto& m)
             {
                 // Both sides share the user data, so the sleep time, 1 against 2, has to decide.
                 // Comparing the pointer alone would wrongly call these two equal.
                 m.SetUserData(tick);
                 m.SetSleepTime(1);
             },
             [&](auto& m)
             {
                 m.SetUserData(tick);
                 m.SetSleepTime(2);
             }),
         false},
        {"sleep, same data and time",
         Pair<Sleep>(
             [&](auto& m)
             {
                 m.SetUserData(tick);
                 m.SetSleepTime(1);
             },
             [&](auto& m)
             {
                 m.SetUserData(tick);
                 m.SetSleepTime(1);
             }),
         true},
        {"register, same event, distinct data",
         Pair<Register>(
             [&](auto& m)
             {
                 // Here the event is equal and the data are distinct objects of equal content, so
                 // the expected inequality comes from the pointer comparison.
                 m.SetTimeEvent(daily);
                 m.SetUserData(tick);
             },
             [&](auto& m)
             {
                 m.SetTimeEvent(daily);
                 m.SetUserData(equalTick);
             }),
         false},
        {"register, other event, same data",
         Pair<Register>(
             [&](auto& m)
             {
                 // The other side sets no event and keeps the default one. Together with the
                 // previous case this shows that event and user data must both match.
                 m.SetTimeEvent(daily);
                 m.SetUserData(tick);
             },
             [&](auto& m) { m.SetUserData(tick); }),
         false},
        {"register, same event and data",
         Pair<Register>(
             [&](auto& m)
             {
                 m.SetTimeEvent(daily);
                 m.SetUserData(tick);
             },
             [&](auto& m)
             {
                 m.SetTimeEvent(daily);
                 m.SetUserData(tick);
             }),
         true},
        {"remaining time, distinct data",
         Pair<Remaining>([&](auto& m) { m.SetUserData(tick); }, [&](auto& m) { m.SetUserData(equalTick); }),
         false},
    });

    // The getter hands out another reference to the very same message.
    Sleep sleep;
    sleep.SetUserData(tick);
    // Freezing comes after the setter, which would be refused otherwise. It also shows that the
    // user data can still be fetched from a read-only message.
    sleep.SetReadOnly();
    EXPECT_EQ(sleep.GetUserData().get(), tick.get());
    // The two owners are tick itself and the reference inside sleep. The pointer returned on the
    // line before was a temporary and is already released, and so are the messages of the equality
    // cases. A message kept alive somewhere, or a getter that leaked a reference, would raise this
    // count.
    EXPECT_EQ(tick.use_count(), 2);
}

// Freshly constructed responses must be readable before anything is set, with defaults that a
// reader can tell from real results. The test also covers a sleep event without user data and the
// upper limit of its time.
TEST(AreaBehaviourTest, SchedulerMessagesStartEmpty)
{
    Scheduler::CGetLastTickResponse lastTick;
    EXPECT_FALSE(lastTick.GetNoLastTick());
    // A default ptime is not_a_date_time, a special value that cannot be mistaken for a real
    // moment. A reader has to test for it before calculating with the result.
    EXPECT_TRUE(lastTick.GetLastTick().is_not_a_date_time());

    Scheduler::CGetRemainingTimeResponse remaining;
    EXPECT_EQ(remaining.GetRemainingSeconds(), 0);
    EXPECT_TRUE(remaining.GetNextOccurrence().is_not_a_date_time());

    Scheduler::CGetNextTimeRangeResponse range;
    EXPECT_FALSE(range.GetFound());
    // A protobuf message of serialized size 0 has nothing to write, so this single check covers
    // all of its fields without naming them.
    EXPECT_EQ(range.GetRangeStart().ByteSizeLong(), 0u);
    EXPECT_EQ(range.GetRangeEnd().ByteSizeLong(), 0u);

    // A sleep event without user data is a valid message; the full unsigned
    // range of seconds is kept.
    Scheduler::CRegisterSleepEvent sleep;
    EXPECT_EQ(sleep.GetUserData(), nullptr);
    // 4294967295 is 2^32 - 1, the largest 32-bit unsigned value. Passing through a signed 32-bit
    // type on the way would turn it into -1, and a narrower type would cut it off.
    sleep.SetSleepTime(4294967295u);
    EXPECT_EQ(sleep.GetSleepTime(), std::numeric_limits<std::uint32_t>::max());

    // Points in time compare by value.
    const auto now =
        boost::posix_time::ptime(boost::gregorian::date(2026, 1, 2), boost::posix_time::seconds(3));
    using Last = Scheduler::CGetLastTickResponse;
    // Unlike user data, a ptime is a plain value, so two messages given the same moment are equal.
    // The message without a tick holds not_a_date_time, which differs from any real moment.
    RunEqualityCases({
        {"same last tick",
         Pair<Last>([&](auto& m) { m.SetLastTick(now); }, [&](auto& m) { m.SetLastTick(now); }), true},
        {"last tick against none", Pair<Last>([&](auto& m) { m.SetLastTick(now); }, Nothing<Last>), false},
    });
}

// An unset optional and one holding a default value, such as 0, an empty text or an empty Uuid,
// are different states, and equality has to keep them apart. Reading an unset member as its
// default before comparing would break the cases below.
TEST(AreaBehaviourTest, OptionalMembersDistinguishEmptyFromDefault)
{
    using Generate = Reports::CGenerateReportRequest;
    using Mdr = Reports::CGenerateMdrReportRequest;
    using Detected = StaticGroups::CNewComputerDetected;
    using Gpo = Installers::CGpoInstallerResponse;
    using RecoveryData = Encryption::CGetFDERecoveryDataRequest;
    using MasterSettings = Authentication::CGetComputerMasterSettingsResponse;
    // The flag is set to true so that this object differs from default settings. The case with
    // equal settings then compares actual content and not just two empty objects.
    DataDefinition::Authentication::ComputerMasterSettings master;
    master.set_is_master(true);
    // The cases cover the states an optional pair can be in: one side set, neither set, and both
    // set to equal values. For the request source these are empty against 0, empty against empty,
    // and 2 against 2.
    RunEqualityCases({
        {"request source empty against 0",
         Pair<Generate>(Nothing<Generate>, [](auto& m) { m.SetRequestSource(0); }), false},
        {"request source both empty", Pair<Generate>(Nothing<Generate>, Nothing<Generate>), true},
        {"request source both 2",
         Pair<Generate>([](auto& m) { m.SetRequestSource(2); }, [](auto& m) { m.SetRequestSource(2); }),
         true},
        {"no static group against an empty one",
         Pair<Mdr>(Nothing<Mdr>, [](auto& m) { m.SetStaticGroupUuid(Uuid()); }), false},
        {"equal static groups",
         Pair<Mdr>([](auto& m) { m.SetStaticGroupUuid(MakeUuid("g")); },
                   [](auto& m) { m.SetStaticGroupUuid(MakeUuid("g")); }),
         true},
        {"preferred name absent against empty",
         Pair<Detected>(Nothing<Detected>, [](auto& m) { m.SetPreferredComputerName(std::string()); }),
         false},
        {"32-bit link absent against empty",
         Pair<Gpo>(Nothing<Gpo>, [](auto& m) { m.SetAgentWindowsInstallerLink32bit(std::string()); }), false},
        {"password absent against empty",
         Pair<RecoveryData>(Nothing<RecoveryData>, [](auto& m) { m.GetPassword() = std::string(); }), false},
        {"no master settings on either",
         Pair<MasterSettings>(Nothing<MasterSettings>, Nothing<MasterSettings>), true},
        {"default master settings against none",
         Pair<MasterSettings>(
             Nothing<MasterSettings>,
             [](auto& m) { m.SetMasterSettings(DataDefinition::Authentication::ComputerMasterSettings()); }),
         false},
        {"equal master settings",
         Pair<MasterSettings>([&](auto& m) { m.SetMasterSettings(master); },
                              [&](auto& m) { m.SetMasterSettings(master); }),
         true},
    });

    // The console fills the password in place; a frozen request refuses that.
    Encryption::CGetFDERecoveryDataRequest recovery;
    // The non-const getter returns a reference to the optional itself, so assigning a string both
    // creates the value and sets it. No separate setter is called.
    recovery.GetPassword() = std::string("secret");
    recovery.SetReadOnly();
    // as_const selects the const getter, because the non-const one is refused once the message is
    // frozen. The assertion stops the test if the optional is empty, since the next line
    // dereferences it.
    ASSERT_TRUE(std::as_const(recovery).GetPassword());
    EXPECT_EQ(*std::as_const(recovery).GetPassword(), "secret");
    // The call throws although nothing is written: handing out a writable reference would already
    // let the caller change a frozen message. Code holding a non-const message must therefore read
    // it through a const view after freezing.
    EXPECT_THAT([&] { recovery.GetPassword(); }, ThrowsMessage<std::runtime_error>("Message is read only"));

    // An empty optional clears a set member.
    Detected detected;
    detected.SetInitialStaticGroupToken(std::string("token"));
    // Passing boost::none leaves the member unset, not set to an empty text. The cases above show
    // that these two states are not equal.
    detected.SetInitialStaticGroupToken(boost::none);
    EXPECT_FALSE(detected.GetInitialStaticGroupToken());
}

// Lists of shared pointers are compared element by element, by address and in order. Equal content
// behind different pointers does not count, so a caller who rebuilds the same results gets an
// unequal message.
TEST(AreaBehaviourTest, ListsOfSharedObjectsCompareByIdentity)
{
    // Creates a new object per call, with the index as the only varying member. Calling it twice
    // with the same index gives two objects that agree in what was set but have different
    // addresses.
    auto computer = [](std::int32_t index)
    {
        auto created = std::make_shared<StaticGroups::CCreatedComputer>();
        created->SetRequestIndex(index);
        created->SetResult(DataDefinition::Computer::COMPUTER_ADDED);
        created->SetStaticObjectIdentification(MakeIdentification("c", 1));
        // The object is frozen before it is returned, so the lists below hold read-only entries.
        // The setters have to come before this line.
        created->SetReadOnly();
        return created;
    };
    const auto first = computer(0);
    const auto second = computer(1);
    // Same index as first, hence the same members at another address. This is the object that
    // separates comparison by identity from comparison by content.
    const auto firstAgain = computer(0);
    auto user = [](std::int32_t index)
    {
        auto created = std::make_shared<Users::CCreatedUsers>();
        created->SetRequestIndex(index);
        return created;
    };
    const auto createdUser = user(0);
    auto node = [](const std::string& path)
    {
        auto n = std::make_shared<StaticGroups::CSynchronizationNode>();
        // The argument is a const reference, so a copy is made to give the setter a temporary that
        // it may move from.
        n->SetPath(std::string(path));
        return n;
    };
    const auto nodeA = node("OU=a");

    using Created = StaticGroups::CCreateComputersResponse;
    using Imported = StaticGroups::CImportComputersResponse;
    using CreatedUsers = Users::CCreateUsersResponse;
    using Nodes = StaticGroups::CListSynchronizationNodesResponse;
    using Relations = Users::CAddComputersToUserResponse;
    const auto relation = std::make_shared<Users::CRelationOperationResult>();
    // For each kind of list, a shared object gives equality, and for several of them distinct
    // objects with equal members give inequality. The users case that calls user(0) on both sides
    // creates two objects with index 0, and so it expects false, while createdUser on both sides
    // is one object and gives true.
    RunEqualityCases({
        {"same objects, same order",
         Pair<Created>(
             [&](auto& m) {
                 m.SetCreatedComputers({first, second});
             },
             [&](auto& m) {
                 m.SetCreatedComputers({first, second});
             }),
         true},
        {"distinct objects with equal members",
         Pair<Created>([&](auto& m) { m.SetCreatedComputers({first}); },
                       [&](auto& m) { m.SetCreatedComputers({firstAgain}); }),
         false},
        {"same objects, other order",
         Pair<Imported>(
             [&](auto& m) {
                 // Both lists hold the same two pointers, only swapped. Comparing them as sets
                 // would call the messages equal, so this case fixes that positions count.
                 m.SetCreatedComputers({first, second});
             },
             [&](auto& m) {
                 m.SetCreatedComputers({second, first});
             }),
         false},
        {"users: empty against one",
         Pair<CreatedUsers>(Nothing<CreatedUsers>, [&](auto& m) { m.GetResults().push_back(createdUser); }),
         false},
        {"users: both empty", Pair<CreatedUsers>(Nothing<CreatedUsers>, Nothing<CreatedUsers>), true},
        {"users: distinct equal results",
         Pair<CreatedUsers>([&](auto& m) { m.GetResults().push_back(user(0)); },
                            [&](auto& m) { m.GetResults().push_back(user(0)); }),
         false},
        {"users: shared result",
         Pair<CreatedUsers>([&](auto& m) { m.GetResults().push_back(createdUser); },
                            [&](auto& m) { m.GetResults().push_back(createdUser); }),
         true},
        {"relations: shared result",
         Pair<Relations>([&](auto& m) { m.GetResults().push_back(relation); },
                         [&](auto& m) { m.GetResults().push_back(relation); }),
         true},
        {"nodes: distinct equal nodes",
         Pair<Nodes>(
             [&](auto& m)
             {
                 // The list path is set to the same text on both sides, which leaves the two
                 // separately created nodes as the sole difference.
                 m.SetListPath("DC=x");
                 m.GetNodes().push_back(node("OU=a"));
             },
             [&](auto& m)
             {
                 m.SetListPath("DC=x");
                 m.GetNodes().push_back(node("OU=a"));
             }),
         false},
        {"nodes: shared node",
         Pair<Nodes>(
             [&](auto& m)
             {
                 m.SetListPath("DC=x");
                 m.GetNodes().push_back(nodeA);
             },
             [&](auto& m)
             {
                 m.SetListPath("DC=x");
                 m.GetNodes().push_back(nodeA);
             }),
         true},
        {"nodes: shared node, other path",
         Pair<Nodes>(
             [&](auto& m)
             {
                 m.SetListPath("DC=x");
                 m.GetNodes().push_back(nodeA);
             },
             [&](auto& m)
             {
                 // Now the node is shared and only the path differs, DC=x against DC=y. A match in
                 // the node list must not hide a difference in another member.
                 m.SetListPath("DC=y");
                 m.GetNodes().push_back(nodeA);
             }),
         false},
    });
}

// These messages carry pointers to classes that are only declared here, so identity is the one
// comparison available without their definitions. The opaque pointers must be passed around and
// compared, but not followed.
TEST(AreaBehaviourTest, SharedPointersOfOtherLibrariesCompareByIdentity)
{
    const auto document = OpaqueObject<Brix::Common::Library::DownloadableData::IDownloadableData>();
    // Both documents stay alive to the end of the test, which guarantees that their addresses
    // differ.
    const auto otherDocument = OpaqueObject<Brix::Common::Library::DownloadableData::IDownloadableData>();
    const auto filter = OpaqueObject<Brix::Common::Replication::CLogFilter>();
    const auto tasks = OpaqueObject<Brix::Reports::Server::CRunningServerTasks>();

    using Formatted = Reports::CGenerateFormattedReportResponse;
    using Bundle = Installers::CBundleInstallerResponse;
    using FilterChanged = Replication::CReplicationLogFilterChanged;
    using Running = Reports::CGetRunningServerStatusTasksResponse;
    // Takes the pointer as auto and captures it by value, so the filler holds its own reference
    // for as long as it exists. The fixed id, size and name make sure that the data pointer alone
    // decides the two cases built with it.
    auto formatted = [](auto data)
    {
        return std::function<void(Formatted&)>(
            [data](Formatted& m)
            {
                m.SetId(7);
                m.SetFileSize(777);
                m.SetFileName("report.pdf");
                m.SetData(data);
            });
    };
    // Where a filler creates its opaque object on the spot, the message has to keep that object
    // alive, while the original in the outer variable is alive as well. The two addresses
    // therefore cannot coincide by reuse.
    RunEqualityCases({
        {"formatted report, same data", Pair<Formatted>(formatted(document), formatted(document)), true},
        {"formatted report, distinct data", Pair<Formatted>(formatted(document), formatted(otherDocument)),
         false},
        {"bundle installer, distinct files",
         Pair<Bundle>(
             [&](auto& m)
             {
                 // The same id on both sides rules it out as the reason for the expected
                 // inequality.
                 m.SetId(1);
                 m.SetInstallerData(document);
             },
             [&](auto& m)
             {
                 m.SetId(1);
                 m.SetInstallerData(otherDocument);
             }),
         false},
        {"bundle installer, same file",
         Pair<Bundle>(
             [&](auto& m)
             {
                 m.SetId(1);
                 m.SetInstallerData(document);
             },
             [&](auto& m)
             {
                 m.SetId(1);
                 m.SetInstallerData(document);
             }),
         true},
        {"log filter, distinct filters",
         Pair<FilterChanged>([&](auto& m) { m.SetLogFilter(filter); }, [&](auto& m)
                             { m.SetLogFilter(OpaqueObject<Brix::Common::Replication::CLogFilter>()); }),
         false},
        {"log filter, same filter",
         Pair<FilterChanged>([&](auto& m) { m.SetLogFilter(filter); },
                             [&](auto& m) { m.SetLogFilter(filter); }),
         true},
        {"running tasks, distinct lists",
         Pair<Running>([&](auto& m) { m.SetRunningTasks(tasks); }, [&](auto& m)
                       { m.SetRunningTasks(OpaqueObject<Brix::Reports::Server::CRunningServerTasks>()); }),
         false},
        {"running tasks, shared list",
         Pair<Running>([&](auto& m) { m.SetRunningTasks(tasks); },
                       [&](auto& m) { m.SetRunningTasks(tasks); }),
         true},
    });

    // The data getter hands out a new reference.
    Formatted response;
    response.SetData(document);
    // The count is taken after the message has stored the document, because the message owns a
    // reference too. Comparing with this starting value keeps the check independent of how many
    // owners there are already.
    const auto before = document.use_count();
    // The result is kept in a variable on purpose. An unnamed temporary would be released at the
    // end of the statement, and the count would be back at its old value before the next line
    // reads it.
    const auto copy = response.GetData();
    EXPECT_EQ(document.use_count(), before + 1);
}

// Where and when a request arrived describes its delivery, not its content. Two requests with the
// same content must be equal even if they came from different hosts at different times, while a
// difference in content still counts.
TEST(AreaBehaviourTest, RpcRequestsIgnoreTheirConnectionAndArrivalTime)
{
    // Returns a filler for the common base class CRPCRequest, so one helper serves all the request
    // classes below. The host and the number are captured by value and remain valid after this
    // call returns.
    auto arrived = [](const std::string& host, std::int64_t seconds)
    {
        return [=](Message::CRPCRequest& m)
        {
            m.GetConnection().set_host(host);
            // The number is added to the year, so 1 gives 2001 and 5 gives 2005. For this test it
            // is enough that different numbers lead to different times.
            m.GetReceivedTime().set_year(static_cast<std::int32_t>(2000 + seconds));
        };
    };
    using Ecs = OpenXDRIngress::CSendECSLogsRequest;
    using Publish = Replication::CRpcPublishLogRequest;
    using Device = Authentication::CDeviceAuthenticationRequest;
    using Search = Reports::CGenerateSearchReportRequest;
    RunEqualityCases({
        {"ECS logs from two connections",
         Pair<Ecs>(
             [&](auto& m)
             {
                 // The filler is created and applied at once to the same message, and the record
                 // is added afterwards. Host and time differ between the two sides while the
                 // record is the same, so equality is expected.
                 arrived("10.0.0.1", 1)(m);
                 m.GetRequest().add_ecs_logs("record");
             },
             [&](auto& m)
             {
                 arrived("10.0.0.2", 2)(m);
                 m.GetRequest().add_ecs_logs("record");
             }),
         true},
        {"ECS logs with other records",
         Pair<Ecs>([&](auto& m) { m.GetRequest().add_ecs_logs("record"); },
                   [&](auto& m) { m.GetRequest().add_ecs_logs("other"); }),
         false},
        {"published logs from two connections",
         Pair<Publish>([&](auto& m) { arrived("a", 1)(m); }, [&](auto& m) { arrived("b", 5)(m); }), true},
        {"device authentication from two connections",
         Pair<Device>([&](auto& m) { arrived("a", 1)(m); }, [&](auto& m) { arrived("b", 5)(m); }), true},
        {"search with other input",
         Pair<Search>(
             [&](auto& m)
             {
                 // Connection and time are the same on both sides here, so the inequality can only
                 // come from the search input, pc against srv.
                 arrived("a", 1)(m);
                 m.SetSearchInput("pc");
             },
             [&](auto& m)
             {
                 arrived("a", 1)(m);
                 m.SetSearchInput("srv");
             }),
         false},
    });
}

// A task is equal to another only if configuration and run identifiers agree. Two executions of
// the same task with the same configuration are thus different messages.
TEST(AreaBehaviourTest, TasksCompareTheirRunIdentifiers)
{
    DataDefinition::Task::Server::RenameComputers configuration;
    *configuration.mutable_groupuuid() = MakeUuid("group");
    // The inner filler captures by value, so it carries its own copies of the configuration and
    // the execution text. It can therefore be stored and run after this call has returned.
    auto run = [&](const std::string& execution)
    {
        return std::function<void(StaticGroups::CRenameComputers&)>(
            [=](StaticGroups::CRenameComputers& m)
            {
                // Configuration and task uuid are the same for each call, which leaves the
                // execution uuid as the only part that varies between runs.
                m.SetConfiguration(configuration);
                m.SetTaskUuid(MakeUuid("task"));
                m.SetExecutionUuid(MakeUuid(execution));
            });
    };
    using Rename = StaticGroups::CRenameComputers;
    using Generate = Reports::CGenerateReportTask;
    using Staff = Users::CUserGroupThirdPartyResourceSynchronization;
    RunEqualityCases({
        {"same run", Pair<Rename>(run("e1"), run("e1")), true},
        {"other execution", Pair<Rename>(run("e1"), run("e2")), false},
        {"other configuration",
         Pair<Rename>(run("e1"),
                      [&](auto& m)
                      {
                          // Starts from the same contents as the left side and then removes one
                          // field through the writable getter. Building the right side this way
                          // keeps the identifiers equal, so the configuration alone is responsible
                          // for the difference.
                          run("e1")(m);
                          m.GetConfiguration().clear_groupuuid();
                      }),
         false},
        {"report task, other trigger",
         Pair<Generate>([](auto& m) { m.SetTriggerUuid(MakeUuid("t1")); },
                        [](auto& m) { m.SetTriggerUuid(MakeUuid("t2")); }),
         false},
        {"staff task, defaults", Pair<Staff>(Nothing<Staff>, Nothing<Staff>), true},
    });
}

// Lists of values are compared by content, but position by position. Reordering the same elements
// gives an unequal message, in contrast to the map of names, where order has no influence.
TEST(AreaBehaviourTest, ListsCompareInOrder)
{
    using AddTags = Tags::CAddTagsRequest;
    using Joined = Groupeval::CJoinedGroupevalMessage;
    using Etl = Harvest::CETLLogOperationFinished;
    using Export = Groupeval::CExportDynamicGroupTemplatesRequest;
    using Categories = Symbols::CGetAllSymbolsCategoriesLabelsResponse;
    using Master = Authentication::CSetComputerMasterSettingsRequest;
    using Consistency = Encryption::CCheckFDERecoveryConsistencyResponse;
    using Passwords = Encryption::CGetFDERecoveryPasswordResponse;
    // The versions of a and b are equal, so the two differ in their uuid alone.
    const auto a = MakeIdentification("a", 1);
    const auto b = MakeIdentification("b", 1);
    DataDefinition::Common::Label label1;
    label1.set_literal("one");
    DataDefinition::Common::Label label2;
    label2.set_literal("two");
    // The two records share their first number and differ in the text and the last number, so
    // swapping them is visible in the comparison.
    const Harvest::CETLOperation first{1, "threats", 10};
    const Harvest::CETLOperation second{1, "firewall", 20};
    RunEqualityCases({
        {"tags in another order",
         Pair<AddTags>(
             [](auto& m) {
                 m.SetTags({"x", "y"});
             },
             [](auto& m) {
                 m.SetTags({"y", "x"});
             }),
         false},
        {"tags equal, objects differ",
         Pair<AddTags>(
             [](auto& m)
             {
                 // Equal tags force the comparison to go on to the objects, where uuid 1 against 2
                 // decides. Stopping after the first list would wrongly report equality.
                 m.SetTags({"x"});
                 m.SetObjects({MakeUuid("1")});
             },
             [](auto& m)
             {
                 m.SetTags({"x"});
                 m.SetObjects({MakeUuid("2")});
             }),
         false},
        {"tags and objects equal",
         Pair<AddTags>(
             [](auto& m)
             {
                 m.SetTags({"x"});
                 m.SetObjects({MakeUuid("1")});
             },
             [](auto& m)
             {
                 m.SetTags({"x"});
                 m.SetObjects({MakeUuid("1")});
             }),
         true},
        {"joined groups in another order",
         Pair<Joined>(
             [&](auto& m) {
                 m.SetGroups({a, b});
             },
             [&](auto& m) {
                 m.SetGroups({b, a});
             }),
         false},
        {"ETL records in another order",
         Pair<Etl>(
             [&](auto& m) {
                 m.SetOperations({first, second});
             },
             [&](auto& m) {
                 m.SetOperations({second, first});
             }),
         false},
        {"ETL records with another text",
         Pair<Etl>([&](auto& m) { m.SetOperations({first}); },
                   [&](auto& m) {
                       // Compared with first, which is {1, "threats", 10}, just the text changes.
                       // The next case changes just the first number, from 1 to 2, so both members
                       // are shown to take part.
                       m.SetOperations({{1, "other", 10}});
                   }),
         false},
        {"ETL records with another first number",
         Pair<Etl>([&](auto& m) { m.SetOperations({first}); },
                   [&](auto& m) {
                       m.SetOperations({{2, "threats", 10}});
                   }),
         false},
        {"ETL records equal",
         Pair<Etl>(
             [&](auto& m) {
                 m.SetOperations({first, second});
             },
             [&](auto& m) {
                 m.SetOperations({first, second});
             }),
         true},
        {"export uuids in another order",
         Pair<Export>(
             [](auto& m) {
                 m.SetTemplateUuids({MakeUuid("1"), MakeUuid("2")});
             },
             [](auto& m) {
                 m.SetTemplateUuids({MakeUuid("2"), MakeUuid("1")});
             }),
         false},
        {"export types differ",
         Pair<Export>([](auto& m) { m.SetExportType(DataDefinition::ExportImport::REGULAR); },
                      [](auto& m) { m.SetExportType(DataDefinition::ExportImport::TEMPLATE); }),
         false},
        {"label pairs in another order",
         Pair<Categories>(
             [&](auto& m) {
                 // The labels are given as a sequence of pairs, and the same two pairs in the
                 // opposite order are expected to be unequal. Storing them in a map sorted by key
                 // would lose that difference.
                 m.SetDataIdToLabels({{1, label1}, {2, label2}});
             },
             [&](auto& m) {
                 m.SetDataIdToLabels({{2, label2}, {1, label1}});
             }),
         false},
        {"label pairs, second list differs",
         Pair<Categories>(
             [&](auto& m)
             {
                 // The first list is identical on both sides. In the second list the key 5 also
                 // agrees, and only the label behind it differs, one against two.
                 m.SetDataIdToLabels({{1, label1}});
                 m.SetFieldOfInterestToLabels({{5, label1}});
             },
             [&](auto& m)
             {
                 m.SetDataIdToLabels({{1, label1}});
                 m.SetFieldOfInterestToLabels({{5, label2}});
             }),
         false},
        {"master settings, computers reordered",
         Pair<Master>(
             [](auto& m) {
                 m.SetComputerUuids({MakeUuid("1"), MakeUuid("2")});
             },
             [](auto& m) {
                 m.SetComputerUuids({MakeUuid("2"), MakeUuid("1")});
             }),
         false},
        {"consistency, uuids reordered",
         Pair<Consistency>(
             [](auto& m)
             {
                 // The count is set equally on both sides, so the order of the uuids is what makes
                 // these responses differ.
                 m.SetComputersEncrypted(2);
                 m.SetComputerUuidsWithMissingRecoveryData({MakeUuid("1"), MakeUuid("2")});
             },
             [](auto& m)
             {
                 m.SetComputersEncrypted(2);
                 m.SetComputerUuidsWithMissingRecoveryData({MakeUuid("2"), MakeUuid("1")});
             }),
         false},
        {"recovery passwords, other workstation",
         Pair<Passwords>(
             [](auto& m) {
                 // Two of the three texts in the entry agree, and the last one differs, ws-1
                 // against ws-2. All parts of an entry therefore count, not just the password.
                 m.SetRecoveryPasswords({{"pw", "1", "ws-1"}});
             },
             [](auto& m) {
                 m.SetRecoveryPasswords({{"pw", "1", "ws-2"}});
             }),
         false},
        {"recovery passwords equal",
         Pair<Passwords>(
             [](auto& m) {
                 m.SetRecoveryPasswords({{"pw", "1", "ws-1"}});
             },
             [](auto& m) {
                 m.SetRecoveryPasswords({{"pw", "1", "ws-1"}});
             }),
         true},
    });

    // Joined and left notices with the same list are of different classes.
    Groupeval::CJoinedGroupevalMessage joined;
    Groupeval::CLeftGroupevalMessage left;
    joined.SetGroups({a});
    left.SetGroups({a});
    // Both directions are checked because IsEqual is called on one object with the other as
    // argument, and each class must reject the other. The lists are identical, so the class is the
    // only thing that can tell the notices apart.
    EXPECT_FALSE(joined.IsEqual(left));
    EXPECT_FALSE(left.IsEqual(joined));
}

// Nested maps are compared with both their keys and their contents, including entries whose inner
// container is empty. The writable getters let the fillers build the maps in place with
// operator[].
TEST(AreaBehaviourTest, MapsCompareEntryByEntryInKeyOrder)
{
    using Links = Repository::CGetAgentInstallerLinksResponse;
    using LinksRequest = Repository::CGetAgentInstallerLinksRequest;
    using Groups = Groupeval::CGetCurrentlyMatchingGroupsResponse;
    DataDefinition::Repository::AgentInstallerPackage package;
    package.set_url("https://example.invalid/agent.msi");
    // In the first case operator[] inserts windows with an empty inner map, so one side has a
    // single entry and the other has none. Counting only the links would miss that. In the group
    // tree the children share uuid a and differ in the version guard, 1 against 2, which is enough
    // to make the trees unequal.
    RunEqualityCases({
        {"an operating system with no architectures against none",
         Pair<Links>([](auto& m) { m.GetInstallerLinks()["windows"]; }, Nothing<Links>), false},
        {"same links",
         Pair<Links>([&](auto& m) { m.GetInstallerLinks()["windows"]["x64"] = package; },
                     [&](auto& m) { m.GetInstallerLinks()["windows"]["x64"] = package; }),
         true},
        {"same platforms, other https flag",
         Pair<LinksRequest>([](auto& m) { m.GetPlatforms()["windows"] = {"x64"}; },
                            [](auto& m)
                            {
                                // The platforms match the left side, which leaves the flag at its
                                // default. The flag is then the only difference between the two
                                // requests.
                                m.GetPlatforms()["windows"] = {"x64"};
                                m.SetUseHttps(true);
                            }),
         false},
        {"group tree, other children",
         Pair<Groups>([](auto& m) { m.GetGroupTree()["root"] = {MakeIdentification("a", 1)}; },
                      [](auto& m) { m.GetGroupTree()["root"] = {MakeIdentification("a", 2)}; }),
         false},
        {"group tree equal",
         Pair<Groups>([](auto& m) { m.GetGroupTree()["root"] = {MakeIdentification("a", 1)}; },
                      [](auto& m) { m.GetGroupTree()["root"] = {MakeIdentification("a", 1)}; }),
         true},
    });
}

// Collects members of other kinds, such as signed numbers, enums, wide text and pairs, that must
// take part in equality. It then turns to classes without members, where the class itself is all
// there is to compare.
TEST(AreaBehaviourTest, OtherMemberDifferencesAndMemberlessClasses)
{
    using ModifyGroup = Groupeval::CModifyDynamicGroupRequest;
    using CreateGroup = StaticGroups::CCreateStaticGroupRequest;
    using Resid = Reports::CGetResidLabelsResponse;
    using LogIds = Symbols::CGetLogIDsForEventLogTriggerRequest;
    using AddComputers = Users::CAddComputersToUserRequest;
    using Nodes = StaticGroups::CListSynchronizationNodesRequest;
    using Save = Reports::CSaveFileRequest;
    using Hierarchy = Users::CStaffUserHierarchyProcessed;
    using CreateUsers = Users::CCreateUsersRequest;
    DataDefinition::StaticObject::StaticObjectData data;
    data.set_name("office");
    // Filled with an address so that it differs from the empty UserData in the case that compares
    // users pair by pair. The static object data is the same there, and the second half of the
    // pair has to decide.
    DataDefinition::Users::UserData userData;
    userData.set_mail("a@example.invalid");
    RunEqualityCases({
        {"order -1 against 0",
         Pair<ModifyGroup>([](auto& m) { m.SetOrder(-1); }, [](auto& m) { m.SetOrder(0); }), false},
        {"same data, other parent",
         Pair<CreateGroup>(
             [&](auto& m)
             {
                 m.SetStaticObjectData(data);
                 m.SetParentGroupUuid(MakeUuid("p1"));
             },
             [&](auto& m)
             {
                 m.SetStaticObjectData(data);
                 m.SetParentGroupUuid(MakeUuid("p2"));
             }),
         false},
        {"aggregated definition differs",
         Pair<Resid>(
             [](auto& m)
             {
                 // The symbol id is equal on both sides, so the definition id, 1 against 2, is
                 // what must be noticed.
                 m.SetAggregatedSymbolId(3);
                 m.SetAggregatedQueryUsageDefinitionId(1);
             },
             [](auto& m)
             {
                 m.SetAggregatedSymbolId(3);
                 m.SetAggregatedQueryUsageDefinitionId(2);
             }),
         false},
        {"same trigger type, other locale",
         Pair<LogIds>(
             [](auto& m)
             {
                 // The enum value is made from a number, because the test needs the same value
                 // twice and not a particular one. The locale is the member under test.
                 m.SetEventlogTriggerType(DataDefinition::Trigger::EventlogTriggerType(1));
                 m.SetLocale("en_US");
             },
             [](auto& m)
             {
                 m.SetEventlogTriggerType(DataDefinition::Trigger::EventlogTriggerType(1));
                 m.SetLocale("de_DE");
             }),
         false},
        {"version guards differ",
         Pair<AddComputers>([](auto& m) { m.SetVersionGuard(1); }, [](auto& m) { m.SetVersionGuard(2); }),
         false},
        {"LDAP fallback settings differ while unused",
         Pair<Nodes>([](auto& m) { m.SetUseLdapFallback(false); },
                     [](auto& m)
                     {
                         // The fallback is switched off on both sides, yet the filter text still
                         // counts. Equality looks at the stored members and does not ask whether a
                         // setting has any effect at present.
                         m.SetUseLdapFallback(false);
                         m.GetLdapFallbackSettings().set_computersfilter("(objectClass=computer)");
                     }),
         false},
        {"wide paths differ",
         Pair<Save>([](auto& m) { m.SetFilePath(std::wstring(L"/tmp/r\u00e9port.pdf")); },
                    [](auto& m) { m.SetFilePath(std::wstring(L"/tmp/report.pdf")); }),
         false},
        {"hierarchy flag differs",
         Pair<Hierarchy>(
             [](auto& m)
             {
                 // The other side sets the same texts but leaves the flag alone, so its default
                 // value has to differ from true.
                 m.SetTexts({"a"});
                 m.SetFlag(true);
             },
             [](auto& m) { m.SetTexts({"a"}); }),
         false},
        {"users pair by pair",
         Pair<CreateUsers>([&](auto& m) { m.GetUsers().emplace_back(data, userData); }, [&](auto& m)
                           { m.GetUsers().emplace_back(data, DataDefinition::Users::UserData()); }),
         false},
        {"users equal",
         Pair<CreateUsers>([&](auto& m) { m.GetUsers().emplace_back(data, userData); },
                           [&](auto& m) { m.GetUsers().emplace_back(data, userData); }),
         true},
    });

    // Classes without members compare equal to any object of their own class
    // and to nothing else.
    const std::vector<std::pair<std::shared_ptr<IMessage>, std::shared_ptr<IMessage>>> memberless = {
        {std::make_shared<Harvest::CTessmoorSearch>(), std::make_shared<Harvest::CTessmoorSearch>()},
        {std::make_shared<Replication::CReplicationFlushStatistics>(),
         std::make_shared<Replication::CReplicationFlushStatistics>()},
        {std::make_shared<StaticGroups::CResetStaticGroupsRequest>(),
         std::make_shared<StaticGroups::CResetStaticGroupsRequest>()},
        {std::make_shared<Authentication::CSynchronizeDevicesMessage>(),
         std::make_shared<Authentication::CSynchronizeDevicesMessage>()},
        {std::make_shared<Encryption::CCheckFDERecoveryConsistencyRequest>(),
         std::make_shared<Encryption::CCheckFDERecoveryConsistencyRequest>()},
        {std::make_shared<Users::CRemoveUserResponse>(), std::make_shared<Users::CRemoveUserResponse>()},
    };
    for (std::size_t i = 0; i < memberless.size(); ++i)
    {
        // Adds the class name to the output of a failing check. Without it a failure inside the
        // loop would not show which pair was being compared.
        SCOPED_TRACE(memberless[i].first->GetTypeName());
        EXPECT_TRUE(memberless[i].first->IsEqual(*memberless[i].second));
        // Picks the next pair and wraps around at the end: with six pairs, index 5 gives (5 + 1) %
        // 6 = 0. Neighbours must be of different classes, so a new pair of a class already listed
        // should not be placed next to it, and a list of a single pair would compare a class with
        // itself.
        const auto& other = *memberless[(i + 1) % memberless.size()].first;
        EXPECT_FALSE(memberless[i].first->IsEqual(other));
    }

    // Two responses with the same members but of different classes differ.
    StaticGroups::CGetStaticGroupResponse got;
    StaticGroups::CCreateStaticGroupResponse created;
    // Neither object was filled, so both are in their initial state and the class is all that
    // separates them.
    EXPECT_FALSE(got.IsEqual(created));
}

// After SetReadOnly the const getters must keep working, while setters and writable getters throw
// and leave the object as it was. The order is therefore fixed: fill, freeze, then read.
TEST(AreaBehaviourTest, FrozenDataObjectsStillRead)
{
    DataDefinition::StaticObject::StaticObjectData data;
    data.set_name("template");
    DataDefinition::StaticObject::StaticObjectData category;
    category.set_name("category");
    Reports::CReportTemplate reportTemplate;
    reportTemplate.SetStaticObjectData(data);
    reportTemplate.SetCategoryStaticObjectData(category);
    // The nested message is changed in place through the writable getter, which is still allowed
    // because the freeze comes afterwards.
    reportTemplate.GetReportTemplate().set_generate_drilldown(true);
    reportTemplate.SetReadOnly();
    // Reading through a const reference selects the const getters. On the object itself the same
    // call would pick the writable overload where there is one, and that throws on a frozen
    // message.
    const auto& view = reportTemplate;
    EXPECT_EQ(view.GetStaticObjectData().name(), "template");
    EXPECT_EQ(view.GetCategoryStaticObjectData().name(), "category");
    EXPECT_TRUE(view.GetReportTemplate().generate_drilldown());
    EXPECT_THAT([&] { reportTemplate.SetStaticObjectData(data); },
                ThrowsMessage<std::runtime_error>("Message is read only"));
    // Only the getter is called and nothing is assigned. The refusal must happen here, since a
    // reference once given out could be written to without any further check.
    EXPECT_THAT([&] { reportTemplate.GetReportTemplate(); },
                ThrowsMessage<std::runtime_error>("Message is read only"));
    EXPECT_THAT([&] { reportTemplate.SetCategoryStaticObjectData(category); },
                ThrowsMessage<std::runtime_error>("Message is read only"));

    StaticGroups::CCreatedComputer computer;
    computer.SetRequestIndex(3);
    computer.SetResult(DataDefinition::Computer::COMPUTER_MOVED);
    computer.SetReadOnly();
    EXPECT_EQ(computer.GetRequestIndex(), 3);
    EXPECT_EQ(computer.GetResult(), DataDefinition::Computer::COMPUTER_MOVED);
    EXPECT_THROW(computer.SetRequestIndex(4), std::runtime_error);
    // The failed call must not have any partial effect: the index is still 3 and not the refused
    // 4.
    EXPECT_EQ(computer.GetRequestIndex(), 3);

    // A refused move leaves the text with the caller.
    StaticGroups::CSynchronizationNode node;
    node.SetReadOnly();
    std::string path = "OU=Computers";
    // std::move only permits the setter to take the text. The read-only check therefore has to
    // come before the actual move, or the caller would lose the path although the call failed.
    EXPECT_THAT([&] { node.SetPath(std::move(path)); },
                ThrowsMessage<std::runtime_error>("Message is read only"));
    EXPECT_EQ(path, "OU=Computers");
    // The other half of the same rule: the node was frozen without a path, and the refused text
    // must not have reached it.
    EXPECT_TRUE(std::as_const(node).GetPath().empty());
}

// Setters accept both a value to copy and one to move from. The test looks at the source after
// each call, because the contents of the message alone would not reveal which of the two took
// place.
TEST(AreaBehaviourTest, MovingAndCopyingSetters)
{
    Authentication::CSetComputerHardwareDetectionReliabilityRequest request;
    std::vector<Uuid> uuids{MakeUuid("1"), MakeUuid("2")};
    // A named vector is passed without std::move, so it must be copied. It still holds both uuids
    // afterwards, which the second call then uses.
    request.SetComputerUuids(uuids);
    EXPECT_EQ(uuids.size(), 2u);
    request.SetComputerUuids(std::move(uuids));
    EXPECT_TRUE(uuids.empty());
    // The second call replaces the list. Appending to the uuids set before would give four entries
    // here.
    EXPECT_EQ(request.GetComputerUuids().size(), 2u);

    // Moving a status list in replaces the statuses held before.
    Installers::CSendInstallerResponse response;
    DataDefinition::Repository::SendInstallerMailStatus status;
    // Three statuses go in first so that the later list of one is shorter. Replacing gives size 1,
    // whereas appending would give 4 and overwriting only the front would leave 3.
    response.SetMailStatuses(std::vector<DataDefinition::Repository::SendInstallerMailStatus>(3, status));
    std::vector<DataDefinition::Repository::SendInstallerMailStatus> fresh(1, status);
    response.SetMailStatuses(std::move(fresh));
    EXPECT_TRUE(fresh.empty());
    EXPECT_EQ(response.GetMailStatuses().size(), 1u);

    Reports::CSaveFileRequest save;
    std::wstring path = L"/var/reports/r\u00e9sum\u00e9.pdf";
    // The text contains characters outside ASCII and is read back unchanged below, so the setter
    // must store the wide string as it is. The source is expected to be empty after the move.
    save.SetFilePath(std::move(path));
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(save.GetFilePath(), L"/var/reports/r\u00e9sum\u00e9.pdf");

    // The time event of a registration is handed out as a copy.
    Scheduler::CRegisterTimeEvent registration;
    // The event is written in place before the freeze. The text only has to differ from the one
    // given to the copy further down.
    registration.GetTimeEvent().set_timespecification("A");
    registration.SetReadOnly();
    // auto declares a separate TimeEvent, so the change to B stays in the local object. The frozen
    // registration must still report A, which the last check of this block confirms.
    auto copy = std::as_const(registration).GetTimeEvent();
    copy.set_timespecification("B");
    EXPECT_EQ(std::as_const(registration).GetTimeEvent().timespecification(), "A");

    // The abort request names the request to abort apart from its own identifier.
    Reports::CAbortGenerateReportRequest abort;
    // Two neighbouring but different numbers are used, 41 and 42. If both identifiers shared one
    // place, or one setter wrote to the other, at least one of the checks after the freeze would
    // see the wrong number.
    abort.SetAbortedRequestId(41);
    abort.SetRequestId(42);
    abort.SetReadOnly();
    EXPECT_EQ(abort.GetAbortedRequestId(), 41u);
    EXPECT_EQ(abort.GetRequestId(), 42u);
}
