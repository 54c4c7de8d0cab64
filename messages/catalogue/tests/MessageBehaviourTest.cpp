/*
 * Pins down how messages behave once built: which writes freezing refuses, what a refused move
 * leaves behind, what IsEqual compares and what a fresh object holds. The first and the equality
 * test run over tables whose rows hide the concrete class behind std::function, so a case is added
 * as a row and not as a new test. Rows build their messages when called, which keeps cases apart
 * except where a shared pointer is captured on purpose. The last two tests mark the limits of
 * freezing: a response still takes its request identifier, and a nested message stays writable.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "messages/catalogue/Cleanup.h"
#include "messages/catalogue/ConsoleApi.h"
#include "messages/catalogue/Network.h"
#include "messages/catalogue/Notifications.h"
#include "messages/catalogue/Policies.h"
#include "messages/catalogue/Security.h"
#include "messages/catalogue/ServerInfo.h"
#include "messages/catalogue/TasksTriggers.h"
#include "messages/catalogue/tests/MessageTestSupport.h"

namespace Module = Brix::Common::Module;
namespace DataDefinition = Brix::Common::DataDefinition;
namespace Cleanup = Brix::Common::Message::Cleanup;
namespace ConsoleApi = Brix::Common::Message::ConsoleApi;
namespace Network = Brix::Common::Message::Network;
namespace Notifications = Brix::Common::Message::Notifications;
namespace Policies = Brix::Common::Message::Policies;
namespace Security = Brix::Common::Message::Security;
namespace ServerInfo = Brix::Common::Message::ServerInfo;
namespace TasksTriggers = Brix::Common::Message::TasksTriggers;
using Brix::Common::Message::CWriteControl;
using DataDefinition::Common::Uuid;
using testing::ThrowsMessage;

using Brix::Testing::MakeUuid;
using Brix::Testing::Nothing;

namespace
{

// A write on a message, given through its write control.
using Write = std::function<void(CWriteControl&)>;

// Turns a function on a concrete message M into a Write, so that writes for different classes fit
// in one vector. M is named by the caller and F is deduced. The reference cast throws
// std::bad_cast if the write is used with an object of another class, which the writable pass of
// the test would report.
template <class M, class F>
Write On(F f)
{
    return [f](CWriteControl& control) { f(dynamic_cast<M&>(control)); };
}

// One class with a selection of its writes. make has to return a new object on each call, because
// the test freezes one and leaves another writable.
struct ReadOnlyCase
{
    std::string name;
    std::function<std::shared_ptr<CWriteControl>()> make;
    std::vector<Write> writes;  // setters and mutable getters
};

// The rows differ in the kind of member they touch: plain values, optionals, maps, lists,
// pointers, generated messages and members from a base class. Mutable getters count as writes even
// when the result is dropped, as with GetPaths, because the reference they return would allow a
// change.
std::vector<ReadOnlyCase> ReadOnlyCases()
{
    // The lambda that uses this context copies the shared pointer, so the context outlives this
    // function.
    auto context = std::make_shared<Network::CNetworkContext>();
    return {
        {"console data message",
         [] { return std::make_shared<ConsoleApi::CReceiveConsoleApiData>(); },
         {On<ConsoleApi::CReceiveConsoleApiData>([](auto& m) { m.SetRequestId(1); }),
          On<ConsoleApi::CReceiveConsoleApiData>([context](auto& m) { m.SetNetworkContext(context); }),
          On<ConsoleApi::CReceiveConsoleApiData>([](auto& m) { m.SetData(nullptr); })}},
        {"data object with optionals",
         [] { return std::make_shared<Network::CNetworkContext>(); },
         {On<Network::CNetworkContext>([](auto& m) { m.SetConnectionId(4); }),
          On<Network::CNetworkContext>([](auto& m) { m.SetNoSessionTimeout(true); }),
          On<Network::CNetworkContext>([](auto& m) { m.SetFixedUserContext(boost::none); })}},
        {"request with map, list and text",
         [] { return std::make_shared<Policies::CUpdatePolicyValuesRequest>(); },
         {On<Policies::CUpdatePolicyValuesRequest>([](auto& m) { m.GetValues()["a"] = "b"; }),
          On<Policies::CUpdatePolicyValuesRequest>([](auto& m) { m.GetPaths(); }),
          On<Policies::CUpdatePolicyValuesRequest>([](auto& m) { m.SetProductName("product"); }),
          On<Policies::CUpdatePolicyValuesRequest>([](auto& m) { m.SetWithHistory(true); })}},
        {"request with generated members and nested request",
         [] { return std::make_shared<TasksTriggers::CCreateClientTaskRequest>(); },
         {On<TasksTriggers::CCreateClientTaskRequest>([](auto& m) { m.GetData(); }),
          On<TasksTriggers::CCreateClientTaskRequest>([](auto& m)
                                                      { m.SetAccessGroupUuid(std::string("g")); }),
          On<TasksTriggers::CCreateClientTaskRequest>(
              [](auto& m) {
                  // A new nested request is made on each run, so the writable and the frozen
                  // object do not share one.
                  m.SetCreateTriggerRequest(std::make_shared<TasksTriggers::CCreateClientTriggerRequest>());
              })}},
        {"task and its run identifiers",
         [] { return std::make_shared<Cleanup::CCleanupLogs>(); },
         {On<Cleanup::CCleanupLogs>([](auto& m) { m.GetOperations().push_back(21); }),
          On<Cleanup::CCleanupLogs>([](auto& m) { m.SetOperations({1}); }),
          On<Cleanup::CCleanupLogs>([](auto& m) { m.GetTaskUuid(); }),
          On<Cleanup::CCleanupLogs>([](auto& m) { m.SetExecutionUuid(Uuid()); })}},
        {"RPC request and its connection",
         [] { return std::make_shared<Notifications::CRpcPublishIncidentsRequest>(); },
         {On<Notifications::CRpcPublishIncidentsRequest>([](auto& m) { m.GetRequest(); }),
          On<Notifications::CRpcPublishIncidentsRequest>([](auto& m) { m.GetConnection(); })}},
        {"response with shared pointer and times",
         [] { return std::make_shared<Security::CAuthGrpcRefreshResponse>(); },
         {On<Security::CAuthGrpcRefreshResponse>([](auto& m) { m.SetUserContext(nullptr); }),
          On<Security::CAuthGrpcRefreshResponse>([](auto& m) { m.GetSessionTokenExpiration(); }),
          On<Security::CAuthGrpcRefreshResponse>([](auto& m) { m.GetSessionUuid(); })}},
        {"message with a point in time",
         [] { return std::make_shared<TasksTriggers::CAutomationNextPlannedTick>(); },
         {On<TasksTriggers::CAutomationNextPlannedTick>(
             [](auto& m) { m.SetPlannedTickTime(boost::posix_time::second_clock::universal_time()); })}},
    };
}

}  // namespace

TEST(MessageBehaviourTest, FrozenMessagesRefuseEveryWrite)
{
    for (const auto& c : ReadOnlyCases())
    {
        SCOPED_TRACE(c.name);
        // Writable: every write goes through.
        const auto writable = c.make();
        // This pass shows that the writes work on an unfrozen object, which leaves freezing as the
        // reason for the throws below.
        for (const auto& write : c.writes)
            EXPECT_NO_THROW(write(*writable));
        // A second object is made because the first has been changed by the writes. This one is
        // frozen in its default state.
        const auto frozen = c.make();
        frozen->SetReadOnly();
        EXPECT_TRUE(frozen->IsReadOnly());
        // The exact text matters here: a failed cast or an error from some other check would not
        // match it.
        for (const auto& write : c.writes)
            EXPECT_THAT([&] { write(*frozen); }, ThrowsMessage<std::runtime_error>("Message is read only"));
    }
}

TEST(MessageBehaviourTest, FrozenMessageStillReads)
{
    Policies::CUpdatePolicyValuesRequest request;
    // The values go in before SetReadOnly, since the same calls would throw after it.
    request.GetValues()["path"] = "value";
    request.SetProductName("product");
    request.SetReadOnly();
    // The const reference selects the const getters. Calling GetValues on the request itself would
    // pick the mutable one and throw, although nothing is being changed.
    const auto& view = request;
    EXPECT_EQ(view.GetValues().at("path"), "value");
    EXPECT_EQ(view.GetProductName(), "product");
}

TEST(MessageBehaviourTest, MoveIntoFrozenMessageLeavesTheSource)
{
    Policies::CExportPoliciesResponse response;
    response.SetReadOnly();
    std::string text = "blob";
    // std::move only permits the move. The text stays intact because the setter checks the
    // read-only flag before it takes the value. A setter with a by-value parameter would empty the
    // caller's string before the check could run, so this test also restricts the setters'
    // signatures.
    EXPECT_THROW(response.SetPoliciesData(std::move(text)), std::runtime_error);
    EXPECT_EQ(text, "blob");

    ConsoleApi::CSendConsoleApiData data;
    data.SetReadOnly();
    auto context = std::make_shared<Network::CNetworkContext>();
    EXPECT_THROW(data.SetNetworkContext(std::move(context)), std::runtime_error);
    // A shared pointer that has been moved from is null, so a non-null one proves that nothing was
    // taken.
    EXPECT_NE(context, nullptr);

    Security::CModifyObjectPlacementRequest placement;
    placement.SetReadOnly();
    std::vector<Uuid> uuids{MakeUuid("a"), MakeUuid("b")};
    EXPECT_THROW(placement.SetObjectUuids(std::move(uuids)), std::runtime_error);
    // A moved-from vector would normally be empty, so the count of 2 shows that the list was left
    // alone.
    EXPECT_EQ(uuids.size(), 2u);

    TasksTriggers::CCreateClientTaskRequest task;
    task.SetReadOnly();
    boost::optional<std::string> group = std::string("group");
    EXPECT_THROW(task.SetAccessGroupUuid(std::move(group)), std::runtime_error);
    // A boost optional stays engaged after being moved from, with an emptied value inside. The
    // presence check therefore only protects the dereference, and the text comparison below is
    // what proves that no move took place.
    ASSERT_TRUE(group);
    EXPECT_EQ(*group, "group");
}

TEST(MessageBehaviourTest, MoveIntoWritableMessageTakesTheValue)
{
    Policies::CExportPoliciesResponse response;
    std::string text = "blob";
    response.SetPoliciesData(std::move(text));
    // The source string is not examined, because the standard leaves the content of a moved-from
    // string unspecified.
    EXPECT_EQ(response.GetPoliciesData(), "blob");

    ConsoleApi::CSendConsoleApiData data;
    auto context = std::make_shared<Network::CNetworkContext>();
    // The address is noted before the move, as context is null afterwards. Finding the same
    // address in the message shows that it holds the original object and not a copy.
    const auto* raw = context.get();
    data.SetNetworkContext(std::move(context));
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(data.GetNetworkContext().get(), raw);
}

namespace
{

// The comparison is kept as a function, so the messages are built while the test runs and failures
// inside it appear under the case's name.
struct EqualityCase
{
    std::string name;
    std::function<bool()> compare;  // returns a.IsEqual(b)
    bool equal;
};

// Packs two fill functions into a comparison to be run later. B defaults to A, so a case names one
// class unless it compares two different ones. The fill functions are copied into the closure
// because it outlives this call.
template <class A, class B = A, class FillA, class FillB>
std::function<bool()> Compare(FillA fillA, FillB fillB)
{
    return [=]
    {
        // Both directions come back from one call. A difference between them is reported here as a
        // failure of its own, whatever the case expects, and only the first is returned.
        const auto [ab, ba] = Brix::Testing::CompareFrozen<A, B>(fillA, fillB);
        EXPECT_EQ(ab, ba) << "IsEqual is not symmetric";
        return ab;
    };
}

// The rows together state the rules of equality. Shared pointers are equal when they point to the
// same object, so two default contexts made separately are unequal. Generated values, lists and
// byte chains compare by content, and lists by position too. An absent optional differs from one
// that holds 0 or an empty text. Request identifiers and the connection of an RPC request are left
// out, while a task's execution identifier counts.
std::vector<EqualityCase> EqualityCases()
{
    using namespace TasksTriggers;
    // This context and the nested request below are captured by both sides of the rows that expect
    // equal pointers. The matching "distinct" rows call make_shared on each side instead.
    auto context = std::make_shared<Network::CNetworkContext>();
    auto nested = std::make_shared<CSetClientTriggerTargetsRequest>();
    return {
        {"different classes with equal members",
         Compare<ConsoleApi::CReceiveConsoleApiData, ConsoleApi::CSendConsoleApiData>(
             [](auto& m) { m.SetRequestId(3); }, [](auto& m) { m.SetRequestId(3); }),
         false},
        {"same shape, other type",
         Compare<Policies::CModifyPolicyTargetsRequest, Policies::CAsynchronouslyModifyPolicyTargetsRequest>(
             Nothing<Policies::CModifyPolicyTargetsRequest>,
             Nothing<Policies::CAsynchronouslyModifyPolicyTargetsRequest>),
         false},
        {"the same network context object",
         Compare<ConsoleApi::CSessionTimeoutMessage>([context](auto& m) { m.SetNetworkContext(context); },
                                                     [context](auto& m) { m.SetNetworkContext(context); }),
         true},
        {"equal but distinct network contexts",
         Compare<ConsoleApi::CSessionTimeoutMessage>(
             [](auto& m) { m.SetNetworkContext(std::make_shared<Network::CNetworkContext>()); },
             [](auto& m) { m.SetNetworkContext(std::make_shared<Network::CNetworkContext>()); }),
         false},
        {"request identifiers are not compared",
         Compare<Policies::CGetPolicyRequest>(
             [](auto& m)
             {
                 m.SetPolicyUuid(MakeUuid("p"));
                 // The qualified name calls the setter of Module::CRequest itself, past anything a
                 // derived class declares under the same name. The policy is the same on both
                 // sides, so 1 against 2 is the only difference and must not matter.
                 m.Module::CRequest::SetRequestId(1);
             },
             [](auto& m)
             {
                 m.SetPolicyUuid(MakeUuid("p"));
                 m.Module::CRequest::SetRequestId(2);
             }),
         true},
        {"response identifiers are not compared",
         Compare<Policies::CGetPoliciesCountResponse>([](auto& m) { m.SetRequestId(1); },
                                                      [](auto& m) { m.SetRequestId(2); }),
         true},
        {"connection of an RPC request is not compared",
         Compare<ServerInfo::CRpcGetServerInfoRequest>([](auto& m) { m.GetConnection().set_host("a"); },
                                                       [](auto& m) { m.GetConnection().set_host("b"); }),
         true},
        {"empty optional against a set one",
         Compare<CModifyClientTaskRequest>([](auto&) {}, [](auto& m) { m.SetOrigin(std::int32_t{0}); }),
         false},
        {"two set optionals of equal value",
         Compare<CModifyClientTaskRequest>([](auto& m) { m.SetOrigin(std::int32_t{0}); },
                                           [](auto& m) { m.SetOrigin(std::int32_t{0}); }),
         true},
        {"empty text against no text",
         Compare<CCreateClientTaskRequest>([](auto& m) { m.SetAccessGroupUuid(std::string()); },
                                           [](auto&) {}),
         false},
        {"optional enumeration unset on both sides",
         Compare<Security::CModifyTwoFactorAuthenticationRequest>([](auto&) {}, [](auto&) {}), true},
        {"run identifiers of a task",
         Compare<Cleanup::CCleanupLogs>([](auto& m) { m.SetExecutionUuid(MakeUuid("1")); },
                                        [](auto& m) { m.SetExecutionUuid(MakeUuid("2")); }),
         false},
        {"list order",
         Compare<Policies::CSetComputerPoliciesRequest>(
             [](auto& m) {
                 // The same two identifiers appear in reverse on the other side, so a comparison
                 // that ignored order would wrongly succeed.
                 m.SetPolicyUuids({MakeUuid("a"), MakeUuid("b")});
             },
             [](auto& m) {
                 m.SetPolicyUuids({MakeUuid("b"), MakeUuid("a")});
             }),
         false},
        {"map entries inserted in another order",
         Compare<Policies::CUpdatePolicyValuesRequest>(
             [](auto& m)
             {
                 // The other side inserts the same two entries in reverse. Unlike the list above,
                 // a map has to be equal whenever its keys and values agree.
                 m.GetValues()["a"] = "1";
                 m.GetValues()["b"] = "2";
             },
             [](auto& m)
             {
                 m.GetValues()["b"] = "2";
                 m.GetValues()["a"] = "1";
             }),
         true},
        {"map entry differs",
         Compare<Cleanup::CCleanupLogsFinished>([](auto& m) { m.GetResults()[10225] = 5; },
                                                [](auto& m) { m.GetResults()[10225] = -1; }),
         false},
        {"generated element differs in one field",
         Compare<Policies::CGetApprovedEULADocumentsPolicyResponse>(
             [](auto& m) { m.GetEulaDocuments().emplace_back().set_eula_notify_only(true); },
             [](auto& m) { m.GetEulaDocuments().emplace_back().set_eula_notify_only(false); }),
         false},
        {"list of pointers to equal but distinct objects",
         Compare<CGetServerTasksTriggersCompatibleTypesResponse>(
             [](auto& m) { m.GetPairs().push_back(std::make_shared<CServerTaskTriggerTypePairDTO>()); },
             [](auto& m) { m.GetPairs().push_back(std::make_shared<CServerTaskTriggerTypePairDTO>()); }),
         false},
        {"pairs with equal generated values",
         Compare<CGetStateTriggerDetailsResponse>(
             [](auto& m) { m.GetTrackableStateLabels().emplace_back(1, DataDefinition::Common::Label()); },
             [](auto& m) { m.GetTrackableStateLabels().emplace_back(1, DataDefinition::Common::Label()); }),
         true},
        {"pairs whose generated values differ",
         Compare<CGetStateTriggerDetailsResponse>(
             [](auto& m) {
                 // emplace_back returns a reference to the new pair, so the label can be changed
                 // in place. Both sides have 1 as the first value, and the difference lies only
                 // inside the generated label.
                 m.GetTrackableStateLabels()
                     .emplace_back(1, DataDefinition::Common::Label())
                     .second.set_res_id(4);
             },
             [](auto& m) { m.GetTrackableStateLabels().emplace_back(1, DataDefinition::Common::Label()); }),
         false},
        {"unset points in time", Compare<CAutomationNextPlannedTick>([](auto&) {}, [](auto&) {}), true},
        {"set against unset point in time",
         Compare<CAutomationNextPlannedTick>(
             [](auto& m) { m.SetPlannedTickTime(boost::posix_time::from_time_t(0)); }, [](auto&) {}),
         false},
        {"the same nested request",
         Compare<CCreateClientTriggerRequest>([nested](auto& m) { m.SetTargetsRequest(nested); },
                                              [nested](auto& m) { m.SetTargetsRequest(nested); }),
         true},
        {"equal but distinct nested requests",
         Compare<CCreateClientTriggerRequest>(
             [](auto& m) { m.SetTargetsRequest(std::make_shared<CSetClientTriggerTargetsRequest>()); },
             [](auto& m) { m.SetTargetsRequest(std::make_shared<CSetClientTriggerTargetsRequest>()); }),
         false},
        {"only a password differs",
         Compare<Security::CAuthenticateUserRequest>([](auto& m) { m.SetPassword("a"); },
                                                     [](auto& m) { m.SetPassword("b"); }),
         false},
        {"byte chains of the same content",
         Compare<Security::CVerifyHttpsCertificateRequest>(
             [](auto& m) {
                 // Each side gets its own bytes, and equal content is enough, in contrast to the
                 // pointer rows.
                 m.SetCertificateChain({1, 2, 3});
             },
             [](auto& m) {
                 m.SetCertificateChain({1, 2, 3});
             }),
         true},
    };
}

}  // namespace

TEST(MessageBehaviourTest, Equality)
{
    for (const auto& c : EqualityCases())
    {
        SCOPED_TRACE(c.name);
        // The messages are built and compared inside this call, so the trace above also names the
        // case when the symmetry check fails.
        EXPECT_EQ(c.compare(), c.equal);
    }
}

TEST(MessageBehaviourTest, DefaultsOfFreshObjects)
{
    TasksTriggers::CAutomationNextPlannedTick tick;
    EXPECT_FALSE(tick.GetHasPlannedTick());
    // An unset time is boost's not_a_date_time and not some early date. The equality table depends
    // on this: two unset times are equal, while an unset one differs from the start of 1970 given
    // by from_time_t(0).
    EXPECT_TRUE(tick.GetPlannedTickTime().is_not_a_date_time());
    EXPECT_FALSE(tick.GetTriggerUuid().has_uuid());

    TasksTriggers::CServerTaskTriggerTypePairDTO pair;
    EXPECT_EQ(pair.GetServerTaskType(), 0);
    EXPECT_EQ(pair.GetServerTriggerType(), 0);

    Network::CNetworkContext context;
    EXPECT_EQ(context.GetConnectionId(), 0u);
    // In a boolean test an optional reports whether it holds a value. One that held false would
    // count as true here and fail, so this checks that the setting is absent and not that it is
    // off.
    EXPECT_FALSE(context.GetNoSessionTimeout());
    EXPECT_FALSE(context.GetFixedUserContext());
    EXPECT_EQ(context.GetConnectionKind(), 0);
    // Asking the absent setting for its value must throw, so callers have to test for presence
    // first. The cast to void discards the result on purpose.
    EXPECT_THAT([&] { static_cast<void>(context.GetNoSessionTimeout().value()); },
                ThrowsMessage<boost::bad_optional_access>(
                    "Attempted to access the value of an uninitialized optional object."));

    TasksTriggers::CCreateClientTaskRequest task;
    EXPECT_EQ(task.GetCollisionsHandling(), 0);
    EXPECT_EQ(task.GetOrigin(), 0);
    // No nested request is created in advance, so a reader has to check for null before following
    // the pointer.
    EXPECT_EQ(task.GetCreateTriggerRequest(), nullptr);
    EXPECT_FALSE(task.GetAccessGroupUuid());

    Security::CAuthGrpcRefreshResponse refresh;
    EXPECT_TRUE(refresh.GetSessionUuid().is_nil());
}

TEST(MessageBehaviourTest, FrozenResponseStillReceivesTheRequestIdentifier)
{
    Network::CSendWakeUpCallResponse response;
    response.SetReadOnly();
    // The request identifier of a response is exempt from the read-only rule, so it can still be
    // filled in after the response is frozen. That is not so for SetRequestId on
    // CReceiveConsoleApiData, which the table of refused writes expects to throw.
    response.SetRequestId(77);
    EXPECT_EQ(response.GetRequestId(), 77u);
}

TEST(MessageBehaviourTest, NestedRequestStaysWritableInsideAFrozenOne)
{
    // The handler fills the nested request of a frozen create request.
    auto nested = std::make_shared<TasksTriggers::CSetClientTriggerTargetsRequest>();
    // Freezing stops at the pointer: the outer message may no longer change, but the object it
    // points to keeps its own flag. The getter for the pointer must therefore not throw on a
    // frozen message, even when called on a non-const object.
    TasksTriggers::CCreateClientTriggerRequest request;
    request.SetTargetsRequest(nested);
    request.SetReadOnly();
    request.GetTargetsRequest()->GetTriggerIdentification().mutable_uuid()->set_uuid("t");
    // Reading through the original pointer shows that the outer message shares the nested request
    // and did not copy it. If freezing were passed on to the nested request, the mutable getter in
    // the line above would have thrown.
    EXPECT_EQ(nested->GetTriggerIdentification().uuid().uuid(), "t");
}
