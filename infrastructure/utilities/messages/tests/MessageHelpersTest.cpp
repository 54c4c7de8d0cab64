/*
 * Checks the JSON envelope, including the observers that run before it is built, and the accessors
 * of the task and trigger records.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "infrastructure/utilities/messages/MessageJsonEnvelope.h"
#include "infrastructure/utilities/messages/ServerTaskSimpleDTO.h"
#include "infrastructure/utilities/messages/ServerTriggerSimpleDTO.h"

namespace Brix::Common::Library
{
namespace
{

using DataDefinition::Common::UTCTime;

// Year 0 leaves every field unset, which gives the empty JSON body; another year gives 15 March of
// that year.
std::shared_ptr<google::protobuf::Message> MakeTime(int year)
{
    auto time = std::make_shared<UTCTime>();
    if (year != 0)
    {
        time->set_year(year);
        time->set_month(3);
        time->set_day(15);
    }
    return time;
}

TEST(MessageJsonEnvelopeTest, WrapsTheMessageUnderItsFullTypeName)
{
    // With an empty registry the type has no number, so no observer list is looked up and the
    // envelope is still built.
    const MessageRegistry empty;
    EXPECT_EQ(MessageToJsonEnvelope(empty, MakeTime(0)),
              "{\"Brix.Common.DataDefinition.Common.UTCTime\": {} }");
    EXPECT_EQ(MessageToJsonEnvelope(empty, MakeTime(2024)),
              "{\"Brix.Common.DataDefinition.Common.UTCTime\": {\"year\":2024,\"month\":3,\"day\":15} }");
}

TEST(MessageJsonEnvelopeTest, ObserversOfTheTypeRunFirst)
{
    MessageRegistry registry;
    // The number only links the type name to the observer list, so it must match the key used
    // below.
    registry.numbersByName["Brix.Common.DataDefinition.Common.UTCTime"] = 4;
    std::vector<int> seen;
    registry.observersByNumber[4] = {
        [&](const std::shared_ptr<google::protobuf::Message>&) { seen.push_back(1); },
        [&](const std::shared_ptr<google::protobuf::Message>&) { seen.push_back(2); }};
    MessageToJsonEnvelope(registry, MakeTime(2024));
    EXPECT_THAT(seen, testing::ElementsAre(1, 2));

    // The default-constructed observer is empty and comes last, so the first two run again before
    // it throws and leave 1, 2, 1, 2 in the list.
    registry.observersByNumber[4].emplace_back();
    EXPECT_THAT([&] { MessageToJsonEnvelope(registry, MakeTime(2024)); },
                testing::ThrowsMessage<boost::bad_function_call>("call to empty boost::function"));
    // The type still has its number but no longer a list, which is what makes the lookup throw.
    registry.observersByNumber.clear();
    EXPECT_THAT([&] { MessageToJsonEnvelope(registry, MakeTime(2024)); },
                testing::ThrowsMessage<std::out_of_range>("map::at"));
}

TEST(ServerTaskSimpleDTOTest, BuiltInTasksCarryTheSystemUser)
{
    Message::TasksTriggers::CServerTaskSimpleDTO task;
    task.SetUserKind(Message::TasksTriggers::CServerTaskSimpleDTO::kSystemUserKind);
    task.SetUserName(Message::TasksTriggers::CServerTaskSimpleDTO::kSystemUserName);
    // Hands the record a reference to its own name; assigning it to itself must keep the text.
    task.SetUserName(task.GetUserName());
    EXPECT_EQ(task.GetUserName(), "system");
    EXPECT_EQ(task.GetUserKind(), 1);
    task.GetIdentifier().set_uuid("t");
    // The const reference selects the const overload, which shows that both overloads reach the
    // same field.
    const auto& constTask = task;
    EXPECT_EQ(constTask.GetIdentifier().uuid(), "t");

    Message::TasksTriggers::CServerTriggerSimpleDTO trigger;
    trigger.GetSecondIdentifier().set_uuid("s");
    EXPECT_EQ(std::as_const(trigger).GetSecondIdentifier().uuid(), "s");
}

}  // namespace
}  // namespace Brix::Common::Library
