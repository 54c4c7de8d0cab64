/*
 * Tests a decorator that keeps built-in server triggers and tasks in memory and passes other
 * requests on to the mapper it wraps. A fake mapper counts the calls that reach it, so a count of
 * zero proves an answer from memory and an exact count proves forwarding. Permanent objects are
 * registered on the decorator first, and tasks are attached through the handle that adding a
 * trigger returns.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/mappers/ActionsMapperServerTaskPermanentDecorator.h"

namespace
{
using Brix::Common::Database::IActionsMapperServerTasks;
using Brix::Database::Common::CActionsMapperServerTaskPermanentDecorator;
using TaskType = Brix::Common::DataDefinition::Task::ServerTaskConfiguration;
using TriggerType = Brix::Common::DataDefinition::Trigger::ServerTriggerConfiguration;
using ::testing::ThrowsMessage;

// Stands for the database mapper: counts the calls that reach it.
class CDatabaseMapper : public IActionsMapperServerTasks
{
public:
    // This call is not counted, so a test can ask for the type and still expect zero calls. The 6
    // merely has to be recognisable when it comes back through the decorator.
    std::int32_t GetMapperType() override { return 6; }
    TriggerPtr GetSimpleServerTrigger(const std::string&, bool, const Uuid&) override
    {
        ++calls;
        return nullptr;
    }
    TaskPtr GetSimpleServerTask(const std::string&, bool, const Uuid&) override
    {
        ++calls;
        return nullptr;
    }
    void GetSimpleServerTriggers(const std::string&, bool, bool, bool, bool,
                                 std::vector<TriggerPtr>& triggers) override
    {
        // Appends one trigger with a known identifier, so that a test can tell the wrapped
        // mapper's results from the permanent ones and check their order.
        ++calls;
        auto stored =
            std::make_shared<Brix::Database::Common::DAL::OdbcOtl::Server::CAutomationTriggerData>();
        stored->uuid.set_uuid("stored");
        triggers.push_back(stored);
    }
    void GetSimpleServerTasksForTrigger(const std::string&, bool, const std::string&,
                                        std::vector<TaskPtr>&) override
    {
        ++calls;
    }
    void SetServerTriggerState(const std::string&, const Uuid&, bool,
                               const google::protobuf::Message&) override
    {
        ++calls;
    }
    bool GetServerTriggerState(const std::string&, const Uuid&, bool&, google::protobuf::Message&) override
    {
        ++calls;
        return false;
    }
    void ClearServerTriggerState(const std::string&, const Uuid&) override { ++calls; }
    std::string GetComputerName(const Uuid&) override
    {
        ++calls;
        return "pc";
    }
    void GetGroupPathByComputerUuid(const std::string&, const std::string&, std::vector<std::string>&,
                                    std::vector<std::string>&) override
    {
        ++calls;
    }
    void GetGroupPath(const std::string&, std::vector<std::string>&) override { ++calls; }
    bool IsComputerMuted(const std::string&) override
    {
        ++calls;
        return true;
    }
    int calls = 0;
};

IActionsMapperServerTasks::Uuid Id(const std::string& text)
{
    IActionsMapperServerTasks::Uuid id;
    id.set_uuid(text);
    return id;
}

TEST(PermanentDecoratorTest, PermanentObjectsAreAnsweredFromMemory)
{
    auto database = std::make_shared<CDatabaseMapper>();
    CActionsMapperServerTaskPermanentDecorator decorator(database);
    decorator.AddServerPermanentSet();
    EXPECT_EQ(decorator.GetMapperType(), 6);

    const auto trigger =
        decorator.GetSimpleServerTrigger("any user", false, Id("00000000-0000-0000-7011-000000000002"));
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->owner.uuid(), "00000000-0000-0000-7002-000000000001");
    EXPECT_EQ(trigger->configuration.triggertype(), TriggerType::UPDATE);
    EXPECT_EQ(trigger->objectData.name(), "Update server trigger");
    // The same pointer comes back for another user and another flag: neither affects the lookup of
    // a permanent trigger, and the object is shared between callers, not rebuilt per call.
    EXPECT_EQ(decorator.GetSimpleServerTrigger("other", true, Id("00000000-0000-0000-7011-000000000002")),
              trigger);
    const auto task = decorator.GetSimpleServerTask("u", true, Id("00000000-0000-0000-7016-000000000011"));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->configuration.tasktype(), TaskType::CLEANUP_LOGS);
    EXPECT_EQ(task->ownerUserType, 1);
    EXPECT_EQ(task->ownerUserName, "system");
    EXPECT_EQ(database->calls, 0);

    std::vector<IActionsMapperServerTasks::TaskPtr> tasks;
    // The link between trigger and task is held in memory as well, so asking by the trigger's
    // identifier yields its one task without a call to the wrapped mapper.
    decorator.GetSimpleServerTasksForTrigger("u", true, "00000000-0000-0000-7011-000000000012", tasks);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->uuid.uuid(), "00000000-0000-0000-7016-000000000011");
    EXPECT_EQ(database->calls, 0);
}

TEST(PermanentDecoratorTest, EverythingElseGoesToTheDatabaseMapper)
{
    auto database = std::make_shared<CDatabaseMapper>();
    CActionsMapperServerTaskPermanentDecorator decorator(database);
    decorator.AddServerPermanentSet();
    // An identifier that is not permanent is passed on, and the null result is the fake mapper's
    // own answer.
    EXPECT_EQ(decorator.GetSimpleServerTask("u", false, Id("11111111-0000-0000-0000-000000000000")), nullptr);
    std::vector<IActionsMapperServerTasks::TriggerPtr> triggers;
    // A listing merges both sources: the wrapped mapper fills the vector first, then the two
    // permanent triggers are appended, which makes 1 + 2 = 3.
    decorator.GetSimpleServerTriggers("u", true, true, true, true, triggers);
    ASSERT_EQ(triggers.size(), 3u);
    EXPECT_EQ(triggers[0]->uuid.uuid(), "stored");
    EXPECT_EQ(triggers[1]->uuid.uuid(), "00000000-0000-0000-7011-000000000002");
    EXPECT_EQ(triggers[2]->uuid.uuid(), "00000000-0000-0000-7011-000000000012");
    std::vector<IActionsMapperServerTasks::TaskPtr> tasks;
    decorator.GetSimpleServerTasksForTrigger("u", true, "other", tasks);
    EXPECT_EQ(decorator.GetComputerName(Id("x")), "pc");
    EXPECT_TRUE(decorator.IsComputerMuted("x"));
    // The trigger is permanent, but its state is not held in memory, so clearing it still has to
    // reach the wrapped mapper.
    decorator.ClearServerTriggerState("u", Id("00000000-0000-0000-7011-000000000002"));
    // The six are the task lookup, the trigger listing, the tasks of "other", the computer name,
    // the mute check and the clearing of the state.
    EXPECT_EQ(database->calls, 6);
}

TEST(PermanentDecoratorTest, DuplicateIdentifiersAreRefused)
{
    CActionsMapperServerTaskPermanentDecorator decorator(std::make_shared<CDatabaseMapper>());
    // The handle stands for the new trigger; tasks added through it belong to that trigger.
    auto handle = decorator.AddPermanentServerTrigger("t", "T", TriggerType::UPDATE);
    handle.AddPermanentServerTask("x", "X", TaskType::UPDATE_VARN_MODULES);
    // A different name does not help: the identifier alone decides whether a trigger is a
    // duplicate.
    EXPECT_THAT([&] { decorator.AddPermanentServerTrigger("t", "T2", TriggerType::UPDATE); },
                ThrowsMessage<std::runtime_error>("This trigger uuid is not unique"));
    EXPECT_THAT([&] { handle.AddPermanentServerTask("x", "X2", TaskType::CLEANUP_LOGS); },
                ThrowsMessage<std::runtime_error>("This task uuid is not unique"));
    // A task may carry a trigger's identifier.
    EXPECT_NO_THROW(handle.AddPermanentServerTask("t", "T as task", TaskType::CLEANUP_LOGS));
    std::vector<IActionsMapperServerTasks::TaskPtr> tasks;
    decorator.GetSimpleServerTasksForTrigger("u", false, "t", tasks);
    // Tasks "x" and "t" are there, and the refused "X2" has left no entry behind.
    EXPECT_EQ(tasks.size(), 2u);
}

}  // namespace
